/*
 * Drives the match HUD: the waiting panels with their countdown, the action buttons, short
 * notices, and the keys and clicks that work them. Bus events choose the panels and feed the
 * buttons with what is in reach; a button's stored entries then decide whether it may come back to
 * life. Update does the polling: the wait for a server answer, the kill cooldown's pause, the
 * start of a meeting, notice timers and the countdown. Emergency, camera, radar and use or
 * sabotage take turns in one slot, so entering one sensor hides others and leaving it picks what
 * shows next. ShowGameplayUI sets the local role that the later handlers read, so it has to run
 * before them.
 */
#include "hud/UI.h"

#include <algorithm>

#include "engine/Clipboard.h"
#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/input/InputState.h"
#include "hud/SecurityViews.h"
#include "match/EventManager.h"
#include "match/EventNames.h"
#include "match/GameplayManager.h"
#include "match/World.h"
#include "net/PacketHelper.h"

namespace hud {

using Game::EntityType;
using Game::EventCast;
using Game::EventGameStartData;
using Game::EventKillPlayerData;
using Game::EventManager;
using Game::EventNames;
using Game::GamePlayer;
using Game::GameplayManager;
using Game::GameSettingsPOD;

namespace {
// Seconds the notice of a copied room code stays.
constexpr float kCopyNoticeSeconds = 2.0f;
}  // namespace

// Cuts the fraction off and pads to two digits: 9.7 gives "09", 12.3 gives "12", 0.5 gives "00".
// The cap at one million keeps the cast within int range, infinity included; the negated
// comparison is what catches NaN.
std::string UI::FormatCountdown(float seconds) {
  if (!(seconds >= 0)) return "00";  // run out (or not a number)
  const int whole = static_cast<int>(std::min(seconds, 1e6f));
  std::string text = whole <= 9 ? "0" : "";
  text += std::to_string(whole);
  return text;
}

// An unset or expired handle is skipped, so callers can pass optional scene objects without
// checking them first.
void UI::Show(engine::Handle<engine::GameObject>& go, bool show) {
  if (engine::GameObject* o = go.Get()) o->SetActive(show);
}

void UI::Awake() {
  // The map and the camera view hold a running kill cooldown while they are shown.
  pauseKillCooldown = [this](bool paused) {
    // Goes through the two methods rather than the button, because they also set manualPause_;
    // Update would undo a pause made on the button alone. The lambda captures `this`, so it must
    // not be called once this object is gone.
    if (paused) {
      PauseKillCooldown();
    } else {
      UnpauseKillCooldown();
    }
  };
  if (EventManager* bus = EventManager::i()) {
    bus->Listen(EventNames::PlayerJoined, this, &UI::OnPlayerJoin);
    bus->Listen(EventNames::PlayerDisconnected, this, &UI::OnPlayerDisconnect);
    bus->Listen(EventNames::GameStarted, this, &UI::OnGameStart);
    bus->Listen(EventNames::SensorTriggeredOn, this, &UI::OnPlayerSensorEnter);
    bus->Listen(EventNames::SensorTriggeredOff, this, &UI::OnPlayerSensorExit);
    bus->Listen(EventNames::PlayerKilled, this, &UI::OnPlayerKilled);
    bus->Listen(EventNames::PlayerEjected, this, &UI::OnPlayerEjected);
  }
}

void UI::OnDestroy() {
  // Awake gave the bus `this` as the listener; the entries have to go with the object, or a later
  // event would reach a destroyed HUD.
  if (EventManager* bus = EventManager::i()) bus->RemoveAllListeners(this);
}

// Puts the HUD in step with a match that may already be under way, since events sent before Awake
// registered were not heard. The customize button starts hidden and appears while a wardrobe is in
// reach.
void UI::Start() {
  Show(m_NetworkStats, false);
  UpdateRoomDetails();
  SetViewBasedOnGameState();
  Show(CustomizeButton, false);
}

void UI::ShowNotice(const std::string& text, float timeoutSeconds) {
  if (engine::Text* label = m_NoticeText.Get()) label->SetText(text);
  Show(m_Notice, true);
  // Each notice hides the label when its own time is up, even over a newer one; the oldest
  // timer goes first when too many run (it would have hidden the label soonest anyway).
  if (noticeTimers_.size() == kMaxNoticeTimers) noticeTimers_.erase(noticeTimers_.begin());
  noticeTimers_.push_back(timeoutSeconds);
}

void UI::OnClickCopyRoomCode() {
  GameplayManager* match = GameplayManager::i();
  // With no room code there is nothing to copy and no notice; UpdateRoomDetails hides the copy
  // button in the same case.
  if (match == nullptr || match->GetGameDetails().RoomID.empty()) return;
  const bool copied = engine::Clipboard::SetText(match->GetGameDetails().RoomID);
  ShowNotice(copied ? "Room code copied" : "The room code could not be copied", kCopyNoticeSeconds);
}

bool UI::NoticeShown() const {
  // Answers from the notice object's own active flag, not from the timers; with no notice object
  // the answer is false.
  const engine::GameObject* notice = m_Notice.Get();
  return notice != nullptr && notice->ActiveSelf();
}

void UI::Update() {
  const float dt = engine::Time::deltaTime();
  // Zero or less means no answer is awaited. DisablePrimaryActions starts the wait;
  // EnablePrimaryActions, SetVentButton and OnGameStart end it. The inner test fires once per
  // wait: 0.01 left and a frame of 0.016 gives -0.006, and EnablePrimaryActions then sets it to
  // zero.
  if (answerWait_ > 0) {
    answerWait_ -= dt;
    // No answer: the server refused in silence. The buttons come back for what is in reach,
    // the refused target included.
    if (answerWait_ <= 0) {
      // Has to come before EnablePrimaryActions, which calls ForgetTarget and then judges the kill
      // button by its entries.
      if (KillActionButton* kill = KillButton.Get()) kill->RestoreTarget();
      // A refused vent request leaves the figure where it was: the face says so again.
      const Game::World* w = Game::World::i();
      const Game::PlayerController* me = w != nullptr ? w->CurrentPlayer() : nullptr;
      if (VentActionButton* vent = VentButton.Get()) {
        vent->SetAltModeActive(me != nullptr && me->IsVenting());
      }
      EnablePrimaryActions();
    }
  }
  if (KillActionButton* kill = KillButton.Get()) {
    const Game::World* world = Game::World::i();
    // Looking at the cameras or the admin map is read from the world's input blocks, so the pause
    // ends by itself when the block is released.
    const bool inView =
        world != nullptr && (world->LocalInputBlocks().Holds(Game::InputBlock::CameraView) ||
                             world->LocalInputBlocks().Holds(Game::InputBlock::AdminMap));
    // The pause is worked out anew each frame from three independent reasons, and one is enough.
    // If the player is in a vent and closes the map, ventPause_ still holds the cooldown. The
    // button is told only when the result differs from its present state.
    const bool pause = ventPause_ || manualPause_ || inView;
    if (pause != kill->IsCooldownPaused()) {
      if (pause) {
        kill->PauseCooldown();
      } else {
        kill->UnpauseCooldown();
      }
    }
  }
  // A body cleared from the scene (a meeting opened) is out of reach: its object is gone, so
  // the sensor hears no leaving.
  if (ReportActionButton* report = ReportButton.Get();
      report != nullptr && report->DropVanished() && !report->HasEntries()) {
    report->Hide();
  }
  // A meeting opened (the world holds the stick for it): the bodies are cleared away.
  const Game::World* world = Game::World::i();
  const bool meeting =
      world != nullptr && world->LocalInputBlocks().Holds(Game::InputBlock::Meeting);
  // Compares with the previous frame so that the cleanup runs once when the block appears, not on
  // each frame of the meeting. meetingSeen_ must be updated after this test.
  if (meeting && !meetingSeen_) OnMeetingOpened();
  meetingSeen_ = meeting;
  bool hide = false;
  // Counts all the timers down before any is removed. Two notices of 2 seconds shown at 0 and 1.5
  // hide the label at 2 and again at 3.5, so the second is visible for half a second.
  for (float& left : noticeTimers_) {
    left -= dt;
    hide = hide || left <= 0.0f;
  }
  if (hide) {
    std::erase_if(noticeTimers_, [](float left) { return left <= 0.0f; });
    Show(m_Notice, false);
  }
  // The countdown stays last because a missing label leaves the method here; work added below
  // would stop during play, when ShowGameplayUI has reset the label. The time may run below zero,
  // which FormatCountdown shows as "00".
  engine::Text* label = m_WaitTimeLabel.Get();
  if (label == nullptr) return;
  m_TimeInSeconds -= dt;
  label->SetText(FormatCountdown(m_TimeInSeconds));
}

// Refreshes the room code, copy button and head count from the match. For a disconnect the leaver
// is taken off the match's number by hand: a count of 5 shows as 4, and the result never drops
// below 0.
void UI::UpdateRoomDetails(bool playerDisconnected) {
  GameplayManager* match = GameplayManager::i();
  if (match == nullptr) return;
  const GameSettingsPOD& settings = match->GetGameDetails();
  if (engine::Text* room = m_RoomDetails.Get()) room->SetText(settings.RoomID);
  Show(m_CopyCodeButton, !settings.RoomID.empty());
  const int players = std::max(0, match->GetNumPlayers() - (playerDisconnected ? 1 : 0));
  if (engine::Text* count = m_PlayerCountLabel.Get()) {
    std::string text = "PLAYERS:    ";
    text += std::to_string(players);
    text += " / ";
    text += std::to_string(settings.MaxPlayers);
    count->SetText(std::move(text));
  }
}

// Maps the match state to a panel. Repeating it during the wait restarts the countdown, since
// ShowWaitUI reloads the time from the settings.
void UI::SetViewBasedOnGameState(bool playerDisconnected) {
  GameplayManager* match = GameplayManager::i();
  if (match == nullptr) return;
  switch (match->GetState()) {
    case GameplayManager::State::WaitingForPlayers:
      ShowWaitUI(WaitPanel::Initial);
      break;
    case GameplayManager::State::Starting:
      ShowWaitUI(WaitPanel::Final);
      break;
    case GameplayManager::State::Playing:
      // Somebody leaving in mid-game must not rebuild the view: ShowGameplayUI hides the buttons
      // for things in reach and clears stored entries, which would take live targets from the
      // local player. A missing local player gets the crewmate layout.
      if (!playerDisconnected) {
        const GamePlayer* local = match->GetLocalPlayer();
        ShowGameplayUI(local != nullptr && local->Imposter);
      }
      break;
    case GameplayManager::State::Finished:
      break;
  }
}

// Shows one of the two waiting panels and points the countdown at that panel's own label. If the
// label is not found the handle stays empty, and Update then neither counts nor writes.
void UI::ShowWaitUI(WaitPanel panel) {
  Show(m_WaitUI, true);
  Show(m_GameplayUI, false);
  GameplayManager* match = GameplayManager::i();
  // Copied by value so that default settings can stand in when there is no match.
  const GameSettingsPOD settings = match != nullptr ? match->GetGameDetails() : GameSettingsPOD{};
  const bool initial = panel == WaitPanel::Initial;
  engine::GameObject* shown = initial ? m_InitialWait.Get() : m_FinalWait.Get();
  engine::GameObject* label =
      shown != nullptr ? shown->Find(initial ? "ApproxWaitTime" : "WaitTime") : nullptr;
  m_WaitTimeLabel = label != nullptr ? label->GetComponent<engine::Text>() : nullptr;
  m_TimeInSeconds =
      static_cast<float>(initial ? settings.IdealWaitTimeInSeconds : settings.StartTimeInSeconds);
  if (engine::Text* text = m_WaitTimeLabel.Get()) text->SetText(FormatCountdown(m_TimeInSeconds));
  Show(m_InitialWait, initial);
  Show(m_FinalWait, !initial);
}

// Lays out the action buttons for a role and starts them with nothing in reach. It also records
// the role in localImposter_, which the sensor handlers and the sabotage methods read through
// LocalIsImposter.
void UI::ShowGameplayUI(bool isImposter) {
  localImposter_ = isImposter;
  Show(CustomizeButton, false);
  Show(m_ImposterActions, isImposter);
  Show(m_CrewmateActions, !isImposter);
  if (KillActionButton* kill = KillButton.Get()) kill->SetActive(isImposter);
  if (VentActionButton* vent = VentButton.Get()) vent->Hide();
  if (SabotageActionButton* sabotage = SabotageButton.Get()) sabotage->SetActive(isImposter);
  if (UseActionButton* use = UseButton.Get()) {
    use->SetActive(!isImposter);
    // Nothing is in reach yet; a task or sabotage sensor enables the button later.
    use->Disable();
  }
  // A dead player keeps the chat button that OnPlayerKilled or OnPlayerEjected gave them.
  if (ChatActionButton* chat = ChatButton.Get(); chat != nullptr && LocalIsAlive()) chat->Hide();
  if (CameraActionButton* camera = CameraButton.Get()) camera->Hide();
  if (ReportActionButton* report = ReportButton.Get()) report->Hide();
  if (EmergencyActionButton* emergency = EmergencyButton.Get()) emergency->Hide();
  if (RadarActionButton* radar = RadarButton.Get()) radar->Hide();
  if (MapActionButton* map = MapButton.Get()) map->Show();
  for (ActionButton* b :
       std::initializer_list<ActionButton*>{KillButton.Get(), VentButton.Get(), UseButton.Get(),
                                            ReportButton.Get(), EmergencyButton.Get()}) {
    // Entries left over from before would let EnablePrimaryActions enable a button for something
    // no longer there.
    if (b != nullptr) b->ClearSensorData();
  }
  // Without a label Update stops the waiting countdown.
  m_WaitTimeLabel.Reset();
  Show(m_GameplayUI, true);
  Show(m_WaitUI, false);
}

void UI::OnPlayerJoin(const EventData*) {
  UpdateRoomDetails();
  SetViewBasedOnGameState();
}

void UI::OnPlayerDisconnect(const EventData*) {
  UpdateRoomDetails(true);
  SetViewBasedOnGameState(true);
}

// The role comes from the event's list of imposters, matched by the local player number; a wrong
// event type or a missing match yields a crewmate. The layout is applied before the cooldowns
// start, and crewmates leave before that part.
void UI::OnGameStart(const EventData* data) {
  const auto* start = dynamic_cast<const EventGameStartData*>(data);
  GameplayManager* match = GameplayManager::i();
  bool imposter = false;
  if (start != nullptr && match != nullptr) {
    const int me = match->GetMyPlayerNumber();
    imposter =
        std::find(start->Imposters.begin(), start->Imposters.end(), me) != start->Imposters.end();
  }
  // State from an earlier round must not leak into this one: a vent or manual pause still set
  // would make Update hold the new kill cooldown.
  answerWait_ = 0;
  ventPause_ = false;
  manualPause_ = false;
  ShowGameplayUI(imposter);
  if (!imposter || match == nullptr) return;
  const GameSettingsPOD& settings = match->GetGameDetails();
  // The start delay is added because the cooldown begins at once: a delay of 5 and a cooldown of
  // 10 keep kill and sabotage locked for 15 seconds.
  const float cooldown = static_cast<float>(settings.StartTimeInSeconds) +
                         static_cast<float>(settings.GameStartImposterActionCooldown);
  if (KillActionButton* kill = KillButton.Get()) kill->ActivateCooldown(cooldown);
  if (SabotageActionButton* sabotage = SabotageButton.Get()) {
    sabotage->ActivateCooldown(cooldown);
    sabotage->EnableAfterCooldown(true);
  }
}

// ---------------------------------------------------------------------------------------------
// The local player

bool UI::LocalIsImposter() const { return localImposter_; }

// With no world the player counts as alive, so the HUD behaves as for a living player.
bool UI::LocalIsAlive() const {
  const Game::World* world = Game::World::i();
  return world == nullptr || !world->IsLocalPlayerDead();
}

void UI::OnPlayerKilled(const EventData* data) {
  const auto* kill = EventCast<EventKillPlayerData>(data);
  if (kill == nullptr) return;
  // A figure that dies in reach tells nothing on leaving (the dead are no targets), so it goes
  // from the kill button here.
  if (KillActionButton* button = KillButton.Get()) {
    // Remembering whether there were entries limits the change to the moment the last target goes.
    // A death elsewhere leaves an empty button alone, and one with another target in reach stays
    // usable.
    const bool had = button->HasEntries();
    button->RemoveSensorDataById(EntityType::Player, kill->PlayerNumber);
    if (had && !button->HasEntries()) {
      if (button->IsCooldownActive()) {
        // During a cooldown the button must not be armed to come alive with nobody in reach;
        // outside one it is switched off directly.
        button->EnableAfterCooldown(false);
      } else {
        button->Disable();
      }
    }
  }
  GameplayManager* match = GameplayManager::i();
  if (match != nullptr && kill->PlayerNumber == match->GetMyPlayerNumber()) {
    if (ChatActionButton* chat = ChatButton.Get()) chat->Show();
  }
}

// Ejection carries the same data type as a kill. An ejected local player gets chat as a killed one
// does; the kill button's entries are not touched here.
void UI::OnPlayerEjected(const EventData* data) {
  const auto* ejected = EventCast<EventKillPlayerData>(data);
  GameplayManager* match = GameplayManager::i();
  if (ejected == nullptr || match == nullptr) return;
  if (ejected->PlayerNumber == match->GetMyPlayerNumber()) {
    if (ChatActionButton* chat = ChatButton.Get()) chat->Show();
  }
}

void UI::OnMeetingOpened() {
  if (ReportActionButton* report = ReportButton.Get()) {
    report->ClearSensorData();
    report->Hide();
  }
}

// ---------------------------------------------------------------------------------------------
// Sensor

void UI::SetSabotageVisible(bool visible) {
  if (SabotageActionButton* sabotage = SabotageButton.Get()) sabotage->SetVisible(visible);
}

// Gives the shared slot back to its default owner, sabotage for an imposter and use for a
// crewmate. The exit handler calls it when neither of the other stations it checks has an entry.
void UI::Restore() {
  if (LocalIsImposter()) {
    SetSabotageVisible(true);
  } else if (UseActionButton* use = UseButton.Get()) {
    use->Show();
  }
}

// Stores what came into reach on the matching button, then shows and enables it. Stations that
// share the slot hide one another but keep their entries. A crewmate at the emergency button who
// also enters camera range sees the camera; on leaving it, the exit handler finds the emergency
// entry and shows that button again.
void UI::OnPlayerSensorEnter(const EventData* data) {
  const auto* sensor = EventCast<EventSensorTriggeredData>(data);
  if (sensor == nullptr) return;
  const bool imposter = LocalIsImposter();
  KillActionButton* kill = KillButton.Get();
  UseActionButton* use = UseButton.Get();
  ReportActionButton* report = ReportButton.Get();
  VentActionButton* vent = VentButton.Get();
  EmergencyActionButton* emergency = EmergencyButton.Get();
  CameraActionButton* camera = CameraButton.Get();
  RadarActionButton* radar = RadarButton.Get();
  switch (sensor->type) {
    case EntityType::Player:
      if (kill == nullptr) break;
      kill->AddSensorData(*sensor);
      // While the cooldown runs the button is merely armed, to go live when the time is up;
      // enabling it now would allow a kill too early.
      if (kill->IsCooldownActive()) {
        kill->EnableAfterCooldown(true);
      } else {
        kill->Enable();
      }
      break;
    case EntityType::DeadBody:
      if (report == nullptr) break;
      report->AddSensorData(*sensor);
      report->Show();
      report->Enable();
      break;
    case EntityType::Vent:
      if (vent == nullptr) break;
      vent->AddSensorData(*sensor);
      vent->Show();
      vent->Enable();
      break;
    case EntityType::EmergencyButton:
      if (emergency != nullptr) {
        emergency->AddSensorData(*sensor);
        emergency->Show();
        emergency->Enable();
      }
      if (camera != nullptr) camera->Hide();
      if (radar != nullptr) radar->Hide();
      if (imposter) {
        SetSabotageVisible(false);
      } else if (use != nullptr) {
        use->Hide();
      }
      break;
    case EntityType::RoomEnter:
      break;
    case EntityType::TaskObject:
      if (use == nullptr) break;
      use->AddSensorData(*sensor);
      use->Show();
      use->Enable();
      break;
    case EntityType::Wardrobe:
      Show(CustomizeButton, true);
      break;
    case EntityType::Sabotage:
      if (!LocalIsAlive() || use == nullptr) break;
      use->AddSensorData(*sensor);
      use->Show();
      use->Enable();
      // ShowGameplayUI switched the crewmate panel off for an imposter, so it is brought up here
      // for the use button, and sabotage gives way. Leaving the sensor reverses both.
      if (imposter) {
        Show(m_CrewmateActions, true);
        SetSabotageVisible(false);
      }
      break;
    case EntityType::Admin:
      if (radar != nullptr) {
        radar->AddSensorData(*sensor);
        radar->Show();
        radar->Enable();
      }
      if (imposter) {
        if (emergency != nullptr) emergency->Hide();
        if (camera != nullptr) camera->Hide();
        SetSabotageVisible(false);
      }
      break;
    case EntityType::Camera:
      if (camera != nullptr) {
        camera->AddSensorData(*sensor);
        camera->Show();
        camera->Enable();
      }
      if (emergency != nullptr) emergency->Hide();
      if (radar != nullptr) radar->Hide();
      if (imposter) {
        SetSabotageVisible(false);
      } else if (use != nullptr) {
        use->Hide();
      }
      break;
  }
}

// Takes the entry off first, then settles what the button and the shared slot show, because the
// checks on entries must not count the thing just left.
void UI::OnPlayerSensorExit(const EventData* data) {
  const auto* sensor = EventCast<EventSensorTriggeredData>(data);
  if (sensor == nullptr) return;
  const bool imposter = LocalIsImposter();
  KillActionButton* kill = KillButton.Get();
  UseActionButton* use = UseButton.Get();
  ReportActionButton* report = ReportButton.Get();
  VentActionButton* vent = VentButton.Get();
  EmergencyActionButton* emergency = EmergencyButton.Get();
  CameraActionButton* camera = CameraButton.Get();
  RadarActionButton* radar = RadarButton.Get();
  // Null-safe, so a button absent from the scene counts as having nothing in reach.
  const auto has = [](const ActionButton* b) { return b != nullptr && b->HasEntries(); };
  switch (sensor->type) {
    case EntityType::Player:
      if (kill == nullptr) break;
      kill->RemoveSensorData(*sensor);
      if (kill->IsCooldownActive()) {
        kill->EnableAfterCooldown(false);
      } else {
        kill->Disable();
      }
      break;
    case EntityType::DeadBody:
      if (report == nullptr) break;
      report->RemoveSensorData(*sensor);
      report->Hide();
      break;
    case EntityType::Vent:
      if (vent == nullptr) break;
      vent->RemoveSensorData(*sensor);
      // Vents can overlap in reach; the button goes when the last one is left.
      if (!vent->HasEntries()) vent->Hide();
      break;
    case EntityType::EmergencyButton:
      if (emergency != nullptr) {
        emergency->RemoveSensorData(*sensor);
        emergency->Hide();
      }
      // The station just left no longer competes; another one still in reach takes the slot before
      // the default button does.
      if (has(camera)) {
        camera->Show();
      } else if (has(radar)) {
        radar->Show();
      } else {
        Restore();
      }
      break;
    case EntityType::RoomEnter:
      break;
    case EntityType::TaskObject:
      if (use == nullptr) break;
      use->RemoveSensorData(*sensor);
      use->Disable();
      break;
    case EntityType::Wardrobe:
      Show(CustomizeButton, false);
      break;
    case EntityType::Sabotage:
      if (!LocalIsAlive() || use == nullptr) break;
      use->RemoveSensorData(*sensor);
      use->Disable();
      if (imposter) {
        Show(m_CrewmateActions, false);
        SetSabotageVisible(true);
      }
      break;
    case EntityType::Admin:
      if (radar != nullptr) {
        radar->RemoveSensorData(*sensor);
        radar->Hide();
      }
      if (has(emergency)) {
        emergency->Show();
      } else if (has(camera)) {
        camera->Show();
      } else {
        Restore();
      }
      break;
    case EntityType::Camera:
      if (camera != nullptr) {
        camera->RemoveSensorData(*sensor);
        camera->Hide();
      }
      if (has(emergency)) {
        emergency->Show();
      } else if (has(radar)) {
        radar->Show();
      } else {
        Restore();
      }
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// Primary actions and cooldowns

void UI::DisablePrimaryActions() {
  // Locks the main actions while a request is out, so a second one cannot be sent from them. Each
  // call restarts the wait in full, and if no answer ends it Update brings the buttons back.
  for (ActionButton* b : std::initializer_list<ActionButton*>{
           KillButton.Get(), VentButton.Get(), ReportButton.Get(), EmergencyButton.Get(),
           UseButton.Get(), SabotageButton.Get()}) {
    if (b != nullptr) b->Disable();
  }
  answerWait_ = kAnswerWaitSeconds;
}

// Ends the wait and rebuilds each button from what is in reach now, not from how it looked before
// the lock; a target that left meanwhile stays off. Kill and sabotage respect a running cooldown
// by being armed instead of enabled.
void UI::EnablePrimaryActions() {
  answerWait_ = 0;
  if (KillActionButton* kill = KillButton.Get()) kill->ForgetTarget();
  if (KillActionButton* kill = KillButton.Get()) {
    if (kill->IsCooldownActive()) {
      kill->EnableAfterCooldown(kill->HasEntries());
    } else {
      kill->SetEnabled(kill->HasEntries());
    }
  }
  if (SabotageActionButton* sabotage = SabotageButton.Get()) {
    if (sabotage->IsCooldownActive()) {
      sabotage->EnableAfterCooldown(true);
    } else {
      sabotage->Enable();
    }
  }
  for (ActionButton* b : std::initializer_list<ActionButton*>{
           ReportButton.Get(), EmergencyButton.Get(), VentButton.Get(), UseButton.Get()}) {
    if (b != nullptr) b->SetEnabled(b->HasEntries());
  }
}

// Brings back the use button alone; the answer wait, if running, goes on for the other actions.
void UI::OnStationRefused() {
  if (UseActionButton* use = UseButton.Get(); use != nullptr && use->HasEntries()) use->Enable();
}

// Restarts the cooldown with the length for the occasion: the meeting value after an emergency,
// otherwise the ordinary kill value. Without a match there are no settings to read, so nothing
// happens.
void UI::ActivateKillCooldown(bool postEmergency) {
  GameplayManager* match = GameplayManager::i();
  KillActionButton* kill = KillButton.Get();
  if (match == nullptr || kill == nullptr) return;
  const GameSettingsPOD& settings = match->GetGameDetails();
  kill->ActivateCooldown(static_cast<float>(
      postEmergency ? settings.EmergencyMeetingImposterActionCooldown : settings.KillCooldownTime));
  // A target still in reach makes the button live when the time is up.
  kill->EnableAfterCooldown(kill->HasEntries());
}

void UI::PauseKillCooldown() {
  // The flag makes the pause last; with the button paused alone, the next Update would find no
  // reason for it and let the cooldown run.
  manualPause_ = true;
  if (KillActionButton* kill = KillButton.Get()) kill->PauseCooldown();
}

void UI::UnpauseKillCooldown() {
  // Withdraws this one reason. If a vent or an open view still holds the cooldown, the next Update
  // pauses it again.
  manualPause_ = false;
  if (KillActionButton* kill = KillButton.Get()) kill->UnpauseCooldown();
}

bool UI::IsKillCooldownActive() const {
  const KillActionButton* kill = KillButton.Get();
  return kill != nullptr && kill->IsCooldownActive();
}

void UI::DisableKillButton() {
  if (KillActionButton* kill = KillButton.Get()) kill->Disable();
}

void UI::SetVentButton(bool enabled, bool exitMode) {
  // A vent acknowledgement: the wait for the answer is over.
  answerWait_ = 0;
  // Set before the button is looked up, so the kill cooldown follows the vent state even in a
  // scene without a vent button.
  ventPause_ = exitMode;
  VentActionButton* vent = VentButton.Get();
  if (vent == nullptr) return;
  vent->SetAltModeActive(exitMode);
  vent->SetEnabled(enabled);
  // In exit mode the button stays up whatever its entries say; otherwise it goes once no vent is
  // in reach.
  if (!exitMode && !vent->HasEntries()) vent->Hide();
}

// For a running cooldown this arms the button rather than enabling it, so calling it early does
// not cut the time short. Crewmates are ignored.
void UI::EnableSabotageButtonIfReady() {
  SabotageActionButton* sabotage = SabotageButton.Get();
  if (sabotage == nullptr || !LocalIsImposter()) return;
  if (sabotage->IsCooldownActive()) {
    sabotage->EnableAfterCooldown(true);
  } else {
    sabotage->Enable();
  }
}

void UI::HideImposterButtons() {
  for (ActionButton* b : std::initializer_list<ActionButton*>{KillButton.Get(), VentButton.Get(),
                                                              SabotageButton.Get()}) {
    if (b != nullptr) b->Hide();
  }
}

void UI::EnableUseButton() {
  if (UseActionButton* use = UseButton.Get(); use != nullptr && use->HasEntries()) use->Enable();
}

void UI::RemoveDataFromUseButton(const engine::GameObject* object, std::uint8_t id) {
  UseActionButton* use = UseButton.Get();
  if (use == nullptr) return;
  // Removal works on sensor data, so a task object's leave event is built by hand. The cast is
  // needed because the field is not const; nothing is written through it here. The button's
  // enabled state is left to the caller.
  EventSensorTriggeredData data;
  data.type = EntityType::TaskObject;
  data.id = id;
  data.object = const_cast<engine::GameObject*>(object);
  use->RemoveSensorData(data);
}

// Starts a sabotage cooldown of `time` seconds, after which the button comes back by itself. Pass
// a real float: an int or double is ambiguous between this and the bool overload.
void UI::DisableSabotageButton(float time) {
  SabotageActionButton* sabotage = SabotageButton.Get();
  if (sabotage == nullptr || !LocalIsImposter()) return;
  sabotage->EnableAfterCooldown(true);
  sabotage->ActivateCooldown(time);
  const auto has = [](const ActionButton* b) { return b != nullptr && b->HasEntries(); };
  // A station in reach owns the shared slot, so sabotage stays hidden and the exit handler shows
  // it later. Otherwise it takes the slot and the crewmate panel goes.
  if (has(EmergencyButton.Get()) || has(CameraButton.Get()) || has(RadarButton.Get())) {
    sabotage->SetVisible(false);
  } else {
    sabotage->SetVisible(true);
    Show(m_CrewmateActions, false);
  }
}

// Sets the enabled state directly, for either role and without looking at the cooldown;
// EnableSabotageButtonIfReady is the one that checks both.
void UI::DisableSabotageButton(bool disable) {
  if (SabotageActionButton* sabotage = SabotageButton.Get()) sabotage->SetEnabled(!disable);
}

// Goes through the security views when they are attached, else sends the release packet directly;
// the three methods below choose the same way.
void UI::ReleaseAdmin() {
  if (securityViews != nullptr) {
    securityViews->ReleaseAdmin();
  } else {
    net::PacketHelper::SendSensorsRelease();
  }
}

void UI::ReleaseCamera() {
  if (securityViews != nullptr) {
    securityViews->ReleaseCamera();
  } else {
    net::PacketHelper::SendCameraRelease();
  }
}

void UI::RequestCamera() {
  // The access flag is raised before the request leaves, so it is already set when the answer
  // arrives.
  SetCameraAccess(true);
  if (securityViews != nullptr) {
    securityViews->RequestCamera();
  } else {
    net::PacketHelper::SendCameraAccess();
  }
}

void UI::RequestAdmin() {
  SetSensorAccess(true);
  if (securityViews != nullptr) {
    securityViews->RequestAdmin();
  } else {
    net::PacketHelper::SendSensorsAccess();
  }
}

// ---------------------------------------------------------------------------------------------
// Clicks and keys

namespace {
// Runs the button's action without asking whether it is shown or enabled. OnKey makes that check
// itself before it calls the click handlers.
template <class B>
void Press(const engine::Handle<B>& button) {
  if (B* b = button.Get()) b->OnAction();
}
}  // namespace

void UI::OnClickKill() { Press(KillButton); }
void UI::OnClickSabotage() { Press(SabotageButton); }
void UI::OnClickDoTask() { Press(UseButton); }
void UI::OnClickReport() { Press(ReportButton); }
void UI::OnClickCamera() { Press(CameraButton); }
void UI::OnClickRadar() { Press(RadarButton); }
void UI::OnClickEmergency() { Press(EmergencyButton); }

// Targets at the spot being left are dropped before the request goes out; otherwise
// EnablePrimaryActions could enable kill or use for them afterwards. The vent's own entries stay,
// since its action runs last.
void UI::OnClickVent() {
  if (ReportActionButton* report = ReportButton.Get()) report->Hide();
  if (KillActionButton* kill = KillButton.Get()) kill->ClearSensorData();
  if (UseActionButton* use = UseButton.Get()) use->ClearSensorData();
  Press(VentButton);
}

void UI::OnClickMap() { ToggleWorldMap(); }

void UI::OnClickSettings() {
  if (openers.settings) openers.settings();
}

void UI::OnClickChat() {
  if (openers.lobbyChat) openers.lobbyChat();
}

void UI::OnClickCustomize() {
  // A wardrobe that can be opened here wins; the outside opener is the fallback.
  if (openCustomization) {
    ToggleWardrobe();
  } else if (openers.customization) {
    openers.customization();
  }
}

// One press does one thing: each closer that reports success ends the chain, and settings open
// when neither had anything to close.
void UI::OnEscape() {
  if (closeTopView && closeTopView()) return;
  if (securityViews != nullptr && securityViews->CloseTopView()) return;
  OnClickSettings();
}

// Returns true when the key was used, so the caller can pass an unused one on.
bool UI::OnKey(engine::Key key) {
  // A key works a button only while it is shown and live, exactly as a click would.
  const auto live = [](const ActionButton* b) {
    return b != nullptr && b->isActiveAndEnabled() && b->Visible() && b->Interactable();
  };
  switch (key) {
    // The order settles which action wins if several are live at once: use, emergency, camera,
    // then radar.
    case engine::Key::E:
      // The use slot: whichever of use, emergency, camera and admin is up.
      if (live(UseButton.Get())) {
        OnClickDoTask();
      } else if (live(EmergencyButton.Get())) {
        OnClickEmergency();
      } else if (live(CameraButton.Get())) {
        OnClickCamera();
      } else if (live(RadarButton.Get())) {
        OnClickRadar();
      } else {
        return false;
      }
      return true;
    case engine::Key::Q:
      if (!live(KillButton.Get())) return false;
      OnClickKill();
      return true;
    case engine::Key::R:
      if (!live(ReportButton.Get())) return false;
      OnClickReport();
      return true;
    case engine::Key::V:
      if (!live(VentButton.Get())) return false;
      OnClickVent();
      return true;
    case engine::Key::Tab: {
      if (MapButton.Get() == nullptr || !MapButton.Get()->isActiveAndEnabled()) return false;
      // Tab opens the local player's map and closes it again.
      const WorldMap* map = _WorldMap.Get();
      // The mode is checked too, because the same map object also serves other views; in another
      // mode Tab takes the map button's path instead of closing it.
      if (map != nullptr && map->gameObject()->ActiveSelf() &&
          map->ViewMode == WorldMap::Mode::CurrentPlayerOnly) {
        ToggleWorldMap(false, WorldMap::Mode::CurrentPlayerOnly);
      } else {
        OnClickMap();
      }
      return true;
    }
    case engine::Key::Escape:
      OnEscape();
      return true;
    default:
      return false;
  }
}

}  // namespace hud
