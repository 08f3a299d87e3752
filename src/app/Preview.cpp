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
#include "popups/GenericPopup.h"
#include "popups/PopupManager.h"
#include "popups/SettingsPopup.h"
#include "schema/UDPPackets_generated.h"
#include "ui/PopupViews.h"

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

// Opens one dialog `delay` seconds into the scene, as its opener in the program would.
class PopupPreview final : public engine::Component {
 public:
  PopupPreview(std::string name, float delay) : name_(std::move(name)), delay_(delay) {}
  void Start() override {
    if (popups::PopupManager::i() == nullptr) ui::PopupViews::Install();
    Invoke([this] { Open(); }, delay_);
  }

 private:
  void Open() {
    using popups::GenericPopup;
    using popups::Popup;
    popups::PopupManager* manager = popups::PopupManager::i();
    if (manager == nullptr) return;
    if (name_ == "settings") {
      manager->Open(Popup::Settings);
    } else if (name_ == "rateus") {
      manager->Open(Popup::RateUs);
    } else if (name_ == "disconnected") {
      ui::PopupViews::ShowDisconnected();
    } else if (name_ == "update") {
      manager->Open(Popup::Generic, GenericPopup::UpdateData());
    } else if (name_ == "servererror") {
      manager->Open(Popup::Generic, GenericPopup::ServerErrorData());
    } else if (name_ == "yesno") {
      manager->Open(Popup::Settings);
      if (auto* settings = manager->Get<popups::SettingsPopup>(Popup::Settings)) {
        settings->OnClickQuit();
      }
    } else if (name_ == "colours") {
      ui::PopupViews::OpenCustomization();
    }
  }

  std::string name_;
  float delay_;
};

}  // namespace

void Preview::Add(std::string_view name, int players) {
  auto* go = engine::GameObject::Create("Preview");
  if (OverMenu(name)) go->AddComponent<MenuPreview>();
  if (OverLobby(name)) go->AddComponent<LobbyPreview>(players, name == "reveal");
  if (name != "menu" && name != "lobby" && name != "reveal") {
    // Over the menu once its loading panel has made way; over the lobby at once.
    go->AddComponent<PopupPreview>(std::string(name), OverMenu(name) ? 2.4f : 0.3f);
  }
}

}  // namespace app
