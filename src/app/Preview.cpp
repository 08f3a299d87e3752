#include "app/Preview.h"

#include <flatbuffers/flatbuffers.h>

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"
#include "hud/HudLinks.h"
#include "hud/SecurityViews.h"
#include "hud/UI.h"
#include "hud/WorldMap.h"
#include "match/EventManager.h"
#include "match/EventNames.h"
#include "match/GameplayManager.h"
#include "match/MatchFeature.h"
#include "match/World.h"
#include "meetings/ChatSystemUI.h"
#include "meetings/EjectionUI.h"
#include "net/UserManager.h"
#include "popups/GenericPopup.h"
#include "popups/PopupManager.h"
#include "popups/SettingsPopup.h"
#include "sabotage/SabotageManager.h"
#include "schema/UDPPackets_generated.h"
#include "tasks/ColourCodeTask.h"
#include "tasks/DeStablizerTask.h"
#include "tasks/PipeTask.h"
#include "tasks/PowerAndTemperatureTasks.h"
#include "tasks/RhythmTask.h"
#include "tasks/SwitchPanelTask.h"
#include "tasks/TaskManager.h"
#include "tasks/WireRemovalTask.h"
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
    b.add_KillCooldownTime(25);
    b.add_GameStartImposterActionCooldown(45);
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
    } else if (auto* wires = dynamic_cast<tasks::WireRemovalTask*>(task)) {
      // Four wires pulled, one every few frames.
      const double now = engine::Time::frameTime();
      if (wires->WireCount() < 4 && ++frames_ % 12 == 0) {
        wires->OnWireClicked(wires->GetTopWire(now), now);
      }
    } else if (auto* rhythm = dynamic_cast<tasks::RhythmTask*>(task)) {
      // Every note pressed in the middle of the zone until four are left.
      const double now = engine::Time::frameTime();
      const int i = rhythm->GetCenterNote(now);
      if (rhythm->Remaining() > 4 && i >= 0 && rhythm->NoteX(i) < -890 &&
          rhythm->State(i) == tasks::RhythmTask::NoteState::Arriving) {
        rhythm->OnNotePressed(rhythm->NoteKindOf(i) == tasks::RhythmTask::NoteKind::Diamond
                                  ? tasks::RhythmTask::kDiamondNotes
                                  : tasks::RhythmTask::kStarNotes,
                              now);
      }
    } else if (auto* tubes = dynamic_cast<tasks::DeStablizerTask*>(task)) {
      // The first unstable tube locked, the next pushed into the green.
      if (++frames_ == 20) {
        int done = 0;
        for (int t = 0; t < tasks::DeStablizerTask::kTubes && done < 2; ++t) {
          if (tubes->IsTubeStable(t)) continue;
          tubes->Slider(t)->SetValue(done == 0 ? 1.0f : 0.8f);
          ++done;
        }
      }
    } else if (auto* power = dynamic_cast<tasks::RegulatePowerTask*>(task)) {
      // One switch of those that differ set right.
      const double now = engine::Time::frameTime();
      if (++frames_ == 20) {
        for (int i = 0; i < tasks::RegulatePowerTask::kSwitches; ++i) {
          if (power->SwitchOn(i) != (((power->Answer() >> i) & 1) != 0)) {
            power->OnSwitchClicked(i, now);
            break;
          }
        }
      }
    } else if (auto* cooling = dynamic_cast<tasks::RegulateTemperatureTask*>(task)) {
      // Held for a few seconds, let go half way.
      const double now = engine::Time::frameTime();
      ++frames_;
      if (frames_ == 10) cooling->OnPointerDown(now);
      if (frames_ == 130) cooling->OnPointerUp(now);
    }
  }

 private:
  static std::vector<std::uint8_t> StartMessage() {
    flatbuffers::FlatBufferBuilder fbb;
    const std::vector<std::uint8_t> imposters = {4};
    const std::vector<std::int8_t> list = {3, 7, 9, 13, 1, 6, 4, 2, 5};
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
    manager->SetCurrentTask(TaskOf(kind_));
    fbb.Finish(UDPPackets::CreateTaskStartAck(fbb, true));
    Deliver(UDPPackets::GameUDPEndpoints::TaskStart,
            {fbb.GetBufferPointer(), fbb.GetBufferPointer() + fbb.GetSize()});
    begun_ = true;
  }

  // The task each still opens (one of each minigame).
  static int TaskOf(std::string_view kind) {
    constexpr std::pair<std::string_view, int> kTasks[] = {
        {"pipes", 3},  {"code", 7},  {"switches", 9}, {"wires", 1},
        {"rhythm", 6}, {"tubes", 4}, {"power", 2},    {"cooling", 5}};
    for (const auto& [name, id] : kTasks) {
      if (name == kind) return id;
    }
    return 3;
  }

  std::string kind_;
  bool begun_ = false;
  int frames_ = 0;
};

