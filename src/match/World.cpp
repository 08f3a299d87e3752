/*
 * Runs the match scene around the player figures: it seats the roster on them, steps them, and
 * turns server broadcasts and match events into figure state, bodies, sounds and UI. Local actions
 * such as a kill or a vent move go out as requests through WorldServices, and the scene changes
 * when the answering event arrives. Awake subscribes to the event bus, Start numbers the figures
 * that the handlers look up, FixedUpdate moves them, and AdvanceFrame times the kill presentation
 * and the end splash. A set of input-block reasons, shared by the handlers, decides whether the
 * local player has control.
 */
#include "match/World.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/gfx/SpriteRenderer.h"
#include "engine/physics/Physics2D.h"
#include "match/BannerUI.h"
#include "match/Constants.h"
#include "match/EventManager.h"
#include "match/EventNames.h"
#include "match/GameEvents.h"
#include "match/GameStartEndUI.h"
#include "match/GameplayManager.h"
#include "match/SnapshotManager.h"
#include "match/SoundClips.h"
#include "match/Sounds.h"
#include "match/VentSystem.h"
#include "match/WorldServices.h"
#include "schema/UDPPackets_generated.h"
#include "sim/MovementWorld.h"

namespace Game {

namespace {

WorldServices& NoServices() {
  static WorldServices none;
  return none;
}

struct Subscription {
  std::string_view name;
  void (World::*handler)(const EventData*);
};

// Awake registers each row with this World as the owner, and OnDestroy drops them all by that
// owner. A handler added here therefore needs no removal code of its own.
constexpr Subscription kSubscriptions[] = {
    {EventNames::GameStarted, &World::OnGameStart},
    {EventNames::GameEnded, &World::OnGameEnd},
    {EventNames::PlayerJoined, &World::OnPlayerJoin},
    {EventNames::PlayerDisconnected, &World::OnPlayerDisconnect},
    {EventNames::PlayerKilled, &World::OnPlayerKilled},
    {EventNames::PlayerEjected, &World::OnPlayerEjected},
    {EventNames::VentEntered, &World::OnEnterVentAck},
    {EventNames::VentNavigated, &World::OnNavigateToVentAck},
    {EventNames::VentExited, &World::OnExitVentAck},
    {EventNames::PlayerCustomized, &World::OnPlayerCustomize},
    {EventNames::StartEndScreenClosed, &World::OnGameStartEndUIClosed},
    {EventNames::MeetingUiHidden, &World::OnChatUIClosed},
};

}  // namespace

World::World() = default;
World::~World() = default;

void World::SetSceneRefs(SceneRefs refs) { refs_ = std::move(refs); }

void World::Awake() {
  s_Instance = this;
  SnapshotManager::Make()->SetWorld(this);
  if (EventManager* bus = EventManager::i()) {
    for (const Subscription& s : kSubscriptions) bus->Listen(s.name, this, s.handler);
  }
  GameEvents::LogAnalyticsEvent("enter_lobby");
}

// Meeting calls and body reports open the meeting; the sabotage broadcasts go on to the sabotage
// manager. Numbers outside the room's range are dropped and counted.
void World::RegisterMessages(MessageRouter& r) {
  namespace U = UDPPackets;
  // The numbers are checked before the handler runs because the meeting UI receives them as they
  // are. With no match there is nothing to check against and no counter to raise, so the message
  // is just refused by returning false.
  r.On<Endpoint::EmergencyMeeting>(
      Consumer::Meetings, this,
      +[](World& world, const U::EmergencyMeetingInfo& info, const Received&) {
        GameplayManager* match = GameplayManager::i();
        if (match == nullptr || !match->IsPlayerNumber(info.PlayerNumber())) {
          if (match != nullptr) match->CountDrop(Endpoint::EmergencyMeeting, "caller out of range");
          return false;
        }
        world.OnEmergencyMeetingBroadcast(info);
        return true;
      });
  r.On<Endpoint::ReportBody>(
      Consumer::Meetings, this, +[](World& world, const U::ReportBodyInfo& info, const Received&) {
        GameplayManager* match = GameplayManager::i();
        if (match == nullptr || !match->IsPlayerNumber(info.PlayerNumber()) ||
            !match->IsPlayerNumber(info.KilledPlayer())) {
          if (match != nullptr) match->CountDrop(Endpoint::ReportBody, "player out of range");
          return false;
        }
        world.OnReportBodyBroadcast(info);
        return true;
      });
  // No range check is needed at this point: RestoreFromServer looks up each number itself and
  // skips those without a figure.
  r.On<Endpoint::MatchRejoinState>(
      Consumer::World, this, +[](World& world, const U::MatchRejoinState& state, const Received&) {
        world.RestoreFromServer(state);
        return true;
      });
  r.On<Endpoint::Sabotage>(
      Consumer::Sabotage, this, +[](World& world, const U::Sabotage& m, const Received&) {
        world.OnSabotageBroadcast(m);
        return true;
      });
  r.On<Endpoint::SabotageFinish>(
      Consumer::Sabotage, this, +[](World& world, const U::SabotageFinish& m, const Received&) {
        world.OnSabotageFinishBroadcast(m);
        return true;
      });
  r.On<Endpoint::SabotageTaskEndAck>(
      Consumer::Sabotage, this, +[](World& world, const U::SabotageTaskEndAck& m, const Received&) {
        world.OnSabotageTaskEndBroadcast(m);
        return true;
      });
}

// Builds the figure table from the scene hierarchy and then seats the roster on it. Child 0 is the
// parent of the bodies, so figures start at child 1 and a figure's child index is also its player
// number.
void World::Start() {
  if (refs_.startEndUI != nullptr) refs_.startEndUI->gameObject()->SetActive(false);

  _players.clear();
  engine::Transform* own = transform();
  for (std::size_t index = 1; index < own->childCount(); ++index) {
    engine::GameObject* child = own->GetChild(index)->gameObject();
    auto* figure = child->GetComponent<PlayerController>();
    // The first child without a PlayerController ends the figures, which keeps numbers and table
    // slots in step: with figures at children 1 to 10 and something else at 11, there are ten
    // slots, and a figure at child 12 would not be taken.
    if (figure == nullptr) break;
    figure->Number = static_cast<int>(index);
    child->SetActive(false);
    _players.push_back(figure);
  }
  _otherPlayers.clear();
  _otherPlayers.reserve(_players.size());
  // Must be as long as _players, because AddPresent and OnPlayerDisconnect index it after checking
  // only that the figure exists.
  present_.assign(_players.size(), false);
  _numPlayers = 0;
  inputBlocks_.Clear();
  pendingLocalState_.reset();

  // Any roster is taken as it comes: the local player may be missing from it (and join later),
  // and its place in the roster says nothing about the others.
  if (const GameplayManager* match = GameplayManager::i()) {
    for (const GamePlayer& entry : match->GetPlayers()) {
      PlayerController* figure = GetPlayerController(entry.Number);
      if (figure == nullptr || IsPresent(entry.Number)) continue;  // more players than figures
      AddPresent(*figure, entry);
    }
  }
  m_DeadBodies.clear();
  deadBodyColors_.clear();
  WorldServices& services = refs_.services != nullptr ? *refs_.services : NoServices();
  services.CloseRouterConnection();
  services.PlayAmbience();
  if (refs_.emergencyButton != nullptr) refs_.emergencyButton->SetActive(false);
}

// Seats one roster entry on its figure. The caller must already have matched the figure to
// entry.Number and found it not present; a second call for the same number would raise _numPlayers
// again and list the number twice in _otherPlayers, stepping that figure twice per physics step.
// Entry 3 marks present_[2].
void World::AddPresent(PlayerController& figure, const GamePlayer& entry) {
  figure.SetData(entry.Name, entry.ColorIndex);
  figure.Activated = true;
  present_[static_cast<std::size_t>(entry.Number - 1)] = true;
  figure.gameObject()->SetActive(true);
  ++_numPlayers;
  if (entry.IsCurrent) {
    ActivatePlayer(entry.Number);
  } else {
    _otherPlayers.push_back(entry.Number);
  }
}

// Makes a figure the local player: the light and the sensor become its children so they follow it,
// and it receives the joystick, speed, movement rule and sender it needs to act on input.
void World::ActivatePlayer(int playerNumber) {
  PlayerController* figure = GetPlayerController(playerNumber);
  if (figure == nullptr) return;
  for (engine::GameObject* follower : {refs_.characterLight, refs_.characterSensor}) {
    if (follower == nullptr) continue;
    // Read before reparenting, since SetParent may change the local position. The light gets its
    // former local depth back, while the sensor is put at depth 0 on the figure.
    const float z = follower->transform()->localPosition().z;
    follower->transform()->SetParent(figure->transform(), true);
    follower->transform()->SetLocalPosition(
        {0.0f, 0.0f, follower == refs_.characterLight ? z : 0.0f});
    follower->SetActive(true);
  }
  CurrentPlayer_ = figure;
  const GameplayManager* match = GameplayManager::i();
  const float speed = match != nullptr ? match->GetGameDetails().MovementSpeed : 0.0f;
  figure->SetIsCurrentPlayer(true, refs_.joystick, speed, refs_.movement, refs_.sender);
  // Blocks may have been set while there was no local figure; BlockLocalInput only records them
  // then, so they take effect here.
  if (inputBlocks_.Any()) figure->DisableInput();
}

// Player numbers are 1-based and table slots 0-based: with ten figures, 1 to 10 map to slots 0 to
// 9, while 0, negatives and 11 give null. Handlers rely on that null to discard bad numbers. A
// non-null result does not mean the player is in the match; IsPresent tells that.
PlayerController* World::GetPlayerController(int number) const {
  if (number < 1 || number > static_cast<int>(_players.size())) return nullptr;
  return _players[static_cast<std::size_t>(number - 1)];
}

// Counts the handles that still hold an object, so an entry left in m_DeadBodies after its body
// has gone is not counted.
std::size_t World::DeadBodyCount() const {
  return static_cast<std::size_t>(std::count_if(m_DeadBodies.begin(), m_DeadBodies.end(),
                                                [](const auto& body) { return bool(body); }));
}

// Out-of-range numbers are simply not present, so this may be asked before the number has been
// validated.
bool World::IsPresent(int number) const {
  return number >= 1 && number <= static_cast<int>(present_.size()) &&
         present_[static_cast<std::size_t>(number - 1)];
}

bool World::IsLocal(int number) const {
  return CurrentPlayer_ != nullptr && CurrentPlayer_->Number == number;
}

void World::FixedUpdate() {
  for (int number : _otherPlayers) {
    if (PlayerController* figure = GetPlayerController(number)) figure->PerformUpdate();
  }
  // The server's confirmation is applied before this step's input is read and sent, and at most
  // once per step however many packets came in. The sequence number advances only on steps that
  // have a local figure.
  if (CurrentPlayer_ != nullptr) {
    if (pendingLocalState_) CurrentPlayer_->OnReceiveState(*pendingLocalState_);
    CurrentPlayer_->ReadAndSendInputState(stepSequence_++);
  }
  // Cleared even without a local figure, so a confirmation can't wait and be applied in a later
  // step.
  pendingLocalState_.reset();
  // Figures move by the shared movement rule, not by the physics world, so the scene's physics
  // (the sensor's and the stations' triggers) advances here, exactly once per physics step.
  engine::Physics2D::Simulate(engine::Time::fixedDeltaTime());
}

void World::AdvanceFrame(float deltaTime) {
  // Counts down in frame time: with 0.04 s left and frames of 0.016 s it goes to 0.024, 0.008 and
  // then below zero, ending on the third frame. It runs ahead of the splash test below, so a
  // splash held back by the kill can appear in the same frame.
  if (killPresentationLeft_ > 0.0f) {
    killPresentationLeft_ -= deltaTime;
    if (killPresentationLeft_ <= 0.0f) SetWaitKillAnimeFalse();
  }
  // OnGameEnd only raises the pending flag; the splash waits here until no kill presentation is
  // running. The flag is dropped first, so the splash and its sound come once per game end.
  if (endScreenPending_ && !m_WaitTillKillAnime) {
    endScreenPending_ = false;
    BlockLocalInput(InputBlock::EndScreen, true);
    if (refs_.startEndUI != nullptr) refs_.startEndUI->Show();
    // OnGameEnd left the winning side in UISubView. Victory plays when both flags agree: a crew
    // member after a crew win compares false with false, a hidden player after a hidden win true
    // with true. Without a local figure the listener counts as crew.
    const bool hiddenSideWon = GameStartEndUI::UISubView == GameStartEndUI::SubView::Imposter;
    const bool localHidden = CurrentPlayer_ != nullptr && CurrentPlayer_->IsImposter();
    Sounds::Get().PlayEffect(hiddenSideWon == localHidden ? SoundClips::kVictory
                                                          : SoundClips::kDefeat);
  }
}

void World::OnDestroy() {
  // Reset only if the instance is still this one, so a World that has taken over in the meantime
  // keeps its place. The scene link below is guarded the same way.
  if (s_Instance.Get() == this) s_Instance.Reset();
  WorldServices& services = refs_.services != nullptr ? *refs_.services : NoServices();
  services.DisconnectGameServer();
  GameEvents::LogAnalyticsEvent("client_disconnect");
  SnapshotManager::Destroy();
  services.ReleaseAudioSources();
  // The bus and the router both hold handlers bound to this object; they have to go before it
  // does, or a later event would call into a destroyed World.
  if (EventManager* bus = EventManager::i()) bus->RemoveAllListeners(this);
  if (GameplayManager* match = GameplayManager::i()) {
    match->Messages().Remove(this);
    if (match->GetSceneLink() == this) match->SetSceneLink(nullptr);
  }
}

// Handles one server snapshot. Other players get a new interpolation target stamped with the
// packet's sequence; the local player's entry is only stored, for FixedUpdate to reconcile.
// Entries without a figure are skipped one by one, so a bad entry doesn't cost the rest of the
// packet.
void World::OnWorldState(std::uint16_t sequenceID, const UDPPackets::WorldState& state) {
  const auto* players = state.PlayerStates();
  if (players == nullptr) return;
  // Read once, so all figures in this snapshot start their interpolation from the same moment.
  const float now = engine::Time::time();
  for (const UDPPackets::PlayerState* p : *players) {
    if (p == nullptr || p->PlayerIndex() == 0) continue;
    PlayerController* figure = GetPlayerController(p->PlayerIndex());
    if (figure == nullptr) continue;
    if (figure == CurrentPlayer_) {
      // Reconciling against each entry would replay the unconfirmed inputs once per entry; the
      // newest confirmation (the later entry on a tie) supersedes every other anyway.
      if (!pendingLocalState_ || p->PredictionID() >= pendingLocalState_->PredictionID) {
        // Example: confirmations 7, 9 and 8 arriving between two steps leave 9 stored, since 8
        // fails the comparison.
        pendingLocalState_ = PlayerController::ServerState{p->PredictionID(), p->X(), p->Y()};
      }
      continue;
    }
    // The flag comes with each snapshot, so the notice is tied to a change in it; otherwise it
    // would reappear with every packet.
    if (p->Away() != figure->Away()) {
      figure->SetAway(p->Away());
      Services().ShowNotice(figure->GetName() + (p->Away() ? " lost the connection" : " is back"),
                            4.0f);
    }
    const auto x = static_cast<float>(p->X());
    const auto y = static_cast<float>(p->Y());
    // Tested after the connection flag, so an entry with an unusable position still updates Away,
    // while NaN or infinity never reaches the interpolation.
    if (!std::isfinite(x) || !std::isfinite(y)) continue;
    figure->SetSnapshotA({p->PlayerIndex(), {x, y}}, sequenceID);
    figure->StartLerping(now);
  }
}

WorldServices& World::Services() const {
  return refs_.services != nullptr ? *refs_.services : NoServices();
}

// Only asks the server. The primary actions go off at once so the request can't be repeated while
// it is pending; OnPlayerKilled turns them on again when the local player is the killer.
void World::KillPlayer(std::uint8_t playerNumber) {
  Services().DisablePrimaryActions();
  Services().SendKillPlayer(playerNumber);
}

void World::ReportDeadBody(std::uint8_t playerNumber) {
  // The bodies stay until the server opens the meeting: a refused report leaves them in place.
  Services().SendReportBody(playerNumber);
}

// The primary actions switched off here stay off for the whole stay in the vents: OnEnterVentAck
// and OnNavigateToVentAck don't restore them, OnExitVentAck does.
void World::EnterVent(std::uint8_t ventNumber) {
  Services().DisablePrimaryActions();
  Services().SendEnterVent(ventNumber);
}

void World::ExitVent(std::uint8_t ventNumber) {
  // Checked before the actions are disabled, so a stray call outside a vent changes nothing and
  // sends nothing.
  if (CurrentPlayer_ == nullptr || !CurrentPlayer_->IsVenting()) return;
  Services().DisablePrimaryActions();
  Services().SendExitVent(ventNumber);
}

void World::NavigateToVent(int number) {
  // Vents run from 1 to 16; the check also guarantees that the narrowing to one byte below loses
  // nothing.
  if (number < 1 || number > VentSystem::kVentCount) return;
  Services().DisablePrimaryActions();
  Services().SendNavigateToVent(static_cast<std::uint8_t>(number));
}

// The colour table is keyed by object address, so it is emptied together with the list; a leftover
// key could otherwise match a new body created at the same address.
void World::RemoveAllDeadbodies() {
  for (auto& body : m_DeadBodies) {
    if (body) engine::Object::Destroy(body.Get());
  }
  m_DeadBodies.clear();
  deadBodyColors_.clear();
}

void World::ResetWorld() {
  for (PlayerController* figure : _players) figure->Reset(false);
  // An ejected Skarvel is a ghost: its controls are a ghost's, without the kill button.
  Services().ShowGameplayUI(CurrentPlayer_ != nullptr && CurrentPlayer_->IsImposter() &&
                            CurrentPlayer_->IsAlive());
}

void World::EnableCameraLights(bool enable) {
  for (engine::GameObject* blink : refs_.cameraBlinks) {
    if (blink != nullptr) blink->SetActive(enable);
  }
}

// Without a local figure the answer is false, so false doesn't prove that there is a living local
// player.
bool World::IsLocalPlayerDead() const {
  return CurrentPlayer_ != nullptr && !CurrentPlayer_->IsAlive();
}

// Adds or releases one reason for holding the local player's input; control returns when the last
// reason is released. If Meeting and VentGlide are both held, closing the meeting leaves the
// player blocked until the vent exit is confirmed. Without a local figure the reason is still
// recorded, and ActivatePlayer applies it.
void World::BlockLocalInput(InputBlock reason, bool held) {
  inputBlocks_.Set(reason, held);
  if (CurrentPlayer_ == nullptr) return;
  if (inputBlocks_.Any()) {
    if (!CurrentPlayer_->InputDisabled()) CurrentPlayer_->DisableInput();
  } else {
    CurrentPlayer_->EnableInput();
  }
}

// Opens the meeting view after clearing the floor and holding the local input. The hold and
// UIBusyFlag last until OnChatUIClosed, so both meeting handlers depend on the MeetingUiHidden
// event.
void World::OnEmergencyMeetingBroadcast(const UDPPackets::EmergencyMeetingInfo& info) {
  RemoveAllDeadbodies();
  UIBusyFlag = true;
  BlockLocalInput(InputBlock::Meeting, true);
  Sounds::Get().PlayEffect(SoundClips::kEmergencyAlarm);
  const int caller = info.PlayerNumber();
  // Picks the other player passed to the meeting view. Normally that is the local player, but if
  // the local player is the caller it is the first roster entry that is alive and hasn't left.
  // With caller 3 local, 1 dead, 2 gone and 4 alive, the result is 4; with nobody suitable it
  // stays 0.
  int second = CurrentPlayer_ != nullptr ? CurrentPlayer_->Number : 0;
  if (IsLocal(caller)) {
    second = 0;
    if (const GameplayManager* match = GameplayManager::i()) {
      for (const GamePlayer& entry : match->GetPlayers()) {
        const PlayerController* figure = GetPlayerController(entry.Number);
        if (figure != nullptr && figure->IsAlive() && !entry.Left && entry.Number != caller) {
          second = entry.Number;
          break;
        }
      }
    }
  }
  Services().ShowChatUI(false, static_cast<std::uint8_t>(second), info.PlayerNumber(),
                        info.TimeToVote());
}

void World::OnReportBodyBroadcast(const UDPPackets::ReportBodyInfo& info) {
  RemoveAllDeadbodies();
  UIBusyFlag = true;
  BlockLocalInput(InputBlock::Meeting, true);
  Sounds::Get().PlayEffect(SoundClips::kReportAlarm);
  Services().ShowChatUI(true, info.PlayerNumber(), info.KilledPlayer(), info.TimeToVote());
}

void World::OnSabotageBroadcast(const UDPPackets::Sabotage& message) {
  Services().Sabotage(message.SabotageId());
}

void World::OnSabotageFinishBroadcast(const UDPPackets::SabotageFinish& message) {
  Services().FinishSabotage(message.SabotageId());
}

void World::OnSabotageTaskEndBroadcast(const UDPPackets::SabotageTaskEndAck& message) {
  Services().SabotageTaskComplete(message.TaskId());
}

void World::OnChatUIClosed(const EventData*) {
  UIBusyFlag = false;
  const GameplayManager* match = GameplayManager::i();
  // A match that finished during the meeting goes on to its end screen instead of back to play.
  // GameEnded is dispatched now, which brings OnGameEnd in through the subscription table, and the
  // early return leaves the Meeting block held and the kill cooldown untouched.
  if (match != nullptr && match->GetState() == GameplayManager::State::Finished) {
    if (EventManager* bus = EventManager::i()) {
      bus->Dispatch(EventNames::GameEnded, match->GetGameEndData());
    }
    return;
  }
  BlockLocalInput(InputBlock::Meeting, false);
  // A ghost never kills: an ejected Skarvel gets no kill button back.
  if (CurrentPlayer_ != nullptr && CurrentPlayer_->IsAlive()) Services().ActivateKillCooldown(true);
  if (match != nullptr) {
    Services().SetEmergencyTimer(match->GetGameDetails().NextEmergencyMeetingActionCooldown);
  }
}

// Assigns the roles, resets the figures, opens the lobby and shows the reveal. Input stays blocked
// under Reveal until the screen reports that it has closed.
void World::OnGameStart(const EventData* data) {
  const auto* start = EventCast<EventGameStartData>(data);
  if (start == nullptr) return;
  GameStartEndUI::UIMainView = GameStartEndUI::MainView::GameStart;
  // Here the sub-view means the local player's own side: crew unless the local number is in the
  // list. With hidden players 2 and 5, a client playing 5 sees the hidden reveal and a client
  // playing 3 the crew one. In OnGameEnd the same variable holds the winning side.
  GameStartEndUI::UISubView = GameStartEndUI::SubView::Crew;
  for (std::uint8_t number : start->Imposters) {
    PlayerController* figure = GetPlayerController(number);
    if (figure == nullptr) continue;
    if (IsLocal(number)) GameStartEndUI::UISubView = GameStartEndUI::SubView::Imposter;
    figure->SetAsImposter();
  }
  for (PlayerController* figure : _players) figure->Reset(false);
  BlockLocalInput(InputBlock::Reveal, true);
  if (refs_.lobbyBlockers != nullptr) refs_.lobbyBlockers->SetActive(false);
  // The shared movement rule must open the lobby exactly when the server's does.
  if (refs_.movement != nullptr) refs_.movement->SetLobbyBlockers(false);
  if (refs_.startEndUI != nullptr) refs_.startEndUI->Show();
  Sounds::Get().PlayEffect(SoundClips::kRoleReveal);
  Services().CloseCustomizationPopup();
  if (refs_.emergencyButton != nullptr) refs_.emergencyButton->SetActive(true);
  GameEvents::LogAnalyticsEvent("game_start", "players", _numPlayers);
}

// The same screen serves the reveal and the end splash, so both reasons are released; releasing
// the one that isn't held changes nothing.
void World::OnGameStartEndUIClosed(const EventData*) {
  BlockLocalInput(InputBlock::Reveal, false);
  BlockLocalInput(InputBlock::EndScreen, false);
}

// Records the result and marks the hidden players, but doesn't show the splash itself: a final
// kill may still be playing, and AdvanceFrame waits for it.
void World::OnGameEnd(const EventData* data) {
  const auto* end = EventCast<EventGameEndData>(data);
  if (end == nullptr) return;
  Services().DisconnectGameServer();
  GameEvents::LogAnalyticsEvent("client_disconnect");
  GameStartEndUI::UIMainView = GameStartEndUI::MainView::GameEnd;
  GameStartEndUI::UISubView = GameStartEndUI::SubView::Crew;
  for (std::uint8_t number : end->Imposters) {
    if (PlayerController* figure = GetPlayerController(number)) figure->SetAsImposter();
  }
  // The server's winner group 2 is the side of the hidden players.
  if (end->WinnerGroup == 2) GameStartEndUI::UISubView = GameStartEndUI::SubView::Imposter;
  endScreenPending_ = true;
}

void World::OnPlayerJoin(const EventData* data) {
  const auto* joined = EventCast<EventDataInt>(data);
  if (joined == nullptr) return;
  PlayerController* figure = GetPlayerController(joined->value);
  const GameplayManager* match = GameplayManager::i();
  // The roster must already contain the newcomer when this event arrives, because the name and
  // colour are taken from there.
  const GamePlayer* entry = match != nullptr ? match->GetPlayer(joined->value) : nullptr;
  // A figure already present (a repeated join) keeps its place instead of a second slot.
  if (figure == nullptr || entry == nullptr || IsPresent(joined->value)) return;
  // The figure is reused by whoever holds the number, so it must not start with a previous
  // holder's death.
  figure->SetDead(false);
  AddPresent(*figure, *entry);
}

// Takes a leaver out of the scene without shrinking _players, so the other players keep their
// numbers and slots. The presence test makes a repeated leave harmless to _numPlayers, and a leave
// naming the local player is ignored.
void World::OnPlayerDisconnect(const EventData* data) {
  const auto* left = EventCast<EventDataInt>(data);
  if (left == nullptr) return;
  PlayerController* figure = GetPlayerController(left->value);
  if (figure == nullptr || !IsPresent(left->value) || IsLocal(left->value)) return;
  present_[static_cast<std::size_t>(left->value - 1)] = false;
  --_numPlayers;
  figure->Activated = false;
  // Without this, MakeAllGhostsVisible would bring a leaver who had died back into view as a
  // ghost.
  figure->SetDead(false);
  figure->gameObject()->SetActive(false);
  Services().ShowNotice(figure->GetName() + " has left the game", 5.0f);
  std::erase(_otherPlayers, left->value);
}

void World::ShowActivatedAvatars() {
  for (PlayerController* figure : _players) {
    if (figure->Activated) figure->gameObject()->SetActive(true);
  }
}

// Called when the local player dies, because the dead may see one another. Kills and ejections
// hide a ghost from living viewers by clearing Activated, so that flag is set again here to keep
// ShowActivatedAvatars in agreement.
void World::MakeAllGhostsVisible() {
  for (PlayerController* figure : _players) {
    if (figure->IsAlive()) continue;
    figure->gameObject()->SetActive(true);
    figure->ConvertToGhost();
    figure->Activated = true;
  }
}

void World::DisableWalls() {
  if (refs_.colliders != nullptr) {
    engine::Transform* groups = refs_.colliders->transform();
    for (std::size_t g = 0; g < groups->childCount(); ++g) {
      engine::Transform* group = groups->GetChild(g);
      for (std::size_t c = 0; c < group->childCount(); ++c) {
        group->GetChild(c)->gameObject()->SetActive(false);
      }
      // The first child of each group stays solid even for ghosts. In a group of four, child 0
      // ends up active and children 1 to 3 inactive; an empty group is left alone.
      if (group->childCount() > 0) group->GetChild(0)->gameObject()->SetActive(true);
    }
  }
  Services().RemoveLightColliders();
}

// Shows a confirmed kill. The body is laid before the victim becomes a ghost, because its depth
// and colour come from the victim's figure, while its position comes from the server's message.
// What follows depends on whether the local player is the victim, a living viewer or already a
// ghost.
void World::OnPlayerKilled(const EventData* data) {
  const auto* kill = EventCast<EventKillPlayerData>(data);
  if (kill == nullptr) return;
  PlayerController* killer = GetPlayerController(kill->Imposter);
  PlayerController* victim = GetPlayerController(kill->PlayerNumber);
  // A victim who is not in the scene (gone already) leaves no body and no ghost.
  if (killer == nullptr || victim == nullptr || !IsPresent(kill->PlayerNumber)) return;
  m_WaitTillKillAnime = true;
  victim->SetDead(true);

  LayBody(*victim, kill->PlayerNumber, kill->X, kill->Y);

  victim->ConvertToGhost();
  if (victim == CurrentPlayer_) {
    if (refs_.bannerUI != nullptr) {
      engine::GameObject* banner = refs_.bannerUI->gameObject();
      banner->SetActive(true);
      // The banner calls back when it is done, by which time the scene may be gone. The callback
      // therefore holds handles instead of pointers and tests each one before using it.
      refs_.bannerUI->ShowBannerUI(BannerUIType::PlayerKill, killer->GetColorIndex(),
                                   victim->GetColorIndex(), killer->GetName() + " has killed you",
                                   [world = engine::Handle<World>(this),
                                    handle = engine::Handle<engine::GameObject>(banner)] {
                                     if (handle) handle->SetActive(false);
                                     if (world) world->SetWaitKillAnimeFalse();
                                   });
    } else {
      // With no banner there is no callback to end the presentation, so it is ended at once;
      // otherwise the end splash would wait for it.
      SetWaitKillAnimeFalse();
    }
    MakeAllGhostsVisible();
    DisableWalls();
    Services().ResetSabotageForGhost();
    ShowActivatedAvatars();
  } else {
    // Living viewers must not see the new ghost, so its figure is hidden; a local player who is
    // already dead keeps seeing it.
    if (CurrentPlayer_ == nullptr || CurrentPlayer_->IsAlive()) {
      victim->gameObject()->SetActive(false);
      victim->Activated = false;
    }
    // The victim's figure may be hidden now, so the world times the kill sound's end: the
    // presentation is over when the splash follows it.
    killPresentationLeft_ = victim->KillSoundSeconds();
  }
  victim->PlayKillSound();
  if (killer == CurrentPlayer_) {
    Services().EnablePrimaryActions();
    Services().ActivateKillCooldown(false);
    Services().DisableKillButton();
  }
}

// Creates one body and records it in both the list and the colour table. For victim 4 at (2, 3)
// with the figure at depth 0, the object is named DeadBody4 and stands at (2, 3, 1). Without a
// template an empty object takes its place, so the body can still be found by name and counted.
void World::LayBody(const PlayerController& victim, int number, float x, float y) {
  // Bodies lie under the world's first child; the sensor reads the victim from the name.
  engine::Transform* bodies = transform()->childCount() > 0 ? transform()->GetChild(0) : nullptr;
  engine::GameObject* body = refs_.deadBodyTemplate != nullptr
                                 ? engine::GameObject::Instantiate(*refs_.deadBodyTemplate, bodies)
                                 : engine::GameObject::Create("", bodies);
  body->SetName("DeadBody" + std::to_string(number));
  body->transform()->SetPosition({x, y, victim.transform()->position().z + 1.0f});
  body->transform()->SetLocalScale({0.5f, 0.5f, 0.0f});
  // Tinting is optional: a body without a child sprite is still recorded with its colour below, so
  // DeadBodyColor can answer for it.
  if (body->transform()->childCount() > 0) {
    if (auto* sprite =
            body->transform()->GetChild(0)->gameObject()->GetComponent<engine::SpriteRenderer>()) {
      sprite->color = Constants::CharacterColor(victim.GetColorIndex());
    }
  }
  body->SetActive(true);
  m_DeadBodies.emplace_back(body);
  deadBodyColors_[body] = victim.GetColorIndex();
}

void World::ShowConnectionNotice(const std::string& text, float seconds) {
  Services().ShowNotice(text, seconds);
}

// Brings the scene up to the server's state after a rejoin. Deaths come before bodies because a
// body is laid only for a victim already marked dead: with 5 listed as dead and bodies for 5 and
// 7, a living 7 gets none.
void World::RestoreFromServer(const UDPPackets::MatchRejoinState& state) {
  if (const auto* dead = state.Dead()) {
    for (std::uint8_t number : *dead) {
      PlayerController* figure = GetPlayerController(number);
      // Players already dead are skipped, so receiving the state again doesn't repeat the ghost
      // conversion or its UI changes.
      if (figure == nullptr || !figure->IsAlive() || !IsPresent(number)) continue;
      // Died while this client was away: a ghost now, as after an ejection.
      EventKillPlayerData gone;
      gone.PlayerNumber = number;
      // Ejection is the right path for a missed death because it makes the ghost without a body,
      // sound or banner. It reads only PlayerNumber from the event, so the other fields can stay
      // unset.
      OnPlayerEjected(&gone);
    }
  }
  // The floor as the server has it: bodies reported meanwhile are gone, new ones lie there.
  RemoveAllDeadbodies();
  if (const auto* bodies = state.Bodies()) {
    for (const UDPPackets::RejoinBody* body : *bodies) {
      if (body == nullptr || !std::isfinite(body->X()) || !std::isfinite(body->Y())) continue;
      const PlayerController* victim = GetPlayerController(body->Number());
      if (victim == nullptr || victim->IsAlive()) continue;
      LayBody(*victim, body->Number(), body->X(), body->Y());
    }
  }
}

// Gives -1 for an object that is not a recorded body; callers must test for it before using the
// result as a colour index.
int World::DeadBodyColor(const engine::GameObject* body) const {
  const auto it = deadBodyColors_.find(body);
  return it != deadBodyColors_.end() ? it->second : -1;
}

// Turns an ejected player into a ghost. Visibility follows the same rule as for a kill: an ejected
// local player sees all ghosts and passes the walls, while a living viewer loses sight of the
// figure.
void World::OnPlayerEjected(const EventData* data) {
  const auto* ejected = EventCast<EventKillPlayerData>(data);
  if (ejected == nullptr) return;
  PlayerController* figure = GetPlayerController(ejected->PlayerNumber);
  if (figure == nullptr || !IsPresent(ejected->PlayerNumber)) return;
  figure->SetDead(true);
  figure->ConvertToGhost();
  if (figure == CurrentPlayer_) {
    MakeAllGhostsVisible();
    DisableWalls();
    if (figure->IsImposter()) Services().HideImposterButtons();
    Services().ResetSabotageForGhost();
    ShowActivatedAvatars();
  } else if (CurrentPlayer_ == nullptr || CurrentPlayer_->IsAlive()) {
    figure->gameObject()->SetActive(false);
    figure->Activated = false;
  }
}

// Puts a player into a vent once the server has confirmed it, for the local player and others
// alike. An event of another type leaves the figure null, so the single test further down covers a
// wrong event, an unknown player and an unknown vent.
void World::OnEnterVentAck(const EventData* data) {
  const auto* vent = EventCast<EventEnterVentData>(data);
  PlayerController* figure = vent != nullptr ? GetPlayerController(vent->Imposter) : nullptr;
  engine::GameObject* ventObject = refs_.ventSystem != nullptr && vent != nullptr
                                       ? refs_.ventSystem->GetVent(vent->VentNumber)
                                       : nullptr;
  if (figure == nullptr || ventObject == nullptr) return;
  figure->EnterVent(ventObject);
  // The source name includes the player number, so vent sounds of different players don't share a
  // source, while a player's enter and exit sounds do.
  Sounds::Get().PlayFromUniqueSource("vent" + std::to_string(figure->Number),
                                     SoundClips::kVentEnter, false, 0.7f, figure->transform(),
                                     PlayerController::kHearingDistance);
  const engine::Vector3 at = ventObject->transform()->position();
  figure->transform()->SetPosition({at.x, at.y, 0.0f});
  if (figure == CurrentPlayer_) {
    // Held from entry to the confirmed exit, across any moves between vents, so the joystick can't
    // pull the figure out of the vent.
    BlockLocalInput(InputBlock::VentGlide, true);
    Services().SetVentButton(true, true);
    Services().SetKillCooldownPaused(true);
  }
}

// Moves a player between vents. The figure handles its own movement here, unlike on entry, where
// the position is set directly; the input block and the paused kill cooldown from entry remain in
// force.
void World::OnNavigateToVentAck(const EventData* data) {
  const auto* vent = EventCast<EventNavigateToVentData>(data);
  PlayerController* figure = vent != nullptr ? GetPlayerController(vent->Imposter) : nullptr;
  engine::GameObject* ventObject = refs_.ventSystem != nullptr && vent != nullptr
                                       ? refs_.ventSystem->GetVent(vent->VentNumber)
                                       : nullptr;
  if (figure == nullptr || ventObject == nullptr) return;
  figure->NavigateToVent(ventObject);
  if (figure == CurrentPlayer_) Services().SetVentButton(true, true);
}

void World::OnExitVentAck(const EventData* data) {
  const auto* vent = EventCast<EventExitVentData>(data);
  PlayerController* figure = vent != nullptr ? GetPlayerController(vent->Imposter) : nullptr;
  engine::GameObject* ventObject = refs_.ventSystem != nullptr && vent != nullptr
                                       ? refs_.ventSystem->GetVent(vent->VentNumber)
                                       : nullptr;
  if (figure == nullptr || ventObject == nullptr) return;
  figure->ExitVent(ventObject);
  Sounds::Get().PlayFromUniqueSource("vent" + std::to_string(figure->Number), SoundClips::kVentExit,
                                     false, 0.7f, figure->transform(),
                                     PlayerController::kHearingDistance);
  // Undoes for the local player what entry and the exit request set: the input block, the disabled
  // primary actions, the vent button's state and the paused kill cooldown. A new effect added on
  // entry needs its counterpart here.
  if (figure == CurrentPlayer_) {
    BlockLocalInput(InputBlock::VentGlide, false);
    Services().EnablePrimaryActions();
    Services().SetVentButton(true, false);
    Services().SetKillCooldownPaused(false);
    Services().EnableSabotageButtonIfReady();
  }
}

void World::OnPlayerCustomize(const EventData* data) {
  const auto* changed = EventCast<EventPlayerCustomizedData>(data);
  if (changed == nullptr) return;
  if (PlayerController* figure = GetPlayerController(changed->PlayerNumber)) {
    figure->SetColor(changed->ColorIndex);
  }
}

void WorldFeature::Attach(MessageRouter& messages) {
  if (World* world = world_.Get()) world->RegisterMessages(messages);
}

// The world is the owner under which its handlers were registered, so removing by it takes them
// all. If the world is already gone, OnDestroy has removed them.
void WorldFeature::Detach(MessageRouter& messages) {
  if (World* world = world_.Get()) messages.Remove(world);
}

void WorldFeature::Update(float deltaTime) {
  if (World* world = world_.Get()) world->AdvanceFrame(deltaTime);
}

}  // namespace Game
