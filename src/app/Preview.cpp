#include "app/Preview.h"

#include <flatbuffers/flatbuffers.h>

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "match/EventManager.h"
#include "match/EventNames.h"
#include "match/GameplayManager.h"
#include "net/UserManager.h"
#include "schema/UDPPackets_generated.h"

namespace app {

namespace {

constexpr const char* kNames[] = {"Pilot", "Nova",  "Orbit", "Vega", "Comet", "Lyra",
                                  "Rigel", "Atlas", "Ceres", "Juno", "Titan", "Io"};

class MenuPreview final : public engine::Component {
 public:
  void Start() override {
    if (net::UserManager* users = net::UserManager::i())
      users->CurrentUser = net::User{"", "Pilot", ""};
    if (Game::EventManager* bus = Game::EventManager::i())
      bus->Dispatch(Game::EventNames::UserReady);
  }
};

class LobbyPreview final : public engine::Component {
 public:
  LobbyPreview(int players, bool reveal) : players_(players), reveal_(reveal) {}
  void Awake() override {
    flatbuffers::FlatBufferBuilder fbb;
    UDPPackets::OnlineGameSettingsBuilder b(fbb);
    b.add_MaxPlayers(10);
    b.add_MinPlayers(4);
    b.add_NumImposters(1);
    b.add_IdealWaitTimeInSeconds(45);
    b.add_StartTimeInSeconds(10);
    fbb.Finish(b.Finish());
    Game::GameplayManager* match = Game::GameplayManager::Make();
    if (match == nullptr) return;
    match->SetGameDetails(
        1, "QX4ZP1", flatbuffers::GetRoot<UDPPackets::OnlineGameSettings>(fbb.GetBufferPointer()),
        "Pilot");
    for (int n = 1; n <= players_ && n <= 10; ++n) {
      const int colour = (n * 5) % 12;
      match->AddPlayer(static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(colour), false,
                       kNames[n - 1]);
    }
    match->SetState(players_ >= 4 ? Game::GameplayManager::State::Starting
                                  : Game::GameplayManager::State::WaitingForPlayers);
    // The role reveal: the match starts a moment later with the local player and player 4 as
    // the Skarvel side, through the same message a server would send.
    if (reveal_) Invoke([] { StartMatch(); }, 0.5f);
  }

 private:
  static void StartMatch() {
    flatbuffers::FlatBufferBuilder fbb;
    const std::vector<std::uint8_t> imposters = {1, 4};
    fbb.Finish(UDPPackets::CreateGameStartDirect(fbb, &imposters));
    if (Game::GameplayManager* match = Game::GameplayManager::i()) {
      match->OnMessage(UDPPackets::GameUDPEndpoints::GameStart,
                       {fbb.GetBufferPointer(), fbb.GetSize()}, 0);
    }
  }

  int players_;
  bool reveal_;
};

// A match under way with `players` players, the local one the Imposter for the map and an
// Agent otherwise; once the reveal is over the sabotage arrives as the server would send it.
class SabotagePreview final : public engine::Component {
 public:
  SabotagePreview(std::string name, int players) : name_(std::move(name)), players_(players) {}
  void Awake() override {
    flatbuffers::FlatBufferBuilder fbb;
    UDPPackets::OnlineGameSettingsBuilder b(fbb);
    b.add_MaxPlayers(10);
    b.add_MinPlayers(4);
    b.add_NumImposters(1);
    b.add_StartTimeInSeconds(0);
    b.add_GameStartImposterActionCooldown(0);
    fbb.Finish(b.Finish());
    Game::GameplayManager* match = Game::GameplayManager::Make();
    if (match == nullptr) return;
    match->SetGameDetails(
        1, "QX4ZP1", flatbuffers::GetRoot<UDPPackets::OnlineGameSettings>(fbb.GetBufferPointer()),
        "Pilot");
    for (int n = 1; n <= players_ && n <= 10; ++n) {
      match->AddPlayer(static_cast<std::uint8_t>(n), static_cast<std::uint8_t>((n * 5) % 12), false,
                       kNames[n - 1]);
    }
    match->SetState(Game::GameplayManager::State::Starting);
    const bool imposter = name_ == "sabotage-map";
    Invoke(
        [imposter] {
          flatbuffers::FlatBufferBuilder start;
          const std::vector<std::uint8_t> imposters = {static_cast<std::uint8_t>(imposter ? 1 : 4)};
          start.Finish(UDPPackets::CreateGameStartDirect(start, &imposters));
          Deliver(UDPPackets::GameUDPEndpoints::GameStart, start);
        },
        0.2f);
    Invoke([this] { Sabotage(); }, 0.6f);
  }

 private:
  static void Deliver(UDPPackets::GameUDPEndpoints endpoint, flatbuffers::FlatBufferBuilder& fbb) {
    if (Game::GameplayManager* match = Game::GameplayManager::i()) {
      match->OnMessage(endpoint, {fbb.GetBufferPointer(), fbb.GetSize()}, 0);
    }
  }
  void Sabotage() {
    // The reveal is over.
    if (engine::GameObject* screen = engine::GameObject::FindInScenes("Overlay/GameStartEndUI")) {
      screen->SetActive(false);
    }
    if (Game::EventManager* bus = Game::EventManager::i()) {
      bus->Dispatch(Game::EventNames::StartEndScreenClosed);
    }
    int id = 0;
    if (name_ == "lights-out") id = 1;
    if (name_ == "reactor") id = 2;
    if (name_ == "blackout") id = 3;
    if (name_ == "door-jam") id = 7;
    if (id == 0) {
      if (engine::GameObject* button = engine::GameObject::FindInScenes(
              "Canvas/HUD/GameplayUI/ImposterActions/SabotageButton")) {
        if (auto* b = button->GetComponent<engine::Button>()) b->onClick.Invoke();
      }
      return;
    }
    flatbuffers::FlatBufferBuilder fbb;
    fbb.Finish(UDPPackets::CreateSabotage(fbb, static_cast<std::int8_t>(id)));
    Deliver(UDPPackets::GameUDPEndpoints::Sabotage, fbb);
  }

  std::string name_;
  int players_;
};

}  // namespace

void Preview::Add(std::string_view name, int players) {
  auto* go = engine::GameObject::Create("Preview");
  if (name == "menu") go->AddComponent<MenuPreview>();
  if (name == "lobby" || name == "reveal")
    go->AddComponent<LobbyPreview>(players, name == "reveal");
  if (IsSabotage(name)) go->AddComponent<SabotagePreview>(std::string(name), players);
}

}  // namespace app
