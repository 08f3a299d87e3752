/*
 * Runs the sabotages of a match on the client: the map's buttons and their cooldowns, the effects
 * on light, colour, sound and doors, and the stations that repair them. Sabotage starts one and
 * FinishSabotage ends it; RestoreRunning replays both to reach the state a rejoining player is
 * sent. One station-wide sabotage is held in _CurrentSabotage, with 0 for none, while door jams
 * are kept apart in doorJams_ and can run beside it. Fades and the countdown are step counters
 * that Update advances, so they move only while it is called.
 */
#include "sabotage/SabotageManager.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Transform.h"
#include "engine/anim/Tweens.h"
#include "engine/gfx/Material.h"
#include "engine/gfx/Presentation.h"
#include "engine/gfx/Resources.h"
#include "engine/gfx/Sprite.h"
#include "engine/gfx/SpriteRenderer.h"
#include "engine/light/Light2D.h"
#include "engine/light/ShadowCaster2D.h"
#include "engine/physics/Collider2D.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "hud/Pointer.h"
#include "match/Constants.h"
#include "match/EventManager.h"
#include "match/EventNames.h"
#include "match/GameplayManager.h"
#include "match/PlayerController.h"
#include "match/SoundClips.h"
#include "match/Sounds.h"
#include "match/World.h"
#include "net/PacketHelper.h"
#include "sabotage/SabotageButton.h"
#include "sim/MovementWorld.h"
#include "tasks/TaskManager.h"

