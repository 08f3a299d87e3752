#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Log.h"
#include "match/EventData.h"
#include "match/GamePlayer.h"
#include "match/GameSettingsPOD.h"
#include "match/MatchFeature.h"
#include "match/ServerMessages.h"
#include "match/Singleton.h"
#include "schema/UDPPackets_generated.h"

namespace Game {

class MatchSceneLink;

// The client's model of the match it joined: state, settings in force and roster, and the owner
// of the match's message router (ServerMessages.h). As the router's MatchState consumer it checks
// every player number, colour index and vent number against its range, updates the model and
// publishes the message's event; the world controller and the scene's features register with
// the router for the messages they consume. What fails a check is dropped, counted and logged at
// most once per few seconds; the connection is not affected.
//
// The server decides every transition; nothing here starts or ends a match by itself. Main
// thread only (the channel hands messages over on the main thread).
class GameplayManager final : public Singleton<GameplayManager> {
 public:
  enum class State : int { WaitingForPlayers = 0, Starting = 1, Playing = 2, Finished = 3 };
  enum class Winner : int {
    Imposters = 0,
    ImpostersBySabotage = 1,
    Crewmates = 2,
    CrewmatesByTasks = 3
  };

  // Player numbers run 1..min(MaxPlayers, kMaxPlayers): a room never holds more figures.
  static constexpr int kMaxPlayers = 12;
  static constexpr int kColorCount = 12;
  static constexpr int kVentCount = 16;

  // Copies the settings and starts an empty roster in state WaitingForPlayers.
  // `localUserName` is the account's name, which the roster shows for the local player.
  void SetGameDetails(int myPlayerNumber, std::string roomID,
                      const UDPPackets::OnlineGameSettings* gameSettings,
                      std::string localUserName = {});
  const GameSettingsPOD& GetGameDetails() const { return GameSettings; }

  // Applies a join acknowledgement: a refusal publishes "g-rjf" with the server's text and
  // changes nothing; an acceptance fills settings and roster and sets the state from the count
  // of players present. An acceptance whose own player number is out of range is refused the
  // same way (with a text of ours), since no figure could be ours. True when accepted.
  bool ApplyJoinMatchAck(const UDPPackets::JoinMatchAck& ack, std::string localUserName);
  // A join answer on a new connection while this match runs (the old one dropped): true when the
  // server gave back the same seat of the same room. Nothing changes here; the state of the
  // match follows in MatchRejoinState.
  bool IsSameSeat(const UDPPackets::JoinMatchAck& ack) const;

  // Appends a roster entry and publishes "g-pj". False (nothing changes) for a number or colour
  // out of range or a number already in the roster.
  bool AddPlayer(std::uint8_t number, std::uint8_t colorIndex, bool imposter, std::string name);

  const std::vector<GamePlayer>& GetPlayers() const { return PlayersList; }
  // The entry of that number, or null.
  const GamePlayer* GetPlayer(int number) const;
  int GetNumPlayers() const { return static_cast<int>(PlayersList.size()); }
  int GetMyPlayerNumber() const { return myPlayerNumber_; }
  const GamePlayer* GetLocalPlayer() const { return GetPlayer(myPlayerNumber_); }
  State GetState() const { return _gameState; }
  void SetState(State state) { _gameState = state; }
  // Lobby chat while waiting or starting; from the start on, ghosts only.
  bool IsInGameChatAvailable() const;
  // The record of the last match end; the world publishes it again when a meeting closes.
  const EventGameEndData& GetGameEndData() const { return GameEndData; }
  // Declared for the winner categories; the screens take the side from GameEndData.WinnerGroup.
  Winner GetGameWinner() const { return GameWinner; }

  // The loaded match scene's answers (meeting open, local player dead), or null once the scene
  // has ended. Not owned.
  void SetSceneLink(MatchSceneLink* link) { sceneLink_ = link; }
  MatchSceneLink* GetSceneLink() const { return sceneLink_; }

  GameplayManager();

  // Dispatches one received game message through the router. `buffer` has passed
  // VerifyServerMessage for `endpoint` (the channel verifies every body once, before it leaves
  // the tick thread); `sequenceID` is the sequence of the packet that carried it. `owner` keeps
  // `buffer` alive for listeners that hold on to it (only world states are kept, by the snapshot
  // buffer). Endpoints outside the table are ignored.
  void OnMessage(UDPPackets::GameUDPEndpoints endpoint, std::span<const std::uint8_t> buffer,
                 std::uint16_t sequenceID, std::shared_ptr<const void> owner = {});

  // Where the scene's features register for the messages they consume.
  MessageRouter& Messages() { return router_; }

  // Messages dropped so far: out of range, or needing a feature that is not there.
  std::uint64_t DroppedMessages() const { return dropped_ + router_.Unhandled(); }

  // Counts and logs (rate-limited) a message a consumer refused.
  void CountDrop(UDPPackets::GameUDPEndpoints endpoint, const char* why) { Drop(endpoint, why); }

  // Valid player number of this room.
  bool IsPlayerNumber(int number) const;

 private:
  void Publish(std::string_view name, const EventData& data);
  void Drop(UDPPackets::GameUDPEndpoints endpoint, const char* why);
  GamePlayer* FindPlayer(int number);
  // Drops (counted) and returns false: a handler's refusal.
  bool Refuse(UDPPackets::GameUDPEndpoints endpoint, const char* why);
  void RegisterHandlers();

  // The handlers return false when they refuse the message.
  bool HandleVent(UDPPackets::GameUDPEndpoints endpoint, std::uint8_t initiator, std::uint8_t vent);
  void HandlePlayerJoin(const UDPPackets::PlayerJoin& message);
  bool HandlePlayerDisconnect(const UDPPackets::PlayerDisconnect& message);
  void HandleGameStart(const UDPPackets::GameStart& message);
  void HandleGameEnd(const UDPPackets::GameEnd& message);
  bool HandleKill(const UDPPackets::KillPlayerAck& message);
  bool HandleCustomize(const UDPPackets::PlayerCustomizeResponse& message);
  // Back in the running match: players who left meanwhile leave here too, the roles known to
  // this client and the dead are marked (the world shows them).
  bool HandleRejoinState(const UDPPackets::MatchRejoinState& message);
  // Valid numbers of `numbers`, in order; the invalid ones are counted as one drop.
  std::vector<std::uint8_t> CheckedNumbers(const flatbuffers::Vector<std::uint8_t>* numbers,
                                           UDPPackets::GameUDPEndpoints endpoint);

  State _gameState = State::WaitingForPlayers;
  GameSettingsPOD GameSettings;
  std::vector<GamePlayer> PlayersList;
  Winner GameWinner = Winner::Imposters;
  EventGameEndData GameEndData;

  int myPlayerNumber_ = 0;
  std::string localUserName_;
  MatchSceneLink* sceneLink_ = nullptr;
  MessageRouter router_;
  std::uint64_t dropped_ = 0;
  engine::LogLimiter dropLog_{5.0};
};

// The match state's entry in the scene's feature list. The match state outlives the scene (the
// roster follows joins while the scene loads, and the end record stays for the menus), so it
// registers its own consumers when made; the entry links the scene to it (the scene's answers
// as its MatchSceneLink) while attached, and unlinks when the scene ends.
class MatchStateFeature final : public MatchFeature {
 public:
  explicit MatchStateFeature(MatchSceneLink& link) : link_(&link) {}
  void Attach(MessageRouter& messages) override;
  void Detach(MessageRouter& messages) override;

 private:
  MatchSceneLink* link_;
};

}  // namespace Game