// A match under way with one of the HUD's views open: the match starts at once, and once the
// role reveal has closed the figures stand about the station and the server's yes to the view
// arrives.
class ViewPreview final : public engine::Component {
 public:
  explicit ViewPreview(std::string_view view) : view_(view) {}
  void Start() override {
    flatbuffers::FlatBufferBuilder fbb;
    const std::vector<std::uint8_t> imposters = {4};
    const std::vector<std::int8_t> tasks = {2, 5, 9, 14, 17};
    fbb.Finish(UDPPackets::CreateGameStartDirect(fbb, &imposters, &tasks, 20));
    Deliver(UDPPackets::GameUDPEndpoints::GameStart, fbb);
    Invoke([this] { Open(); }, kAfterRevealSeconds);
  }

 private:
  static void Deliver(UDPPackets::GameUDPEndpoints endpoint,
                      const flatbuffers::FlatBufferBuilder& fbb) {
    if (Game::GameplayManager* match = Game::GameplayManager::i()) {
      match->OnMessage(endpoint, {fbb.GetBufferPointer(), fbb.GetSize()}, 0);
    }
  }
  void Open() {
    Game::World* world = Game::World::i();
    if (world == nullptr) return;
    // Where the figures stand: the local player in Security, two in the view of camera 1 and
    // one in each other camera's, the rest about the station.
    const float spots[][2] = {{50, 4}, {17, 38}, {23, 41}, {19, 22},
                              {44, 6}, {42, 38}, {31, 22}, {8, 20}};
    for (int n = 1; n <= 8; ++n) {
      if (Game::PlayerController* p = world->GetPlayerController(n)) {
        p->transform()->SetPosition({spots[n - 1][0], spots[n - 1][1], 0});
      }
    }
    auto* features = world->GetComponent<Game::MatchFeatures>();
    hud::SecurityViews* views = features ? features->Find<hud::SecurityViews>() : nullptr;
    if (views == nullptr) return;
    flatbuffers::FlatBufferBuilder fbb;
    if (view_ == "cameras") {
      views->RequestCamera();
      fbb.Finish(UDPPackets::CreateAccessCameraAck(fbb, true));
      Deliver(UDPPackets::GameUDPEndpoints::AccessCamera, fbb);
    } else if (view_ == "admin") {
      views->RequestAdmin();
      fbb.Finish(UDPPackets::CreateAccessSensorsAck(fbb, true));
      Deliver(UDPPackets::GameUDPEndpoints::AccessSensors, fbb);
    } else if (hud::WorldMap* map = views->Map()) {
      if (hud::UI* ui = map->hud.Get()) ui->ToggleWorldMap();
    }
  }

  static constexpr float kAfterRevealSeconds = 6.0f;
  std::string view_;
};

// A match under way with the local player's controls up: "hud-agent" stands the local Agent at
// its task station in the lobby (the use button live), "hud-imposter" stands the local Imposter
// by an Agent and a vent while the first kill cooldown still runs. Once the role reveal has
// closed the figures stand still and the sensor hears what is around them.
class HudPreview final : public engine::Component {
 public:
  explicit HudPreview(std::string_view name)
      : imposter_(name == "hud-imposter"), rejoin_(name == "hud-rejoin") {}
  void Start() override {
    flatbuffers::FlatBufferBuilder fbb;
    const std::vector<std::uint8_t> imposters = {static_cast<std::uint8_t>(imposter_ ? 1 : 4)};
    const std::vector<std::int8_t> tasks = {15, 2, 5};
    fbb.Finish(UDPPackets::CreateGameStartDirect(fbb, &imposters, &tasks, 15));
    if (Game::GameplayManager* match = Game::GameplayManager::i()) {
      match->OnMessage(UDPPackets::GameUDPEndpoints::GameStart,
                       {fbb.GetBufferPointer(), fbb.GetSize()}, 0);
    }
    Invoke([this] { Place(); }, 6.0f);
  }