namespace sabotage {

namespace {

using Game::Consumer;
using Game::Endpoint;
using Game::Received;
using Kind = UDPPackets::GameUDPEndpoints;
using ConfigSabotage = Skarvel::Config::Sabotage;

constexpr int kDoorJamType = 1;
constexpr engine::Color kWhite{1, 1, 1, 1};
constexpr engine::Color kRed{1, 0, 0, 1};

// The door set each door-jam record shuts, by the record's name.
struct DoorJamName {
  std::string_view sabotage;
  std::string_view room;
};
// Names are compared exactly, including the lower case e of Door-Jack-electrical, so a renamed
// record no longer finds its doors.
constexpr DoorJamName kDoorJams[] = {
    {"Door-Jack-Security", "Security"},     {"Door-Jack-Armory", "Armory"},
    {"Door-Jack-electrical", "Electrical"}, {"Door-Jack-Lobby", "Lobby"},
    {"Door-Jack-Coolant", "Coolant"},
};
// The order in which a new ghost's doors stop blocking.
constexpr std::string_view kGhostDoorOrder[] = {"Armory", "Coolant", "Electrical", "Lobby",
                                                "Security"};

std::string_view RoomOfJam(std::string_view name) {
  for (const DoorJamName& d : kDoorJams) {
    if (d.sabotage == name) return d.room;
  }
  return {};
}

// The view points into the loaded table and is valid only as long as that table is. A record
// without a name gives an empty view.
std::string_view NameOf(const ConfigSabotage& r) {
  return r.Name() != nullptr ? r.Name()->string_view() : std::string_view{};
}

bool IsDoorJam(const ConfigSabotage& r) { return r.Type() == kDoorJamType; }

}  // namespace

SabotageManager::SabotageManager(SabotageScene scene, const std::filesystem::path& configsDir)
    : scene_(std::move(scene)) {
  // The table must be loaded before the buttons are bound below, since binding matches them
  // against its records.
  LoadConfig(configsDir);
  s_instance = this;
  for (const auto& material : {scene_.fogOfWar, scene_.taskMaterial, scene_.sprites}) {
    if (material) material->SetFloat("_EffectAmount", 0);
  }
  if (Game::EventManager* bus = Game::EventManager::i()) {
    bus->Listen(Game::EventNames::GameStarted, this, &SabotageManager::OnGamestart);
    bus->Listen(Game::EventNames::MeetingUiHidden, this, &SabotageManager::OnChatClosed);
    bus->Listen(Game::EventNames::GameEnded, this, &SabotageManager::OnGameEnded);
  }
  for (auto& [room, set] : scene_.doorSets) {
    if (set != nullptr) set->SetActive(false);
  }
  // Binding: a button shows only when a record bears its name.
  for (SabotageButton* button : scene_.buttons) {
    if (button == nullptr) continue;
    button->Hide();
    if (engine::Button* b = button->button.Get()) {
      // The click holds a handle and tests it, so a press does nothing once the button is gone.
      b->onClick.Add([self = engine::Handle<SabotageButton>(button)] {
        if (self) self->OnAction();
      });
    }
    // The id is cut to one byte, so record ids must lie between 0 and 255 to arrive unchanged.
    button->onRequest = [](int id) {
      net::PacketHelper::SendSabotage(static_cast<std::uint8_t>(id));
    };
    if (!config_) continue;
    // The search goes on after a match. If two records bore the same name, both ids would lead to
    // this button, and the later one would be the id it sends.
    for (const ConfigSabotage* record : config_->SabotageList()) {
      if (NameOf(*record) != button->gameObject()->name()) continue;
      button->Show();
      _activeSabotageButtons[record->ID()] = button;
      button->SetSabotageId(record->ID());
      _activeSabotages[record->ID()] = record;
      // Only limited records get a counter; Sabotage raises existing counters and never creates
      // one.
      if (record->LimitedTask()) _sabotagedTimes[record->ID()] = 0;
    }
  }
  if (scene_.taskManager != nullptr) {
    // The manager is looked up when the task is solved instead of being captured, so the callback
    // does nothing when there is no instance.
    scene_.taskManager->sabotageTaskSolved = [](int taskId) {
      if (SabotageManager* self = Instance()) self->TaskCompleted(taskId);
    };
  }
  HideSabotageMap();
  HideMessage();
  if (scene_.redEffect != nullptr) scene_.redEffect->gameObject()->SetActive(false);
  for (hud::Pointer* p : scene_.pointers) {
    if (p != nullptr) p->gameObject()->SetActive(false);
  }
}

SabotageManager::~SabotageManager() {
  // The looping alarm belongs to the sound service and would go on without this stop.
  StopAlarm();
  if (Game::EventManager* bus = Game::EventManager::i()) bus->RemoveAllListeners(this);
  // A newer manager may have taken the place already, and its pointer must then stay.
  if (s_instance == this) s_instance = nullptr;
}

bool SabotageManager::LoadConfig(const std::filesystem::path& configsDir) {
  skarvel::sim::GameConfigLoad load = skarvel::sim::GameConfig::Load(configsDir);
  if (!load.config) {
    // A match without the table has no sabotage buttons; nothing else depends on it.
    engine::Log::Warning("sabotage table not read: %s", load.error.c_str());
    return true;
  }
  // _activeSabotages keeps plain pointers to records in this table, so it must not be replaced
  // once the buttons are bound.
  config_.emplace(std::move(*load.config));
  return true;
}

// ---------------------------------------------------------------------------------------------
// Lookups

const ConfigSabotage* SabotageManager::Record(int id) const {
  // Only records that were bound to a button are found here, so an id from the table without a
  // button on the map gives null.
  const auto it = _activeSabotages.find(id);
  return it != _activeSabotages.end() ? it->second : nullptr;
}

SabotageButton* SabotageManager::Button(int id) const {
  const auto it = _activeSabotageButtons.find(id);
  return it != _activeSabotageButtons.end() ? it->second : nullptr;
}

// Without a world or a local player the answer is false, as in the two checks after it, so
// role-dependent steps are skipped.
bool SabotageManager::LocalImposter() const {
  const Game::World* world = Game::World::i();
  const Game::PlayerController* me = world != nullptr ? world->CurrentPlayer() : nullptr;
  return me != nullptr && me->IsImposter();
}

bool SabotageManager::LocalAlive() const {
  const Game::World* world = Game::World::i();
  const Game::PlayerController* me = world != nullptr ? world->CurrentPlayer() : nullptr;
  return me != nullptr && me->IsAlive();
}

bool SabotageManager::LocalAliveAgent() const {
  const Game::World* world = Game::World::i();
  const Game::PlayerController* me = world != nullptr ? world->CurrentPlayer() : nullptr;
  return me != nullptr && !me->IsImposter() && me->IsAlive();
}

int SabotageManager::Limit() const {
  const Game::GameplayManager* match = Game::GameplayManager::i();
  return match != nullptr ? match->GetGameDetails().NumImposters : 0;
}

int SabotageManager::TimesSabotaged(int id) const {
  const auto it = _sabotagedTimes.find(id);
  return it != _sabotagedTimes.end() ? it->second : 0;
}

// With 2 imposters the limit is 2: a count of 2 is used up in the plain test, while strictlyAbove
// asks for 3. Records without a limit are never used up.
bool SabotageManager::UsedUp(int id, bool strictlyAbove) const {
  const auto* record = Record(id);
  if (record == nullptr || !record->LimitedTask()) return false;
  const int u = TimesSabotaged(id);
  return strictlyAbove ? u > Limit() : u >= Limit();
}

void SabotageManager::Drop(int endpoint, const char* why) {
  if (Game::GameplayManager* match = Game::GameplayManager::i()) {
    match->CountDrop(static_cast<Kind>(endpoint), why);
  }
}

bool SabotageManager::IsActiveSabotageTask(int taskId) const {
  return std::find(fixStations_.begin(), fixStations_.end(), taskId) != fixStations_.end();
}

// Stations are matched by object name, so station 7 must be called Tasks_7. Pointers that are
// switched off are passed over even if they still hold a target.
const hud::Pointer* SabotageManager::PointerAt(int taskId) const {
  const std::string name = "Tasks_" + std::to_string(taskId);
  for (const hud::Pointer* p : scene_.pointers) {
    if (p != nullptr && p->IsEnable() && p->GetTask() != nullptr &&
        p->GetTask()->gameObject()->name() == name) {
      return p;
    }
  }
  return nullptr;
}

float SabotageManager::VisionSize() const {
  // The lights are looked up on first use, which changes the manager, hence the cast in a const
  // method. With no lights the size reads 0.
  const_cast<SabotageManager*>(this)->FetchLights();
  return _lights.empty() ? 0.0f : _lights.front()->size;
}

// ---------------------------------------------------------------------------------------------
// Cooldowns

void SabotageManager::OnGamestart(const Game::EventData*) {
  const Game::GameplayManager* match = Game::GameplayManager::i();
  if (match == nullptr) return;
  const auto& s = match->GetGameDetails();
  // The wait covers the start delay as well: a 5 second start and a 10 second cooldown keep the
  // buttons shut for 15 seconds.
  const float seconds =
      static_cast<float>(s.StartTimeInSeconds + s.GameStartImposterActionCooldown);
  for (auto& [id, button] : _activeSabotageButtons) {
    button->Disable();
    button->EnableAfterCooldown(true);
    button->ActivateCooldown(seconds);
  }
}

void SabotageManager::OnChatClosed(const Game::EventData*) {
  if (!LocalImposter()) return;
  // While a sabotage still runs, no new cooldown begins here; StationWideEnded starts one when it
  // is over.
  if (_CurrentSabotage != 0) {
    if (scene_.disableHudButton) scene_.disableHudButton();
    return;
  }
  const Game::GameplayManager* match = Game::GameplayManager::i();
  const float seconds =
      match != nullptr ? match->GetGameDetails().EmergencyMeetingImposterActionCooldown : 0.0f;
  for (auto& [id, button] : _activeSabotageButtons) {
    button->Disable();
    // A button whose uses are spent is disabled and gets no new cooldown to bring it back.
    if (UsedUp(id, false)) continue;
    button->EnableAfterCooldown(true);
    button->ActivateCooldown(seconds);
  }
  if (scene_.hudButtonCooldown) scene_.hudButtonCooldown(seconds);
}

void SabotageManager::OnGameEnded(const Game::EventData*) {
  // The end screen follows: nothing of a running alarm stays over it.
  StopAlarm();
  ResetReactor();
  // Hiding the labels does not stop the count, so it is ended separately.
  countdown_.Stop();
  HideSabotageMap();
}

// ---------------------------------------------------------------------------------------------
// Start and end

void SabotageManager::Sabotage(int id) {
  const auto* record = Record(id);
  if (record == nullptr) return Drop(static_cast<int>(Kind::Sabotage), "sabotage not on the map");
  // Door jams leave before _CurrentSabotage and the usage counters are touched, so they neither
  // replace a station-wide sabotage nor count towards a limit.
  if (IsDoorJam(*record)) {
    // The cooldowns come before the search for the doors, so they start even when the map has no
    // door set for the room.
    if (LocalImposter()) DoorJamStarted(*record);
    const std::string_view room = RoomOfJam(NameOf(*record));
    const auto set = scene_.doorSets.find(room);
    if (set == scene_.doorSets.end() || set->second == nullptr) return;
    // A repeated start keeps a single entry; FinishSabotage removes just one, so a second would
    // leave the jam listed as running.
    if (std::find(doorJams_.begin(), doorJams_.end(), id) == doorJams_.end()) {
      doorJams_.push_back(id);
    }
    if (scene_.movement != nullptr) scene_.movement->SetDoorsClosed(room, true);
    HideDoors(false, set->second);
    Game::Sounds::Get().PlayEffect(Game::SoundClips::kDoorClose, false, 0.5f);
    return;
  }
  _CurrentSabotage = id;
  if (record->LimitedTask()) {
    // Each client counts the use, whatever its role, so the number does not depend on who is an
    // imposter.
    if (auto it = _sabotagedTimes.find(id); it != _sabotagedTimes.end()) ++it->second;
  }
  if (LocalImposter()) {
    if (scene_.disableHudButton) scene_.disableHudButton();
    for (auto& [other, button] : _activeSabotageButtons) button->Disable();
  }
  StationWideStarted(id);
}

void SabotageManager::Attach(Game::MessageRouter& r) {
  r.On<Game::Endpoint::MatchRejoinState>(
      Game::Consumer::Sabotage, this,
      +[](SabotageManager& self, const UDPPackets::MatchRejoinState& state, const Game::Received&) {
        // A missing list is read as an empty one, which RestoreRunning takes to mean that nothing
        // of that kind is left.
        const auto list = [](const flatbuffers::Vector<std::int8_t>* ids) {
          std::vector<int> out;
          if (ids != nullptr) out.assign(ids->begin(), ids->end());
          return out;
        };
        // A time that is negative, infinite or not a number becomes 0, and RestoreRunning then
        // leaves the countdown at its full length.
        const float left = std::isfinite(state.SabotageSecondsLeft())
                               ? std::max(0.0f, state.SabotageSecondsLeft())
                               : 0.0f;
        self.RestoreRunning(state.RunningSabotage(), left, list(state.FixStationsLeft()),
                            list(state.DoorJams()));
        return true;
      });
}

void SabotageManager::RestoreRunning(int running, float secondsLeft,
                                     const std::vector<int>& fixesLeft,
                                     const std::vector<int>& doorJams) {
  // The loop works on a copy because FinishSabotage erases from doorJams_.
  const std::vector<int> jamsShown = doorJams_;
  for (int id : jamsShown) {
    if (std::find(doorJams.begin(), doorJams.end(), id) == doorJams.end()) FinishSabotage(id);
  }
  // Jams already shown are not started again, which spares their doors a second closing movement
  // and sound.
  for (int id : doorJams) {
    if (std::find(doorJams_.begin(), doorJams_.end(), id) == doorJams_.end()) Sabotage(id);
  }
  // The old sabotage must end before the new one starts. Sabotage would overwrite
  // _CurrentSabotage, and FinishSabotage would then drop the old id and leave its effects in
  // place.
  if (_CurrentSabotage != 0 && _CurrentSabotage != running) FinishSabotage(_CurrentSabotage);
  if (running != 0 && running != _CurrentSabotage && Record(running) != nullptr) {
    Sabotage(running);
    // The countdown shows the server's time left, not the sabotage's whole time.
    if (_CurrentSabotage == running && secondsLeft > 0 && countdown_.running()) {
      const std::string_view name = NameOf(*Record(running));
      // Rounded up because GameEnds cuts off fractions: 12.3 seconds left shows 13, and 0.4 still
      // shows 1 instead of stopping the countdown.
      GameEnds(std::ceil(secondsLeft), name == "Energy" ? kReactorMessage : kControlMessage);
    }
  }
  if (_CurrentSabotage == 0) return;
  // TaskComplete erases from fixStations_, so this too walks a copy. If Sabotage set up stations 4
  // and 5 and only 5 is still left, station 4 is completed here.
  const std::vector<int> stations = fixStations_;
  for (int taskId : stations) {
    if (std::find(fixesLeft.begin(), fixesLeft.end(), taskId) == fixesLeft.end()) {
      TaskComplete(taskId);
    }
  }
}

void SabotageManager::StationWideStarted(int id) {
  // Sabotage has already checked that the record exists, so it is used without a test.
  const auto* record = Record(id);
  const std::string_view name = NameOf(*record);
  // A record without tasks still gets its effect, but no line in the task list and no stations or
  // pointers.
  const bool fixes = record->NumberOfTasks() >= 1;
  if (name == "Electrical") {
    StartElectrical();
    if (fixes) SetLine(kLightsLine, kWhite);
  } else if (name == "Energy") {
    // The index is kept because StopAlarm needs it to end this one sound.
    _reactorSoundIndex =
        Game::Sounds::Get().PlayEffect(Game::SoundClips::kReactorAlarm, true, 0.5f);
    EnableReactor(static_cast<float>(record->TimeToComplete()));
    if (fixes) SetLine(kReactorLine, kRed);
  } else if (name == "Control") {
    StartControl(static_cast<float>(record->TimeToComplete()));
    // Control leaves here, so it gets no fix stations from this method, whatever its record lists.
    return;
  } else {
    // Any other name has no effect of its own; the sabotage still counts as running until
    // FinishSabotage.
    return;
  }
  if (fixes) EnableTasksForSabotage(*record);
}

void SabotageManager::FinishSabotage(int id) {
  const auto* record = Record(id);
  if (record == nullptr) {
    return Drop(static_cast<int>(Kind::SabotageFinish), "sabotage not on the map");
  }
  if (IsDoorJam(*record)) {
    const auto running = std::find(doorJams_.begin(), doorJams_.end(), id);
    // A second finish for the same jam is counted as dropped and does not move the doors again.
    if (running == doorJams_.end()) {
      return Drop(static_cast<int>(Kind::SabotageFinish), "door jam not running");
    }
    doorJams_.erase(running);
    const std::string_view room = RoomOfJam(NameOf(*record));
    if (scene_.movement != nullptr) scene_.movement->SetDoorsClosed(room, false);
    if (auto set = scene_.doorSets.find(room); set != scene_.doorSets.end()) {
      HideDoors(true, set->second);
    }
    return;
  }
  // A late finish for an earlier sabotage must not end the one now running.
  if (id != _CurrentSabotage) {
    return Drop(static_cast<int>(Kind::SabotageFinish), "sabotage not running");
  }
  StationWideEnded(id);
}

void SabotageManager::StationWideEnded(int id) {
  const auto* record = Record(id);
  // Cleared before the event goes out, so a listener that asks the manager finds no sabotage
  // running, and TaskCompleted sends no more repairs.
  _CurrentSabotage = 0;
  if (Game::EventManager* bus = Game::EventManager::i()) {
    bus->Dispatch(Game::EventNames::SabotageCompleted);
  }
  if (LocalImposter()) {
    // TimeToDisable is used here as the pause before the next sabotage, for the HUD button and the
    // map buttons alike.
    const auto seconds = static_cast<float>(record->TimeToDisable());
    if (scene_.hudButtonCooldown) scene_.hudButtonCooldown(seconds);
    for (auto& [other, button] : _activeSabotageButtons) {
      button->Disable();
      if (UsedUp(other, false)) continue;
      button->EnableAfterCooldown(true);
      button->ActivateCooldown(seconds);
    }
  }
  // What the sabotage started stops with it: its countdown and the effect still fading in.
  countdown_.Stop();
  const std::string_view name = NameOf(*record);
  if (name == "Electrical") {
    EndElectrical();
  } else if (name == "Energy") {
    StopAlarm();
    ResetReactor();
  } else if (name == "Control") {
    EndControl();
  }
  // The line is emptied under the same condition that set it, a record with at least one task.
  if (record->NumberOfTasks() > 0) SetLine("", kWhite);
  fixStations_.clear();
  if (scene_.taskManager != nullptr) scene_.taskManager->ClearSabotageTasks();
  // Pointers still switched on are cleared whatever they point to, so stations left unrepaired
  // lose their arrows too.
  for (hud::Pointer* p : scene_.pointers) {
    if (p != nullptr && p->IsEnable()) {
      p->ResetTask();
      p->gameObject()->SetActive(false);
    }
  }
}

void SabotageManager::DoorJamStarted(const Skarvel::Config::Sabotage& record) {
  // With TimeToComplete 10 and TimeToDisable 30, the pressed jam waits 40 seconds and the
  // station-wide buttons wait 10.
  const auto own = static_cast<float>(record.TimeToDisable() + record.TimeToComplete());
  const auto others = static_cast<float>(record.TimeToComplete());
  for (auto& [id, button] : _activeSabotageButtons) {
    const auto* r = Record(id);
    if (id == record.ID()) {
      button->Disable();
      button->EnableAfterCooldown(true);
      button->ActivateCooldown(own);
    } else if (IsDoorJam(*r)) {
      // Other jams stay as they are, so further rooms can be shut while this one is closed.
      continue;
    } else if (button->IsCooldownActive()) {
      // A running cooldown is only ever lengthened: 4 seconds left becomes 10, while 15 stays 15.
      // Restarting it also sets the full time, so the cover fills up again.
      if (button->CurrentCooldownTime < others) {
        button->EnableAfterCooldown(true);
        button->ActivateCooldown(others);
      }
    } else {
      button->Disable();
      if (UsedUp(id, true)) continue;
      button->EnableAfterCooldown(true);
      button->ActivateCooldown(others);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Fix stations

void SabotageManager::EnableTasksForSabotage(const Skarvel::Config::Sabotage& record) {
  if (record.Tasks() == nullptr) return;
  for (const int task : *record.Tasks()) {
    // A station that is already listed is not added twice, since TaskComplete erases one entry per
    // acknowledgement.
    if (!IsActiveSabotageTask(task)) fixStations_.push_back(task);
  }
  if (scene_.taskManager != nullptr) {
    scene_.taskManager->AssignSabotageTasks({record.Tasks()->begin(), record.Tasks()->end()});
  }
  // Tasks and pointers are paired by position. With 3 tasks and 2 pointers the third station can
  // still be repaired but has no arrow.
  for (std::size_t i = 0; i < record.Tasks()->size() && i < scene_.pointers.size(); ++i) {
    const int task = record.Tasks()->Get(static_cast<flatbuffers::uoffset_t>(i));
    engine::GameObject* station = scene_.stations != nullptr
                                      ? scene_.stations->Find("Tasks_" + std::to_string(task))
                                      : nullptr;
    hud::Pointer* pointer = scene_.pointers[i];
    if (station == nullptr || pointer == nullptr) continue;
    pointer->gameObject()->SetActive(true);
    pointer->SetTask(station->transform());
  }
}

void SabotageManager::TaskComplete(int taskID) {
  // The list decides what is still open, so a repeated acknowledgement for a station is dropped
  // without a second sound.
  const auto it = std::find(fixStations_.begin(), fixStations_.end(), taskID);
  if (it == fixStations_.end()) {
    return Drop(static_cast<int>(Kind::SabotageTaskEndAck), "station not under repair");
  }
  // Even when this was the last station the sabotage goes on; only FinishSabotage ends it.
  fixStations_.erase(it);
  // The task manager takes the same acknowledgement to close the fixer's minigame and the mark.
  if (scene_.taskManager != nullptr) scene_.taskManager->SabotageTaskCompleted(taskID);
  const std::string name = "Tasks_" + std::to_string(taskID);
  for (hud::Pointer* p : scene_.pointers) {
    if (p != nullptr && p->GetTask() != nullptr && p->GetTask()->gameObject()->name() == name) {
      p->ResetTask();
      p->gameObject()->SetActive(false);
    }
  }
  Game::Sounds::Get().PlayEffect(Game::SoundClips::kSabotageFixed, false, 0.5f);
}

void SabotageManager::TaskCompleted(int taskNumber) {
  // A repair solved on this client is only reported. The station stays open until TaskComplete is
  // called for it, and a solution that comes after the end is not sent.
  if (_CurrentSabotage == 0) return;
  net::PacketHelper::SendSabotageEndTask(static_cast<std::uint8_t>(_CurrentSabotage),
                                         static_cast<std::uint8_t>(taskNumber));
}

void SabotageManager::SetLine(const std::string& text, engine::Color color) {
  if (scene_.taskManager != nullptr) scene_.taskManager->SetSabotageText(text, color);
}

// ---------------------------------------------------------------------------------------------
// Map

// The map is scaled as the panel's contract says and also switched off while closed, so that
// nothing of it draws or takes clicks; its buttons' cooldowns are stepped by the manager.
void SabotageManager::ShowSabotageMap() {
  if (scene_.map == nullptr) return;
  scene_.map->transform()->SetLocalScale({1, 1, 1});
  scene_.map->SetActive(true);
}

void SabotageManager::HideSabotageMap() {
  if (scene_.map == nullptr) return;
  scene_.map->transform()->SetLocalScale({0, 0, 0});
  scene_.map->SetActive(false);
}

// Asks the object's own active flag, which ShowSabotageMap and HideSabotageMap set, so no separate
// state can drift from it.
bool SabotageManager::SabotageMapShown() const {
  return scene_.map != nullptr && scene_.map->ActiveSelf();
}

// ---------------------------------------------------------------------------------------------
// Effects

void SabotageManager::FetchLights() {
  // The flag is set even when there is no carrier, so the search runs once and lights added later
  // are not noticed.
  if (lightsFetched_) return;
  lightsFetched_ = true;
  if (scene_.lightCarrier != nullptr)
    _lights = scene_.lightCarrier->GetComponents<engine::Light2D>();
}

void SabotageManager::SetLightSprite(const char* path) {
  FetchLights();
  if (_lights.empty()) return;
  engine::Light2D* target = _lights[0];
  // The first light is used if its sprite name contains gfx_light, otherwise the second if there
  // is one. A name such as gfx_light2 contains that text too, so a light stays recognised after
  // the swap.
  const bool first =
      target->sprite && target->sprite->name().find("gfx_light") != std::string::npos;
  if (!first && _lights.size() > 1) target = _lights[1];
  target->sprite = engine::Resources::LoadSprite(path);
}

void SabotageManager::StartElectrical() {
  Game::Sounds::Get().PlayEffect(Game::SoundClips::kLightsOut, false, 0.5f);
  // Imposters and ghosts keep their sight, but the percentage line and the message still run for
  // them.
  const bool lightoff = LocalAliveAgent();
  // A fade back from an earlier outage would enlarge the light while the new one shrinks it.
  reset_.Stop();
  if (lightoff) SetLightSprite("Sprites/gfx_light2");
  // One hundred steps at least 0.01 seconds apart. There is no time limit, so countdown_ is not
  // started.
  _presentSabotage.Start(Steps::Kind::LightsOut, 100, 0.01f);
  _presentSabotage.lightoff = lightoff;
  if (scene_.gameEnds != nullptr) {
    scene_.gameEnds->SetText(kLightsMessage);
    scene_.gameEnds->gameObject()->SetActive(true);
  }
}

void SabotageManager::EndElectrical() {
  Game::Sounds::Get().PlayEffect(Game::SoundClips::kSabotageFixed, false, 0.5f);
  _presentSabotage.Stop();
  if (scene_.gameEnds != nullptr) {
    scene_.gameEnds->SetText("");
    scene_.gameEnds->gameObject()->SetActive(false);
  }
  // Only a living agent's light was changed, so only that is brought back; one who died meanwhile
  // was handled by ResetSaboatgeForGhost.
  if (LocalAliveAgent()) ResetElectrical();
}

void SabotageManager::ResetElectrical() {
  SetLightSprite("Sprites/gfx_light");
  reset_.Start(Steps::Kind::LightsBack, 100, 0.01f);
}

void SabotageManager::EnableReactor(float secs) {
  if (scene_.redEffect != nullptr) scene_.redEffect->gameObject()->SetActive(true);
  redEffect = true;
  // Starting from zero, the first colour is set after half a second.
  blinkWait_ = 0;
  blinkPhase_ = 0;
  GameEnds(secs, kReactorMessage);
}

// The alarm sound is left alone, so callers that want silence call StopAlarm as well.
void SabotageManager::ResetReactor() {
  if (scene_.redEffect != nullptr) scene_.redEffect->gameObject()->SetActive(false);
  redEffect = false;
  HideMessage();
}

void SabotageManager::StopAlarm() {
  // An index of 0 means that no alarm sounds, which makes repeated calls harmless.
  if (_reactorSoundIndex != 0) {
    Game::Sounds::Get().StopEffect(_reactorSoundIndex);
    _reactorSoundIndex = 0;
  }
}

void SabotageManager::StartControl(float secs) {
  // The picture turns grey for living agents only; the countdown below is shown to each player.
  if (LocalAliveAgent()) {
    reset_.Stop();
    _presentSabotage.Start(Steps::Kind::GreyIn, 100, 0.01f);
  }
  GameEnds(secs, kControlMessage);
}

void SabotageManager::EndControl() {
  if (LocalAliveAgent()) {
    // Stopped before the fade back begins, as both set the same material value and a late step
    // would also hide the names again.
    _presentSabotage.Stop();
    ResetControlRoom();
    SetIdentities(false);
  }
  HideMessage();
}

void SabotageManager::ResetControlRoom() {
  if (scene_.taskManager != nullptr) scene_.taskManager->SetGreyScale(0);
  reset_.Start(Steps::Kind::GreyOut, 100, 0.01f);
}

void SabotageManager::GameEnds(float time, const std::string& msg) {
  // Fractions are cut off, so 12.9 counts from 12. A result of 0 or less ends a count that was
  // still running.
  const int t = static_cast<int>(time);
  if (scene_.gameEnds != nullptr) {
    scene_.gameEnds->SetText(msg);
    scene_.gameEnds->gameObject()->SetActive(true);
  }
  if (scene_.gameEndsTime != nullptr) {
    scene_.gameEndsTime->SetText(std::to_string(t));
    scene_.gameEndsTime->gameObject()->SetActive(true);
  }
  if (t > 0) {
    // One step a second; the full number is already on the label before the first step.
    countdown_.Start(Steps::Kind::Countdown, t, 1.0f);
  } else {
    countdown_.Stop();
  }
}

// Only the labels go; countdown_ runs on unless the caller stops it.
void SabotageManager::HideMessage() {
  if (scene_.gameEnds != nullptr) scene_.gameEnds->gameObject()->SetActive(false);
  if (scene_.gameEndsTime != nullptr) scene_.gameEndsTime->gameObject()->SetActive(false);
}

void SabotageManager::SetGrey(float amount) {
  for (const auto& material : {scene_.fogOfWar, scene_.taskMaterial, scene_.sprites}) {
    if (material) material->SetFloat("_EffectAmount", amount);
  }
}

void SabotageManager::SetIdentities(bool hidden) {
  const Game::GameplayManager* match = Game::GameplayManager::i();
  const Game::World* world = Game::World::i();
  if (match == nullptr || world == nullptr) return;
  for (const Game::GamePlayer& entry : match->GetPlayers()) {
    Game::PlayerController* figure = world->GetPlayerController(entry.Number);
    if (figure == nullptr) continue;
    // Hiding gives each figure an empty name and colour index 1. Showing takes both from the
    // match's player list again, so nothing has to be saved beforehand. Players without a figure
    // are skipped.
    if (hidden) {
      figure->SetClearanceData("", 1);
    } else {
      figure->SetClearanceData(entry.Name, entry.ColorIndex);
    }
  }
}

void SabotageManager::HideDoors(bool hide, engine::GameObject* set) {
  if (set == nullptr) return;
  // Each call makes a new number for the set. If opening got 1 and a new jam got 2 before the
  // movement ended, the end of the opening finds 2 and leaves the doors in place.
  const int generation = ++doorGeneration_[set];
  // The set must be active before its doors move; when opening, it is switched off only after the
  // movement.
  if (!hide) set->SetActive(true);
  engine::Transform* doors = set->transform();
  for (std::size_t i = 0; i < doors->childCount(); ++i) {
    engine::Transform* door = doors->GetChild(i);
    // The moving part is the second child, so a door with fewer than two is left out.
    if (door->childCount() < 2) continue;
    engine::Transform* part = door->GetChild(1);
    // An earlier movement still under way would pull the same scale the other way.
    engine::Tweens::KillAll(part->gameObject());
    if (!hide) {
      const engine::Vector3 s = part->localScale();
      // Closing starts from a height scale of 1 and runs to 0 in half a second; opening runs from
      // the present scale to 2.
      part->SetLocalScale({s.x, 1, s.z});
    }
    std::function<void()> done;
    if (hide) {
      done = [this, set, generation, alive = engine::Handle<engine::GameObject>(set)] {
        // A jam that shut the set again meanwhile keeps it.
        if (alive && doorGeneration_[set] == generation) set->SetActive(false);
      };
    }
    engine::Tweens::Play(part->gameObject(),
                         engine::TweenSteps::ScaleAxis(part, 1, hide ? 2.0f : 0.0f, 0.5f),
                         std::move(done));
  }
  // With no presentation the set is switched off at once instead of waiting for the movement to
  // end.
  if (hide && engine::Presentation::Current() == nullptr) set->SetActive(false);
}

void SabotageManager::DisableColliderNLightCollider(engine::GameObject* set) {
  if (set == nullptr) return;
  engine::Transform* doors = set->transform();
  for (std::size_t i = 0; i < doors->childCount(); ++i) {
    engine::Transform* door = doors->GetChild(i);
    for (auto* c : door->gameObject()->GetComponents<engine::Collider2D>()) c->SetEnabled(false);
    // The first child carries the shadow; the door objects themselves stay active and visible.
    if (door->childCount() > 0) {
      if (auto* caster = door->GetChild(0)->gameObject()->GetComponent<engine::ShadowCaster2D>()) {
        caster->castsShadows = false;
      }
    }
  }
}

void SabotageManager::RemoveLightColliders() {
  for (std::string_view room : kGhostDoorOrder) {
    if (auto set = scene_.doorSets.find(room); set != scene_.doorSets.end()) {
      DisableColliderNLightCollider(set->second);
    }
  }
}

void SabotageManager::ResetSaboatgeForGhost() {
  // A player who has just died loses the effects while the sabotage runs on. It has to happen
  // here, because EndElectrical and EndControl restore the picture only for living agents.
  if (_CurrentSabotage <= 0 || LocalImposter()) return;
  // The fade towards darkness or grey must end first, or it would work against the one started
  // below.
  _presentSabotage.Stop();
  const auto* record = Record(_CurrentSabotage);
  const std::string_view name = record != nullptr ? NameOf(*record) : std::string_view{};
  if (name == "Electrical") {
    ResetElectrical();
  } else if (name == "Energy") {
    ResetReactor();  // the alarm keeps sounding
  } else if (name == "Control") {
    ResetControlRoom();
    SetIdentities(false);
    HideMessage();
  }
}

// ---------------------------------------------------------------------------------------------
// Frames

void SabotageManager::RunStep(Steps& s) {
  // Steps count from 1 to s.last, so the final step gives the full effect.
  const int i = ++s.step;
  switch (s.kind) {
    case Steps::Kind::LightsOut:
      if (s.lightoff) {
        FetchLights();
        // The size is computed from the step, not from its last value, so errors do not add up.
        // After 100 steps it is 8.5 below normal.
        for (engine::Light2D* l : _lights) l->size = kNormalVision - 0.085f * static_cast<float>(i);
      }
      // The line changes on every fifth step only. Step 40 shows 60% in colour 1, and step 100
      // reaches colour 3, so the colour table needs at least four entries.
      if (i % 5 == 0) {
        SetLine("Fix Lights(" + std::to_string(100 - i) + "%)",
                Game::Constants::SabotageFixColorColors[static_cast<std::size_t>(i / 33)]);
      }
      if (i >= s.last) {
        // Replaces the 0% text that the same step has just set.
        SetLine("Fix Lights", kRed);
        s.Stop();
      }
      break;
    case Steps::Kind::LightsBack:
      FetchLights();
      // From where a stopped shrink left the light, never smaller than it is.
      for (engine::Light2D* l : _lights) {
        l->size = std::max(l->size, kSabotagedVision + 0.085f * static_cast<float>(i));
        l->size = std::min(l->size, kNormalVision);
      }
      if (i >= s.last) s.Stop();
      break;
    case Steps::Kind::GreyIn:
      SetGrey(static_cast<float>(i) * 0.01f);
      if (i >= s.last) {
        // Names vanish only when the picture is fully grey, so a sabotage that ends during the
        // fade never hides them.
        SetIdentities(true);
        if (scene_.taskManager != nullptr) scene_.taskManager->SetGreyScale(1);
        s.Stop();
      }
      break;
    case Steps::Kind::GreyOut:
      SetGrey(std::max(0.0f, 1.0f - static_cast<float>(i) * 0.01f));
      if (i >= s.last) s.Stop();
      break;
    case Steps::Kind::Countdown:
      if (scene_.gameEndsTime != nullptr) {
        // From 30, the first step shows 30 again, the second 29 and the last 1; the label never
        // reaches 0.
        scene_.gameEndsTime->SetText(std::to_string(std::max(s.last - (i - 1), 1)));
      }
      if (i >= s.last) s.Stop();
      break;
    case Steps::Kind::None:
      break;
  }
}

void SabotageManager::Update(float deltaTime) {
  for (auto& [id, button] : _activeSabotageButtons) button->Step(deltaTime);
  for (Steps* s : {&_presentSabotage, &reset_, &countdown_}) {
    if (!s->running()) continue;
    s->waited += deltaTime;
    // The small allowance keeps float rounding from costing a frame. At most one step runs per
    // frame, so at 60 frames a second a 100-step fade takes about 1.7 seconds. A countdown that
    // waited 1.02 seconds carries 0.02 over.
    if (s->waited + 1e-6f < s->interval) continue;
    // A fade's next wait starts after its step; the countdown keeps to whole seconds.
    s->waited =
        s->kind == Steps::Kind::Countdown ? std::min(s->waited - s->interval, s->interval) : 0.0f;
    RunStep(*s);
  }
  // The colour changes every half second until ResetReactor clears the flag, and the phase flips
  // between 0 and 1.
  if (redEffect && scene_.redEffect != nullptr) {
    blinkWait_ += deltaTime;
    if (blinkWait_ >= 0.5f) {
      blinkWait_ = 0;
      scene_.redEffect->color = blinkPhase_ == 0 ? Game::Constants::SabotageRedBLinkColor1
                                                 : Game::Constants::SabotageRedBLinkColor2;
      blinkPhase_ ^= 1;
    }
  }
}

}  // namespace sabotage
