#include "app/Preview.h"

#include <flatbuffers/flatbuffers.h>

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"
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

}  // namespace

void Preview::Add(std::string_view name, int players) {
  auto* go = engine::GameObject::Create("Preview");
  if (name == "menu") go->AddComponent<MenuPreview>();
  if (name == "lobby" || name == "reveal")
    go->AddComponent<LobbyPreview>(players, name == "reveal");
}

}  // namespace app
