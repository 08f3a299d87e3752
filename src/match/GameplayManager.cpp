/*
 * Turns the server's match messages into changes to a local model of the match (state, settings,
 * roster, end record) and tells listeners about them through events. The constructor registers one
 * small function for each endpoint consumed here; OnMessage feeds the router, and from there a
 * handler checks the values, updates the model and publishes. SetGameDetails, which
 * ApplyJoinMatchAck calls, has to run before players are added, because the accepted range of
 * player numbers comes from the settings it stores. Listeners may change the roster during an
 * event, so a GamePlayer pointer must not be used across Publish.
 */
#include "match/GameplayManager.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "engine/Time.h"
#include "match/EventManager.h"
#include "match/EventNames.h"
#include "match/GameEvents.h"
#include "match/MatchSceneLink.h"
#include "match/ServerMessages.h"

namespace Game {

namespace {

// The number is compared as an int, so 300 matches nothing instead of wrapping to 44 as a byte
// would.
bool Contains(const std::vector<std::uint8_t>& numbers, int number) {
  return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}

}  // namespace

void GameplayManager::SetGameDetails(int myPlayerNumber, std::string roomID,
                                     const UDPPackets::OnlineGameSettings* gameSettings,
                                     std::string localUserName) {
  GameSettings = GameSettingsPOD::FromWire(std::move(roomID), gameSettings);
  // Both must be set before the first AddPlayer, which compares with the own number to find the
  // local player and gives that entry this name.
  myPlayerNumber_ = myPlayerNumber;
  localUserName_ = std::move(localUserName);
  // Nothing of an earlier match may survive: old entries would make AddPlayer reject the same
  // numbers as repeats, and an old end record could be read as this match's.
  PlayersList.clear();
  GameEndData = {};
  _gameState = State::WaitingForPlayers;
}

bool GameplayManager::ApplyJoinMatchAck(const UDPPackets::JoinMatchAck& ack,
                                        std::string localUserName) {
  if (!ack.Success()) {
    EventDataString refused;
    refused.value = ack.Message() != nullptr ? ack.Message()->str() : std::string();
    Publish(EventNames::RoomJoinFailed, refused);
    return false;
  }
  const UDPPackets::OnlineGameSettings* settings = ack.GameSettings();
  const int maxPlayers = settings != nullptr ? settings->MaxPlayers() : 0;
  const int own = ack.PlayerIndex();
  // With MaxPlayers 10 the own number may be 1 to 10; with MaxPlayers 20 the cap of 12 applies and
  // 13 is refused. Missing settings give a maximum of 0, so every number is refused and the null
  // never reaches SetGameDetails from here.
  if (own < 1 || own > std::min(maxPlayers, kMaxPlayers)) {
    Drop(Endpoint::JoinMatch, "own player number out of range");
    EventDataString refused;
    refused.value = "The server sent an invalid answer.";
    Publish(EventNames::RoomJoinFailed, refused);
    return false;
  }
  // Only now does the model change; both refusals above leave the previous match as it was.
  SetGameDetails(own, ack.RoomID() != nullptr ? ack.RoomID()->str() : std::string(), settings,
                 std::move(localUserName));
  if (const UDPPackets::OnlineGameState* current = ack.CurrentGameState();
      current != nullptr && current->Players() != nullptr) {
    // A bad entry costs only itself: it is dropped and counted, and the remaining players still
    // join.
    for (const UDPPackets::Player* p : *current->Players()) {
      if (p == nullptr || !AddPlayer(p->Number(), p->Color(), p->Imposter(),
                                     p->Name() != nullptr ? p->Name()->str() : std::string())) {
        Drop(Endpoint::JoinMatch, "roster entry out of range or repeated");
      }
    }
  }
  // Counts the entries that were accepted, not those sent: with MinPlayers 4, four entries of
  // which one is a repeat leave three, and the match keeps waiting. The PlayerJoined events above
  // went out while the state was still WaitingForPlayers.
  _gameState =
      GetNumPlayers() >= GameSettings.MinPlayers ? State::Starting : State::WaitingForPlayers;
  return true;
}

// An answer without a room ID never counts as the same seat, nor does one that arrives while the
// match is in the lobby or finished.
bool GameplayManager::IsSameSeat(const UDPPackets::JoinMatchAck& ack) const {
  return ack.Success() && _gameState == State::Playing && ack.PlayerIndex() == myPlayerNumber_ &&
         ack.RoomID() != nullptr && ack.RoomID()->string_view() == GameSettings.RoomID;
}

bool GameplayManager::IsPlayerNumber(int number) const {
  return number >= 1 && number <= std::min<int>(GameSettings.MaxPlayers, kMaxPlayers);
}

bool GameplayManager::AddPlayer(std::uint8_t number, std::uint8_t colorIndex, bool imposter,
                                std::string name) {
  // The range check relies on the settings in force, and the lookup keeps numbers unique, so
  // GetPlayer can stop at its first match.
  if (!IsPlayerNumber(number) || colorIndex >= kColorCount || GetPlayer(number) != nullptr) {
    return false;
  }
  GamePlayer player;
  player.Number = number;
  player.ColorIndex = colorIndex;
  player.Imposter = imposter;
  player.IsCurrent = number == myPlayerNumber_;
  // The account's name for the local player, whatever the server calls it.
  player.Name = player.IsCurrent ? localUserName_ : std::move(name);
  // Growing the list can move its entries, so pointers from GetPlayer do not outlast this call.
  // The entry goes in before the event so that a listener can already look the player up.
  PlayersList.push_back(std::move(player));
  EventDataInt joined;
  joined.value = number;
  Publish(EventNames::PlayerJoined, joined);
  return true;
}

const GamePlayer* GameplayManager::GetPlayer(int number) const {
  for (const GamePlayer& p : PlayersList) {
    if (p.Number == number) return &p;
  }
  return nullptr;
}

// The cast only takes off the const that as_const put on; the roster itself is not const here, so
// writing through the result is allowed.
GamePlayer* GameplayManager::FindPlayer(int number) {
  return const_cast<GamePlayer*>(std::as_const(*this).GetPlayer(number));
}

bool GameplayManager::IsInGameChatAvailable() const {
  if (_gameState == State::WaitingForPlayers || _gameState == State::Starting) return true;
  // A linked scene has the last word on whether the local player is dead. The roster's own mark
  // decides only without a scene, and a missing local entry then means no chat.
  if (sceneLink_ != nullptr) return sceneLink_->IsLocalPlayerDead();
  const GamePlayer* local = GetLocalPlayer();
  return local != nullptr && local->Dead;
}

void GameplayManager::Publish(std::string_view name, const EventData& data) {
  // Without an event manager the event is lost, but the model change that goes with it stays.
  if (EventManager* bus = EventManager::i()) bus->Dispatch(name, data);
}

void GameplayManager::Drop(Endpoint endpoint, const char* why) {
  // Each drop is counted, including those for which the limiter holds the log line back.
  ++dropped_;
  std::uint64_t folded = 0;
  if (dropLog_.Allow(engine::Time::realtimeSinceStartup(), &folded)) {
    engine::Log::Warning("match: dropped %s message (%s); %llu dropped since the last note",
                         UDPPackets::EnumNameGameUDPEndpoints(endpoint), why,
                         static_cast<unsigned long long>(folded));
  }
}

// Checks the range only, so a returned number need not belong to anyone in the roster. In a room
// of 10, the list 3, 3, 0, 5 gives 3, 5 and a single drop, since a repeat counts as invalid too. A
// null list gives an empty result without a drop.
std::vector<std::uint8_t> GameplayManager::CheckedNumbers(
    const flatbuffers::Vector<std::uint8_t>* numbers, Endpoint endpoint) {
  std::vector<std::uint8_t> valid;
  if (numbers == nullptr) return valid;
  bool invalid = false;
  for (std::uint8_t n : *numbers) {
    if (IsPlayerNumber(n) && !Contains(valid, n)) {
      valid.push_back(n);
    } else {
      invalid = true;
    }
  }
  if (invalid) Drop(endpoint, "player numbers out of range left out");
  return valid;
}

GameplayManager::GameplayManager() { RegisterHandlers(); }

void GameplayManager::OnMessage(Endpoint endpoint, std::span<const std::uint8_t> buffer,
                                std::uint16_t sequenceID, std::shared_ptr<const void> owner) {
  // The router gets the address of this parameter, which is valid only until Dispatch returns; a
  // consumer that keeps the bytes has to take its own share of the owner.
  router_.Dispatch(endpoint, buffer, sequenceID, &owner);
}

// The match state's own consumers; the world controller and the scene's features register for
// themselves (a message whose consumers are not there is counted as unhandled).
void GameplayManager::RegisterHandlers() {
  namespace U = UDPPackets;
  using C = Consumer;
  using GM = GameplayManager;
  // The plus sign before each lambda below turns it into a plain function pointer. That works only
  // without captures, which is why the manager comes in as the gm argument.
  MessageRouter& r = router_;

  r.On<Endpoint::WorldState>(
      C::MatchState, this, +[](GM& gm, const U::WorldState& root, const Received& m) {
        // Read by the snapshot buffer, which keeps it.
        EventWorldStateData state;
        state.SequenceID = m.sequence;
        state.Payload = m.bytes;
        // An empty body's root is the shared empty table, not inside the bytes.
        state.State = m.bytes.empty() ? nullptr : &root;
        // State points into the received buffer, so a listener that keeps it after this event must
        // hold the owner as well.
        if (m.owner != nullptr) state.PayloadOwner = *m.owner;
        gm.Publish(EventNames::WorldStateReceived, state);
        return true;
      });
  r.On<Endpoint::EnterVent>(
      C::MatchState, this, +[](GM& gm, const U::EnterVentAck& a, const Received&) {
        return gm.HandleVent(Endpoint::EnterVent, a.Initiator(), a.VentIndex());
      });
  r.On<Endpoint::NavigateToVent>(
      C::MatchState, this, +[](GM& gm, const U::NavigateToVentAck& a, const Received&) {
        return gm.HandleVent(Endpoint::NavigateToVent, a.Initiator(), a.VentIndex());
      });
  r.On<Endpoint::ExitVent>(
      C::MatchState, this, +[](GM& gm, const U::ExitVentAck& a, const Received&) {
        return gm.HandleVent(Endpoint::ExitVent, a.Initiator(), a.VentIndex());
      });
  r.On<Endpoint::PlayerJoin>(
      C::MatchState, this, +[](GM& gm, const U::PlayerJoin& m, const Received&) {
        gm.HandlePlayerJoin(m);
        // Accepted as a whole even if some entries are bad; the handler counts those one by one.
        // The start and end messages below work the same way with their number lists.
        return true;
      });
  r.On<Endpoint::PlayerDisconnect>(
      C::MatchState, this, +[](GM& gm, const U::PlayerDisconnect& m, const Received&) {
        return gm.HandlePlayerDisconnect(m);
      });
  r.On<Endpoint::GameStart>(
      C::MatchState, this, +[](GM& gm, const U::GameStart& m, const Received&) {
        gm.HandleGameStart(m);
        return true;
      });
  r.On<Endpoint::GameEnd>(
      C::MatchState, this, +[](GM& gm, const U::GameEnd& m, const Received&) {
        gm.HandleGameEnd(m);
        return true;
      });
  r.On<Endpoint::KillPlayerAck>(
      C::MatchState, this,
      +[](GM& gm, const U::KillPlayerAck& m, const Received&) { return gm.HandleKill(m); });
  r.On<Endpoint::PlayerCustomize>(
      C::MatchState, this, +[](GM& gm, const U::PlayerCustomizeResponse& m, const Received&) {
        return gm.HandleCustomize(m);
      });
  r.On<Endpoint::MatchRejoinState>(
      C::MatchState, this, +[](GM& gm, const U::MatchRejoinState& m, const Received&) {
        return gm.HandleRejoinState(m);
      });
}

bool GameplayManager::Refuse(Endpoint endpoint, const char* why) {
  Drop(endpoint, why);
  return false;
}

// Serves the three vent endpoints, which differ only in the event they publish. Vents run from 1
// to 16, so 0 and 17 are refused. The roster is only read; the vent position is not part of this
// model.
bool GameplayManager::HandleVent(Endpoint endpoint, std::uint8_t initiator, std::uint8_t vent) {
  if (GetPlayer(initiator) == nullptr) return Refuse(endpoint, "player not in the roster");
  if (vent < 1 || vent > kVentCount) return Refuse(endpoint, "vent out of range");
  if (endpoint == Endpoint::EnterVent) {
    EventEnterVentData data;
    data.Imposter = initiator;
    data.VentNumber = vent;
    Publish(EventNames::VentEntered, data);
  } else if (endpoint == Endpoint::NavigateToVent) {
    EventNavigateToVentData data;
    data.Imposter = initiator;
    data.VentNumber = vent;
    Publish(EventNames::VentNavigated, data);
  } else {
    // Only ExitVent gets here, as the registrations pass no other endpoint. A further vent
    // endpoint would need its own branch above.
    EventExitVentData data;
    data.Imposter = initiator;
    data.VentNumber = vent;
    Publish(EventNames::VentExited, data);
  }
  return true;
}

// Goes through the entries twice. The first pass counts who will join, so that the state is
// settled before AddPlayer publishes, and listeners see the state that fits the whole batch. The
// second pass adds them.
void GameplayManager::HandlePlayerJoin(const UDPPackets::PlayerJoin& message) {
  const auto* players = message.Players();
  // Only entries that will really join count toward the state rule.
  int joining = 0;
  if (players != nullptr) {
    // Catches a number repeated within this message. GetPlayer cannot, because nothing has been
    // added yet.
    std::vector<std::uint8_t> seen;
    for (const UDPPackets::Player* p : *players) {
      if (p != nullptr && IsPlayerNumber(p->Number()) && p->Color() < kColorCount &&
          GetPlayer(p->Number()) == nullptr && !Contains(seen, p->Number())) {
        seen.push_back(p->Number());
        ++joining;
      }
    }
  }
  // Only the lobby moves between waiting and starting: a join once the match runs (which the
  // server does not send) must not take a running or finished match back to the lobby.
  if (_gameState == State::WaitingForPlayers || _gameState == State::Starting) {
    // With MinPlayers 4 and two players present, a message of three entries with one repeat counts
    // as two joining: 2 + 2 reaches 4 and the state becomes Starting.
    _gameState = GetNumPlayers() + joining >= GameSettings.MinPlayers ? State::Starting
                                                                      : State::WaitingForPlayers;
  }
  if (players == nullptr) return;
  for (const UDPPackets::Player* p : *players) {
    // The conditions of the counting pass must stay the same as those in AddPlayer, or the state
    // would be set from a wrong total.
    if (p == nullptr || !AddPlayer(p->Number(), p->Color(), p->Imposter(),
                                   p->Name() != nullptr ? p->Name()->str() : std::string())) {
      Drop(Endpoint::PlayerJoin, "player out of range or already in the roster");
    }
  }
}

bool GameplayManager::HandlePlayerDisconnect(const UDPPackets::PlayerDisconnect& message) {
  const int number = message.Number();
  const GamePlayer* entry = GetPlayer(number);
  // During a match the entry stays after the player leaves, so the Left mark is what stops a
  // second message from publishing the event again.
  if (entry == nullptr || entry->Left) {
    return Refuse(Endpoint::PlayerDisconnect, "player not in the roster or gone already");
  }
  // The leaver is still in the list, hence the minus one: with four players and MinPlayers 4, 3 is
  // too few and the lobby goes back to waiting before listeners hear of it.
  if (GetNumPlayers() - 1 < GameSettings.MinPlayers && _gameState == State::Starting) {
    _gameState = State::WaitingForPlayers;
  }
  EventDataInt left;
  left.value = number;
  Publish(EventNames::PlayerDisconnected, left);  // the roster still holds the player
  // A listener may have changed the roster: look the entry up again.
  if (GamePlayer* player = FindPlayer(number)) player->Left = true;
  // In the lobby the entry goes, which frees the number for someone else. Once the match runs it
  // stays, marked as left, so later messages and the end screen can still find the name and
  // colour; GetNumPlayers then still counts it.
  if (_gameState == State::WaitingForPlayers || _gameState == State::Starting) {
    std::erase_if(PlayersList, [number](const GamePlayer& p) { return p.Number == number; });
  }
  return true;
}

void GameplayManager::HandleGameStart(const UDPPackets::GameStart& message) {
  // Set before the event, so listeners already see a running match.
  _gameState = State::Playing;
  EventGameStartData start;
  start.Imposters = CheckedNumbers(message.Imposters(), Endpoint::GameStart);
  for (GamePlayer& player : PlayersList) {
    // Marks are only added; an entry already known as an imposter keeps its role even if the list
    // leaves it out.
    if (Contains(start.Imposters, player.Number)) player.Imposter = true;
  }
  Publish(EventNames::GameStarted, start);
}

void GameplayManager::HandleGameEnd(const UDPPackets::GameEnd& message) {
  _gameState = State::Finished;
  // Clears the whole record first, so no field of an earlier end is left for the world to publish
  // later.
  GameEndData = {};
  GameEndData.WinnerGroup = message.Winner();
  GameEndData.Imposters = CheckedNumbers(message.Imposters(), Endpoint::GameEnd);
  GameEndData.Reason = message.Reason();
  for (GamePlayer& player : PlayersList) {
    if (Contains(GameEndData.Imposters, player.Number)) player.Imposter = true;
  }
  // With a meeting screen open, the world publishes the record when the screen closes.
  if (sceneLink_ == nullptr || !sceneLink_->UIBusy()) Publish(EventNames::GameEnded, GameEndData);
  // Logged at once, even when the event itself waits for the meeting screen. A winner group of 2
  // gives "game_end_2".
  GameEvents::LogAnalyticsEvent("game_end_" + std::to_string(GameEndData.WinnerGroup));
  GameEvents::LogAnalyticsEvent("game_end_reason_" + std::to_string(GameEndData.Reason));
}

// All checks come before the first change, so a refused kill leaves no trace in the model.
bool GameplayManager::HandleKill(const UDPPackets::KillPlayerAck& message) {
  GamePlayer* victim = FindPlayer(message.PlayerNumber());
  if (victim == nullptr || GetPlayer(message.Initiator()) == nullptr) {
    return Refuse(Endpoint::KillPlayerAck, "player not in the roster");
  }
  // The position arrives as raw floats, which may be NaN or infinite; such a value would spread
  // through any arithmetic done with it.
  if (!std::isfinite(message.X()) || !std::isfinite(message.Y())) {
    return Refuse(Endpoint::KillPlayerAck, "position not finite");
  }
  EventKillPlayerData kill;
  kill.Imposter = message.Initiator();
  kill.PlayerNumber = message.PlayerNumber();
  kill.X = message.X();
  kill.Y = message.Y();
  // Marked before the event so that listeners find the victim dead, and because the pointer may no
  // longer be valid once they have run.
  victim->Dead = true;
  Publish(EventNames::PlayerKilled, kill);
  return true;
}

bool GameplayManager::HandleCustomize(const UDPPackets::PlayerCustomizeResponse& message) {
  GamePlayer* player = FindPlayer(message.PlayerNumber());
  if (player == nullptr) return Refuse(Endpoint::PlayerCustomize, "player not in the roster");
  if (message.ColorIndex() >= kColorCount) {
    return Refuse(Endpoint::PlayerCustomize, "colour out of range");
  }
  EventPlayerCustomizedData changed;
  changed.Initiator = message.Initiator();
  changed.PlayerNumber = message.PlayerNumber();
  changed.ColorIndex = message.ColorIndex();
  // The old colour has to be saved before the next line overwrites it; listeners get both.
  changed.OldColorIndex = player->ColorIndex;
  player->ColorIndex = message.ColorIndex();
  Publish(EventNames::PlayerCustomized, changed);
  return true;
}

bool GameplayManager::HandleRejoinState(const UDPPackets::MatchRejoinState& message) {
  if (_gameState != State::Playing) {
    return Refuse(Endpoint::MatchRejoinState, "no running match to come back to");
  }
  // Everyone the server still lists, whether or not this roster has them. A missing player list
  // leaves this empty, and then everyone except the local player counts as gone.
  std::vector<std::uint8_t> present;
  if (const auto* players = message.Players()) {
    for (const UDPPackets::Player* p : *players) {
      if (p == nullptr || !IsPlayerNumber(p->Number())) continue;
      present.push_back(p->Number());
      if (GamePlayer* entry = FindPlayer(p->Number()); entry != nullptr && p->Imposter()) {
        entry->Imposter = true;
      }
    }
  }
  // Collected first and published afterwards, because a listener that changes the roster would
  // break a loop running over it. If the local player is 1, the roster is 1 to 4, the server lists
  // 1 and 3, and 2 has left already, only 4 is gone.
  std::vector<int> gone;
  for (const GamePlayer& p : PlayersList) {
    if (!p.Left && !p.IsCurrent && !Contains(present, p.Number)) gone.push_back(p.Number);
  }
  for (int number : gone) {
    EventDataInt left;
    left.value = number;
    Publish(EventNames::PlayerDisconnected, left);
    if (GamePlayer* player = FindPlayer(number)) player->Left = true;
  }
  for (std::uint8_t number : CheckedNumbers(message.Dead(), Endpoint::MatchRejoinState)) {
    // Sets the mark without a PlayerKilled event, since the message carries only numbers and no
    // killer or position.
    if (GamePlayer* player = FindPlayer(number)) player->Dead = true;
  }
  return true;
}

void MatchStateFeature::Attach(MessageRouter&) {
  if (GameplayManager* match = GameplayManager::i()) match->SetSceneLink(link_);
}

void MatchStateFeature::Detach(MessageRouter& messages) {
  MatchFeature::Detach(messages);
  GameplayManager* match = GameplayManager::i();
  // Clears the link only if it is still this scene's own. If another scene has attached in the
  // meantime, its link must stay.
  if (match != nullptr && match->GetSceneLink() == link_) match->SetSceneLink(nullptr);
}

}  // namespace Game
