#include "app/Preview.h"

#include <flatbuffers/flatbuffers.h>

#include <string>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/gfx/Presentation.h"
#include "engine/gfx/SpriteRenderer.h"
#include "match/Constants.h"
#include "match/EventManager.h"
#include "match/EventNames.h"
#include "match/GameplayManager.h"
#include "net/UserManager.h"
#include "schema/UDPPackets_generated.h"

namespace Game {

namespace {

constexpr const char* kNames[] = {"Pilot", "Nova",  "Orbit", "Vega",  "Comet", "Lyra",
                                  "Rigel", "Atlas", "Ceres", "Juno",  "Titan", "Io"};

class MenuPreview final : public engine::Component {
 public:
  void Start() override {
    if (net::UserManager* users = net::UserManager::i()) users->CurrentUser = net::User{"", "Pilot", ""};
    if (EventManager* bus = EventManager::i()) bus->Dispatch(EventNames::UserReady);
  }
};

class LobbyPreview final : public engine::Component {
 public:
  explicit LobbyPreview(int players) : players_(players) {}
  void Awake() override {
    flatbuffers::FlatBufferBuilder fbb;
    UDPPackets::OnlineGameSettingsBuilder b(fbb);
    b.add_MaxPlayers(10);
    b.add_MinPlayers(4);
    b.add_NumImposters(1);
    b.add_IdealWaitTimeInSeconds(45);
    b.add_StartTimeInSeconds(10);
    fbb.Finish(b.Finish());
    GameplayManager* match = GameplayManager::Make();
    if (match == nullptr) return;
    match->SetGameDetails(
        1, "QX4ZP1", flatbuffers::GetRoot<UDPPackets::OnlineGameSettings>(fbb.GetBufferPointer()),
        "Pilot");
    for (int n = 1; n <= players_ && n <= 10; ++n) {
      const int colour = (n * 5) % 12;
      match->AddPlayer(static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(colour), false,
                       kNames[n - 1]);
      if (auto* figure = engine::GameObject::FindInScenes("World/Player" + std::to_string(n))) {
        figure->SetActive(true);
        if (auto* sprite = figure->GetComponent<engine::SpriteRenderer>()) {
          sprite->color = Constants::CharacterColor(colour);
        }
      }
    }
    match->SetState(players_ >= 4 ? GameplayManager::State::Starting
                                  : GameplayManager::State::WaitingForPlayers);
    auto* me = engine::GameObject::FindInScenes("World/Player1");
    auto* light = engine::GameObject::FindInScenes("CharacterLight");
    if (me != nullptr && light != nullptr) {
      light->GetTransform()->SetPosition(me->GetTransform()->position());
      if (auto* present = engine::Presentation::Current()) {
        const engine::Vector3 p = me->GetTransform()->position();
        present->camera().SetCentre({p.x, p.y});
      }
    }
  }

 private:
  int players_;
};

}  // namespace

void Preview::Add(std::string_view name, int players) {
  auto* go = engine::GameObject::Create("Preview");
  if (name == "menu") go->AddComponent<MenuPreview>();
  if (name == "lobby") go->AddComponent<LobbyPreview>(players);
}

}  // namespace Game
