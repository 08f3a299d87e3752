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
#include "schema/Buffers.h"

namespace Game {

namespace {

using Endpoint = UDPPackets::GameUDPEndpoints;

// Longest voting result accepted; one entry per player is what a room needs.
constexpr std::size_t kMaxVotes = 256;

bool Contains(const std::vector<std::uint8_t>& numbers, int number) {
  return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}

}  // namespace

void GameplayManager::SetGameDetails(int myPlayerNumber, std::string roomID,
                                     const UDPPackets::OnlineGameSettings* gameSettings,
                                     std::string localUserName) {
  GameSettings = GameSettingsPOD::FromWire(std::move(roomID), gameSettings);
  myPlayerNumber_ = myPlayerNumber;
  localUserName_ = std::move(localUserName);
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
  if (own < 1 || own > std::min(maxPlayers, kMaxPlayers)) {
    Drop(Endpoint::JoinMatch, "own player number out of range");
    EventDataString refused;
    refused.value = "The server sent an invalid answer.";
    Publish(EventNames::RoomJoinFailed, refused);
    return false;
  }
  SetGameDetails(own, ack.RoomID() != nullptr ? ack.RoomID()->str() : std::string(), settings,
                 std::move(localUserName));
  if (const UDPPackets::OnlineGameState* current = ack.CurrentGameState();
      current != nullptr && current->Players() != nullptr) {
    for (const UDPPackets::Player* p : *current->Players()) {
      if (p == nullptr || !AddPlayer(p->Number(), p->Color(), p->Imposter(),
                                     p->Name() != nullptr ? p->Name()->str() : std::string())) {
        Drop(Endpoint::JoinMatch, "roster entry out of range or repeated");
      }
    }
  }
  _gameState =
      GetNumPlayers() >= GameSettings.MinPlayers ? State::Starting : State::WaitingForPlayers;
  return true;
}

bool GameplayManager::IsPlayerNumber(int number) const {
  return number >= 1 && number <= std::min<int>(GameSettings.MaxPlayers, kMaxPlayers);
}

bool GameplayManager::AddPlayer(std::uint8_t number, std::uint8_t colorIndex, bool imposter,
                                std::string name) {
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

GamePlayer* GameplayManager::FindPlayer(int number) {
  return const_cast<GamePlayer*>(std::as_const(*this).GetPlayer(number));
}

bool GameplayManager::IsInGameChatAvailable() const {
  if (_gameState == State::WaitingForPlayers || _gameState == State::Starting) return true;
  if (sceneLink_ != nullptr) return sceneLink_->IsLocalPlayerDead();
  const GamePlayer* local = GetLocalPlayer();
  return local != nullptr && local->Dead;
}

void GameplayManager::Publish(std::string_view name, const EventData& data) {
  if (EventManager* bus = EventManager::i()) bus->Dispatch(name, data);
}

void GameplayManager::Drop(Endpoint endpoint, const char* why) {
  ++dropped_;
  std::uint64_t folded = 0;
  if (dropLog_.Allow(engine::Time::realtimeSinceStartup(), &folded)) {
    engine::Log::Warning("match: dropped %s message (%s); %llu dropped since the last note",
                         UDPPackets::EnumNameGameUDPEndpoints(endpoint), why,
                         static_cast<unsigned long long>(folded));
  }
}

MatchSceneLink* GameplayManager::SceneOrDrop(Endpoint endpoint) {
  if (sceneLink_ == nullptr) Drop(endpoint, "no match scene");
  return sceneLink_;
}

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

// One verification per message; a table that fails is dropped before anything reads it.
#define SKARVEL_VERIFIED(Type, name)                                    \
  const auto* name = skarvel::schema::Verify<UDPPackets::Type>(buffer); \
  if (name == nullptr) {                                                \
    Drop(endpoint, "malformed");                                        \
    return;                                                             \
  }

void GameplayManager::OnMessage(Endpoint endpoint, std::span<const std::uint8_t> buffer,
                                std::uint16_t sequenceID, std::shared_ptr<const void> owner) {
  switch (endpoint) {
    case Endpoint::WorldState: {
      // Parsed (and verified) by the snapshot buffer, which keeps it.
      EventWorldStateData state;
      state.SequenceID = sequenceID;
      state.Payload = buffer;
      state.PayloadOwner = std::move(owner);
      Publish(EventNames::WorldStateReceived, state);
      return;
    }
    case Endpoint::EnterVent:
    case Endpoint::NavigateToVent:
    case Endpoint::ExitVent:
      HandleVent(endpoint, buffer);
      return;
    case Endpoint::EmergencyMeeting: {
      SKARVEL_VERIFIED(EmergencyMeetingInfo, info);
      if (!IsPlayerNumber(info->PlayerNumber())) return Drop(endpoint, "caller out of range");
      if (MatchSceneLink* scene = SceneOrDrop(endpoint)) scene->OnEmergencyMeetingBroadcast(*info);
      return;
    }
    case Endpoint::ReportBody: {
      SKARVEL_VERIFIED(ReportBodyInfo, info);
      if (!IsPlayerNumber(info->PlayerNumber()) || !IsPlayerNumber(info->KilledPlayer())) {
        return Drop(endpoint, "player out of range");
      }
      if (MatchSceneLink* scene = SceneOrDrop(endpoint)) scene->OnReportBodyBroadcast(*info);
      return;
    }
    case Endpoint::ChatMessage: {
      SKARVEL_VERIFIED(ChatMessage, chat);
      if (!IsPlayerNumber(chat->PlayerNumber())) return Drop(endpoint, "sender out of range");
      if (MatchSceneLink* scene = SceneOrDrop(endpoint)) {
        scene->AddNewMessage(chat->Message() != nullptr ? chat->Message()->string_view() : "",
                             chat->Time(), chat->PlayerNumber());
      }
      return;
    }
    case Endpoint::RegisterVote: {
      SKARVEL_VERIFIED(RegisterVote, vote);
      if (!IsPlayerNumber(vote->PlayerNumber())) return Drop(endpoint, "voter out of range");
      if (MatchSceneLink* scene = SceneOrDrop(endpoint)) scene->ShowVote(vote->PlayerNumber());
      return;
    }
    case Endpoint::StartVoting: {
      SKARVEL_VERIFIED(StartVoting, start);
      if (MatchSceneLink* scene = SceneOrDrop(endpoint)) {
        scene->StartVotingSession(start->VotingTime());
      }
      return;
    }
    case Endpoint::VotingResult: {
      SKARVEL_VERIFIED(VotingResult, result);
      const auto* votes = result->Votes();
      if (votes != nullptr && votes->size() > kMaxVotes) return Drop(endpoint, "too many votes");
      votes_.clear();
      if (votes != nullptr) votes_.assign(votes->begin(), votes->end());
      if (MatchSceneLink* scene = SceneOrDrop(endpoint)) {
        scene->ShowVotingResult(votes_, result->Imposter());
      }
      return;
    }
    case Endpoint::TaskStart: {
      SKARVEL_VERIFIED(TaskStartAck, ack);
      if (!ack->Success()) return;
      if (MatchSceneLink* scene = SceneOrDrop(endpoint)) scene->SetCurrentTaskActive(true);
      return;
    }
    case Endpoint::TaskCompleteStatus: {
      SKARVEL_VERIFIED(TaskCompleteStatus, status);
      if (MatchSceneLink* scene = SceneOrDrop(endpoint)) scene->UpdateTaskCompleteStatus(*status);
      return;
    }
    case Endpoint::PlayerJoin: {
      SKARVEL_VERIFIED(PlayerJoin, join);
      HandlePlayerJoin(*join);
      return;
    }
    case Endpoint::PlayerDisconnect: {
      SKARVEL_VERIFIED(PlayerDisconnect, left);
      HandlePlayerDisconnect(*left);
      return;
    }
    case Endpoint::GameStart: {
      SKARVEL_VERIFIED(GameStart, start);
      HandleGameStart(*start);
      return;
    }
    case Endpoint::GameEnd: {
      SKARVEL_VERIFIED(GameEnd, end);
      HandleGameEnd(*end);
      return;
    }
    case Endpoint::KillPlayerAck: {
      SKARVEL_VERIFIED(KillPlayerAck, kill);
      HandleKill(*kill);
      return;
    }
    case Endpoint::PlayerCustomize: {
      SKARVEL_VERIFIED(PlayerCustomizeResponse, response);
      HandleCustomize(*response);
      return;
    }
    case Endpoint::AccessCamera: {
      SKARVEL_VERIFIED(AccessCameraAck, ack);
      MatchSceneLink* scene = SceneOrDrop(endpoint);
      if (scene == nullptr) return;
      if (!ack->Success()) {
        scene->SetCameraAccess(false);
        return;
      }
      scene->EnableCameraLights(true);
      if (scene->IsCameraAccess()) {
        scene->SetLocalInputEnabled(false);
        scene->SetCameraViewOpen(true);
      }
      return;
    }
    case Endpoint::ReleaseCamera: {
      SKARVEL_VERIFIED(ReleaseCameraAck, ack);
      if (!ack->Success()) return;
      MatchSceneLink* scene = SceneOrDrop(endpoint);
      if (scene == nullptr) return;
      scene->EnableCameraLights(ack->NumPlayersUsingCamera() > 0);
      if (scene->IsCameraAccess()) {
        scene->SetLocalInputEnabled(true);
        scene->SetCameraViewOpen(false);
        scene->SetCameraAccess(false);
      }
      return;
    }
    case Endpoint::AccessSensors: {
      SKARVEL_VERIFIED(AccessSensorsAck, ack);
      if (!ack->Success()) return;
      if (MatchSceneLink* scene = SceneOrDrop(endpoint)) {
        scene->SetLocalInputEnabled(false);
        scene->SetAliveMapOpen(true);
      }
      return;
    }
    case Endpoint::ReleaseSensors: {
      SKARVEL_VERIFIED(ReleaseSensorsAck, ack);
      if (!ack->Success()) return;
      if (MatchSceneLink* scene = SceneOrDrop(endpoint)) {
        scene->SetLocalInputEnabled(true);
        scene->SetAliveMapOpen(false);
        scene->ClearSensorAccess();
      }
      return;
    }
    case Endpoint::Sabotage: {
      SKARVEL_VERIFIED(Sabotage, sabotage);
      if (MatchSceneLink* scene = SceneOrDrop(endpoint)) scene->OnSabotageBroadcast(*sabotage);
      return;
    }
    case Endpoint::SabotageFinish: {
      SKARVEL_VERIFIED(SabotageFinish, finish);
      if (MatchSceneLink* scene = SceneOrDrop(endpoint)) scene->OnSabotageFinishBroadcast(*finish);
      return;
    }
    case Endpoint::SabotageTaskStartAck: {
      SKARVEL_VERIFIED(SabotageTaskStartAck, ack);
      if (!ack->Success()) return;
      if (MatchSceneLink* scene = SceneOrDrop(endpoint)) scene->SetCurrentTaskActive(true);
      return;
    }
    case Endpoint::SabotageTaskEndAck: {
      SKARVEL_VERIFIED(SabotageTaskEndAck, ack);
      if (MatchSceneLink* scene = SceneOrDrop(endpoint)) scene->OnSabotageTaskEndBroadcast(*ack);
      return;
    }
    default:
      return;  // requests of ours, heartbeats and the channel's own kinds
  }
}

void GameplayManager::HandleVent(Endpoint endpoint, std::span<const std::uint8_t> buffer) {
  std::uint8_t initiator = 0;
  std::uint8_t vent = 0;
  // The three acknowledgements share their layout but are verified as what they claim to be.
  if (endpoint == Endpoint::EnterVent) {
    SKARVEL_VERIFIED(EnterVentAck, ack);
    initiator = ack->Initiator();
    vent = ack->VentIndex();
  } else if (endpoint == Endpoint::NavigateToVent) {
    SKARVEL_VERIFIED(NavigateToVentAck, ack);
    initiator = ack->Initiator();
    vent = ack->VentIndex();
  } else {
    SKARVEL_VERIFIED(ExitVentAck, ack);
    initiator = ack->Initiator();
    vent = ack->VentIndex();
  }
  if (GetPlayer(initiator) == nullptr) return Drop(endpoint, "player not in the roster");
  if (vent < 1 || vent > kVentCount) return Drop(endpoint, "vent out of range");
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
    EventExitVentData data;
    data.Imposter = initiator;
    data.VentNumber = vent;
    Publish(EventNames::VentExited, data);
  }
}

#undef SKARVEL_VERIFIED

void GameplayManager::HandlePlayerJoin(const UDPPackets::PlayerJoin& message) {
  const auto* players = message.Players();
  // Only entries that will really join count toward the state rule.
  int joining = 0;
  if (players != nullptr) {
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
    _gameState = GetNumPlayers() + joining >= GameSettings.MinPlayers ? State::Starting
                                                                      : State::WaitingForPlayers;
  }
  if (players == nullptr) return;
  for (const UDPPackets::Player* p : *players) {
    if (p == nullptr || !AddPlayer(p->Number(), p->Color(), p->Imposter(),
                                   p->Name() != nullptr ? p->Name()->str() : std::string())) {
      Drop(Endpoint::PlayerJoin, "player out of range or already in the roster");
    }
  }
}

void GameplayManager::HandlePlayerDisconnect(const UDPPackets::PlayerDisconnect& message) {
  const int number = message.Number();
  const GamePlayer* entry = GetPlayer(number);
  if (entry == nullptr || entry->Left) {
    return Drop(Endpoint::PlayerDisconnect, "player not in the roster or gone already");
  }
  if (GetNumPlayers() - 1 < GameSettings.MinPlayers && _gameState == State::Starting) {
    _gameState = State::WaitingForPlayers;
  }
  EventDataInt left;
  left.value = number;
  Publish(EventNames::PlayerDisconnected, left);  // the roster still holds the player
  // A listener may have changed the roster: look the entry up again.
  if (GamePlayer* player = FindPlayer(number)) player->Left = true;
  if (_gameState == State::WaitingForPlayers || _gameState == State::Starting) {
    std::erase_if(PlayersList, [number](const GamePlayer& p) { return p.Number == number; });
  } else if (_gameState == State::Playing) {
    if (MatchSceneLink* scene = SceneOrDrop(Endpoint::PlayerDisconnect)) {
      scene->UpdateTaskCompleteStatus(message.TasksDone());
    }
  }
}

void GameplayManager::HandleGameStart(const UDPPackets::GameStart& message) {
  _gameState = State::Playing;
  EventGameStartData start;
  start.Imposters = CheckedNumbers(message.Imposters(), Endpoint::GameStart);
  bool localImposter = false;
  for (GamePlayer& player : PlayersList) {
    if (Contains(start.Imposters, player.Number)) {
      player.Imposter = true;
      localImposter = localImposter || player.IsCurrent;
    }
  }
  if (sceneLink_ != nullptr) sceneLink_->AssignTasks(message, localImposter);
  Publish(EventNames::GameStarted, start);
}

void GameplayManager::HandleGameEnd(const UDPPackets::GameEnd& message) {
  _gameState = State::Finished;
  GameEndData = {};
  GameEndData.WinnerGroup = message.Winner();
  GameEndData.Imposters = CheckedNumbers(message.Imposters(), Endpoint::GameEnd);
  GameEndData.Reason = message.Reason();
  for (GamePlayer& player : PlayersList) {
    if (Contains(GameEndData.Imposters, player.Number)) player.Imposter = true;
  }
  // With a meeting screen open, the world publishes the record when the screen closes.
  if (sceneLink_ == nullptr || !sceneLink_->UIBusy()) Publish(EventNames::GameEnded, GameEndData);
  GameEvents::LogAnalyticsEvent("game_end_" + std::to_string(GameEndData.WinnerGroup));
  GameEvents::LogAnalyticsEvent("game_end_reason_" + std::to_string(GameEndData.Reason));
}

void GameplayManager::HandleKill(const UDPPackets::KillPlayerAck& message) {
  GamePlayer* victim = FindPlayer(message.PlayerNumber());
  if (victim == nullptr || GetPlayer(message.Initiator()) == nullptr) {
    return Drop(Endpoint::KillPlayerAck, "player not in the roster");
  }
  if (!std::isfinite(message.X()) || !std::isfinite(message.Y())) {
    return Drop(Endpoint::KillPlayerAck, "position not finite");
  }
  EventKillPlayerData kill;
  kill.Imposter = message.Initiator();
  kill.PlayerNumber = message.PlayerNumber();
  kill.X = message.X();
  kill.Y = message.Y();
  victim->Dead = true;
  Publish(EventNames::PlayerKilled, kill);
}

void GameplayManager::HandleCustomize(const UDPPackets::PlayerCustomizeResponse& message) {
  GamePlayer* player = FindPlayer(message.PlayerNumber());
  if (player == nullptr) return Drop(Endpoint::PlayerCustomize, "player not in the roster");
  if (message.ColorIndex() >= kColorCount)
    return Drop(Endpoint::PlayerCustomize, "colour out of range");
  EventPlayerCustomizedData changed;
  changed.Initiator = message.Initiator();
  changed.PlayerNumber = message.PlayerNumber();
  changed.ColorIndex = message.ColorIndex();
  changed.OldColorIndex = player->ColorIndex;
  player->ColorIndex = message.ColorIndex();
  Publish(EventNames::PlayerCustomized, changed);
}

}  // namespace Game