 private:
  void Place() {
    Game::World* world = Game::World::i();
    if (world == nullptr) return;
    // The Agent beside the lobby's task station (39, 29); the Imposter beside player 3 and the
    // lobby's vent (37, 16.5). The others about the lobby.
    const float agent[][2] = {{37.8f, 28.2f}, {33, 26}, {29, 18}, {26, 22}, {35, 20}, {31, 26.5f}};
    const float imposter[][2] = {{36.2f, 17.6f}, {33, 26}, {37.4f, 18.4f},
                                 {26, 22},       {29, 18}, {31, 26.5f}};
    for (int n = 1; n <= 6; ++n) {
      const float* at = imposter_ ? imposter[n - 1] : agent[n - 1];
      if (Game::PlayerController* p = world->GetPlayerController(n)) {
        p->transform()->SetPosition({at[0], at[1], 0});
      }
    }
    if (!rejoin_) return;
    // Player 2's connection is away (as the server's world states mark it); ours comes back.
    if (Game::PlayerController* p = world->GetPlayerController(2)) p->SetAway(true);
    world->ShowConnectionNotice("Reconnecting\u2026 (attempt 2 of 8)", 60.0f);
  }

  bool imposter_;
  bool rejoin_;
};

// The match starts at once, the local player the Imposter for the map and an Agent otherwise;
// once the reveal is out of the way the sabotage arrives as the server would send it (for the
// map, the HUD's sabotage button is pressed).
class SabotagePreview final : public engine::Component {
 public:
  explicit SabotagePreview(std::string_view name) : name_(name) {}
  void Start() override {
    flatbuffers::FlatBufferBuilder fbb;
    const std::vector<std::uint8_t> imposters = {
        static_cast<std::uint8_t>(name_ == "sabotage-map" ? 1 : 4)};
    fbb.Finish(UDPPackets::CreateGameStartDirect(fbb, &imposters));
    Deliver(UDPPackets::GameUDPEndpoints::GameStart, fbb);
    Invoke([this] { Sabotage(); }, 0.4f);
  }

 private:
  static void Deliver(UDPPackets::GameUDPEndpoints endpoint,
                      const flatbuffers::FlatBufferBuilder& fbb) {
    if (Game::GameplayManager* match = Game::GameplayManager::i()) {
      match->OnMessage(endpoint, {fbb.GetBufferPointer(), fbb.GetSize()}, 0);
    }
  }
  void Sabotage() {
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
      // What the HUD's sabotage button opens.
      if (sabotage::SabotageManager* m = sabotage::SabotageManager::Instance())
        m->ShowSabotageMap();
      return;
    }
    flatbuffers::FlatBufferBuilder fbb;
    fbb.Finish(UDPPackets::CreateSabotage(fbb, static_cast<std::int8_t>(id)));
    Deliver(UDPPackets::GameUDPEndpoints::Sabotage, fbb);
  }

  std::string name_;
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

// A meeting played from the server's messages: Orbit is killed and Nova reports the body; the
// table talks, votes, and Vega is voted out. Played at three times the speed, and held (time
// stopped) at the still asked for: the discussion with its chat, the tally with its chips, or
// the ejection scene. Nothing is sent anywhere (there is no channel).
class MeetingPreview final : public engine::Component {
 public:
  enum class Still { Discussion, Voting, Ejection };
  explicit MeetingPreview(Still still) : still_(still) {}

  void Start() override {
    engine::Time::SetTimeScale(3.0f);
    Game::GameplayManager* match = Game::GameplayManager::i();
    if (match == nullptr) return;
    flatbuffers::FlatBufferBuilder fbb;
    const std::vector<std::uint8_t> imposters = {4};
    fbb.Finish(UDPPackets::CreateGameStartDirect(fbb, &imposters));
    Deliver(UDPPackets::GameUDPEndpoints::GameStart, fbb);
  }

