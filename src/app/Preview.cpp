#include "app/Preview.h"

#include <flatbuffers/flatbuffers.h>

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/ui/Toggle.h"
#include "match/EventManager.h"
#include "match/EventNames.h"
#include "match/GameplayManager.h"
#include "match/MatchFeature.h"
#include "match/World.h"
#include "net/UserManager.h"
#include "schema/UDPPackets_generated.h"
#include "tasks/ColourCodeTask.h"
#include "tasks/PipeTask.h"
#include "tasks/SwitchPanelTask.h"
#include "tasks/TaskManager.h"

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

// The match under way with the local player as an Agent with four tasks; then the task panel
// with the second one done, or one minigame opened and played half way, through the messages
// a server would send and the minigame's own handlers.
class TaskPreview final : public engine::Component {
 public:
  explicit TaskPreview(std::string kind) : kind_(std::move(kind)) {}
  void Start() override {
    Invoke([] { Deliver(UDPPackets::GameUDPEndpoints::GameStart, StartMessage()); }, 0.5f);
    Invoke([this] { Begin(); }, 0.7f);
  }
  void Update() override {
    if (!begun_) return;
    tasks::GameTask* task = Manager() != nullptr ? Manager()->getCurrentTaskObject() : nullptr;
    if (auto* pipes = dynamic_cast<tasks::FixThePipesTask*>(task)) {
      // The first half of the path's pieces turned right and the rest left wrong, one tap per
      // frame once a piece stops turning.
      const auto& path = pipes->Path();
      for (std::size_t k = 1; k + 1 < path.size(); ++k) {
        const auto c = path[k];
        const bool right = pipes->Orientation(c.col, c.row) == pipes->Answer(c.col, c.row);
        if (right == (k <= path.size() / 2)) continue;
        if (!pipes->Turning(c.col, c.row)) pipes->OnCellClicked(c.col, c.row);
        break;
      }
    } else if (auto* code = dynamic_cast<tasks::InputCodeTask*>(task)) {
      if (code->CurrentState() == tasks::InputCodeTask::State::Input &&
          code->CurrentColumn() == 0) {
        code->OnButtonPressed(static_cast<int>(code->Code()[0]) * 3);
      }
    } else if (auto* panel = dynamic_cast<tasks::ElectricalSwitchTask*>(task)) {
      if (panel->LidShown() && ++frames_ == 10) panel->OnOpenClick();
      if (!panel->LidShown() && panel->Switch(4) != nullptr && !panel->Switch(4)->isOn()) {
        for (int i : {0, 2, 4, 5}) panel->Switch(i)->SetIsOn(true);
      }
    }
  }

 private:
  static std::vector<std::uint8_t> StartMessage() {
    flatbuffers::FlatBufferBuilder fbb;
    const std::vector<std::uint8_t> imposters = {4};
    const std::vector<std::int8_t> list = {3, 7, 9, 13};
    fbb.Finish(UDPPackets::CreateGameStartDirect(fbb, &imposters, &list, 20));
    return {fbb.GetBufferPointer(), fbb.GetBufferPointer() + fbb.GetSize()};
  }
  static void Deliver(UDPPackets::GameUDPEndpoints endpoint, const std::vector<std::uint8_t>& b) {
    if (Game::GameplayManager* match = Game::GameplayManager::i()) match->OnMessage(endpoint, b, 0);
  }
  static tasks::TaskManager* Manager() {
    const Game::World* world = Game::World::i();
    const auto* features = world != nullptr ? world->GetComponent<Game::MatchFeatures>() : nullptr;
    return features != nullptr ? features->Find<tasks::TaskManager>() : nullptr;
  }
  void Begin() {
    // The reveal put away at once.
    if (auto* reveal = engine::GameObject::FindInScenes("Overlay/GameStartEndUI")) {
      reveal->SetActive(false);
    }
    if (Game::EventManager* bus = Game::EventManager::i()) {
      bus->Dispatch(Game::EventNames::StartEndScreenClosed);
    }
    tasks::TaskManager* manager = Manager();
    if (manager == nullptr) return;
    flatbuffers::FlatBufferBuilder fbb;
    if (kind_ == "tasks") {
      fbb.Finish(UDPPackets::CreateTaskCompleteStatus(fbb, 7, 7));
      Deliver(UDPPackets::GameUDPEndpoints::TaskCompleteStatus,
              {fbb.GetBufferPointer(), fbb.GetBufferPointer() + fbb.GetSize()});
      return;
    }
    manager->SetCurrentTask(kind_ == "pipes" ? 3 : kind_ == "code" ? 7 : 9);
    fbb.Finish(UDPPackets::CreateTaskStartAck(fbb, true));
    Deliver(UDPPackets::GameUDPEndpoints::TaskStart,
            {fbb.GetBufferPointer(), fbb.GetBufferPointer() + fbb.GetSize()});
    begun_ = true;
  }

  std::string kind_;
  bool begun_ = false;
  int frames_ = 0;
};

}  // namespace

void Preview::Add(std::string_view name, int players) {
  auto* go = engine::GameObject::Create("Preview");
  if (name == "menu") go->AddComponent<MenuPreview>();
  if (name == "lobby" || name == "reveal" || IsTasks(name)) {
    go->AddComponent<LobbyPreview>(players, name == "reveal");
  }
  if (IsTasks(name)) go->AddComponent<TaskPreview>(std::string(name));
}

}  // namespace app