  void Update() override {
    meetings::ChatSystemUI* screen = meetings::ChatSystemUI::instance();
    Game::World* world = Game::World::i();
    if (screen == nullptr || world == nullptr || held_) return;
    using E = UDPPackets::GameUDPEndpoints;
    flatbuffers::FlatBufferBuilder fbb;
    switch (step_) {
      case 0:  // the reveal has closed
        if (world->LocalInputBlocks().Holds(Game::InputBlock::Reveal)) return;
        fbb.Finish(UDPPackets::CreateKillPlayerAck(fbb, 4, 3, 0.0f, 0.0f));
        Deliver(E::KillPlayerAck, fbb);
        fbb.Clear();
        fbb.Finish(UDPPackets::CreateReportBodyInfo(fbb, 3, 2, 40));
        Deliver(E::ReportBody, fbb);
        break;
      case 1:
        if (!screen->DiscussionOpen()) return;
        Chat(2, "I saw Vega near the body in electrical");
        Chat(5, "where?");
        if (engine::InputField* field = screen->ChatText.Get()) {
          field->SetText("I was doing wires in the reactor");
          screen->SendMessage(*field, false);
        }
        Chat(4, "<b>not me</b>, I was with Lyra");
        Chat(6, "Vega was right next to the body, vote Vega");
        waitUntil_ = engine::Time::time() + 1.0f;
        break;
      case 2:
        if (engine::Time::time() < waitUntil_) return;
        if (still_ == Still::Discussion) return Hold();
        fbb.Finish(UDPPackets::CreateStartVoting(fbb, 60));
        Deliver(E::StartVoting, fbb);
        screen->ConfirmCard(4);
        for (std::uint8_t voter : {2, 5, 6, 4}) {
          fbb.Clear();
          fbb.Finish(UDPPackets::CreateRegisterVote(fbb, voter, 0));
          Deliver(E::RegisterVote, fbb);
        }
        break;
      case 3: {
        const std::vector<std::int8_t> votes = {0, 4, 4, 0, 5, -1, 4};
        fbb.Finish(UDPPackets::CreateVotingResultDirect(fbb, &votes, true));
        Deliver(E::VotingResult, fbb);
        break;
      }
      case 4:
        if (!screen->TallyBegun() || !screen->m_SkipBg || !screen->m_SkipBg->ActiveSelf()) return;
        waitUntil_ = engine::Time::time() + 0.8f;
        break;
      case 5:
        if (engine::Time::time() < waitUntil_) return;
        if (still_ == Still::Voting) return Hold();
        break;
      case 6: {
        const meetings::EjectionUI* ejection = screen->m_EjectionUI.Get();
        if (ejection == nullptr || !ejection->gameObject()->ActiveInHierarchy()) return;
        waitUntil_ = engine::Time::time() + 2.4f;
        break;
      }
      default:
        if (engine::Time::time() < waitUntil_) return;
        return Hold();
    }
    ++step_;
  }

 private:
  static void Deliver(UDPPackets::GameUDPEndpoints endpoint, flatbuffers::FlatBufferBuilder& fbb) {
    if (Game::GameplayManager* match = Game::GameplayManager::i()) {
      match->OnMessage(endpoint, {fbb.GetBufferPointer(), fbb.GetSize()}, 0);
    }
  }
  static void Chat(std::uint8_t sender, const char* text) {
    flatbuffers::FlatBufferBuilder fbb;
    fbb.Finish(UDPPackets::CreateChatMessageDirect(fbb, sender, text, 0));
    Deliver(UDPPackets::GameUDPEndpoints::ChatMessage, fbb);
  }
  void Hold() {
    held_ = true;
    engine::Time::SetTimeScale(0.0f);
  }

  Still still_;
  int step_ = 0;
  float waitUntil_ = 0;
  bool held_ = false;
};

}  // namespace

void Preview::Add(std::string_view name, int players) {
  auto* go = engine::GameObject::Create("Preview");
  if (OverMenu(name)) go->AddComponent<MenuPreview>();
  if (OverLobby(name)) go->AddComponent<LobbyPreview>(players, name == "reveal");
  if (name == "cameras" || name == "map" || name == "admin") {
    go->AddComponent<ViewPreview>(name);
  } else if (name == "discussion" || name == "voting" || name == "ejection") {
    go->AddComponent<MeetingPreview>(name == "discussion" ? MeetingPreview::Still::Discussion
                                     : name == "voting"   ? MeetingPreview::Still::Voting
                                                          : MeetingPreview::Still::Ejection);
  } else if (name == "hud-agent" || name == "hud-imposter" || name == "hud-rejoin") {
    go->AddComponent<HudPreview>(name);
  } else if (IsTasks(name)) {
    go->AddComponent<TaskPreview>(std::string(name));
  } else if (IsSabotage(name)) {
    go->AddComponent<SabotagePreview>(name);
  } else if (name != "menu" && name != "lobby" && name != "reveal") {
    // Over the menu once its loading panel has made way; over the lobby at once.
    go->AddComponent<PopupPreview>(std::string(name), OverMenu(name) ? 2.4f : 0.3f);
  }
}

}  // namespace app
