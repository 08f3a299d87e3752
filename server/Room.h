// One room of the game server: the lobby (roster, player numbers, colours), the movement of
// every player with the shared rules, the world states, the start of the match and the ends a
// departure causes.
//
// The room knows nothing of connections: a human player carries the tag its owner gave at the
// join, and everything the room sends goes to RoomOutput with that tag. Bots are players
// without a tag. Every payload from a client is verified and bounded; what fails is dropped and
// counted.
//
// Time: Update(time) with seconds on one never-decreasing clock, the same clock that stamps
// OnMessage. Bots step at 60 Hz of that clock, world states go out at 30 Hz.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "schema/AlignedBytes.h"
#include "schema/UDPPackets_generated.h"
#include "server/Bot.h"
#include "server/DropCounter.h"
#include "server/MatchSettings.h"
#include "server/UserIdentity.h"
#include "sim/MovementWorld.h"
#include "sim/Station.h"
#include "sim/WaypointGraph.h"

namespace server {

namespace sim = skarvel::sim;

class RoomOutput {
 public:
  virtual ~RoomOutput() = default;
  // One finished message table (or empty for none) to the player joined under `tag`.
  virtual void SendToClient(int tag, UDPPackets::GameUDPEndpoints endpoint,
                            std::span<const std::uint8_t> payload, bool reliable) = 0;
};

class Room {
 public:
  enum class Phase : std::uint8_t { Lobby, Playing, Ended };
  // GameEnd.Winner of the two sides; GameEnd.Reason of the ends this room decides.
  static constexpr std::uint8_t kAgentsWin = 1;
  static constexpr std::uint8_t kImpostersWin = 2;
  static constexpr std::uint8_t kReasonImposterLeft = 4;
  static constexpr std::uint8_t kReasonImpostersEqualAgents = 5;
  // Inputs a player may have applied per second of real time, and the burst above that rate
  // that makes up for datagrams arriving in clumps.
  static constexpr double kInputsPerSecond = 60.0;
  static constexpr double kInputBurst = 30.0;
  // Inputs read from one InputState; a client repeats at most 25 unconfirmed ones.
  static constexpr std::size_t kMaxInputsPerMessage = 64;
  static constexpr double kWorldStateInterval = 1.0 / 30.0;
  static constexpr int kColorCount = 12;

  struct Player {
    int number = 0;
    int tag = -1;  // -1 for a bot
    std::uint8_t color = 0;
    std::string userId;
    std::string name;
    bool imposter = false;
    bool alive = true;
    std::vector<std::int8_t> tasks;
    // Prediction ID of the first input not applied yet; inputs applied so far.
    std::uint32_t nextPrediction = 0;
    double inputBudget = kInputBurst;
    std::unique_ptr<Bot> bot;
  };

  struct JoinResult {
    int player = 0;       // 0 when refused
    std::string refusal;  // the reason, shown to the user
  };

  // The station and graph must outlive the room.
  Room(std::string code, const MatchSettings& settings, const sim::Station& station,
       const sim::WaypointGraph& graph, std::uint64_t seed, RoomOutput& output);
  ~Room();
  Room(const Room&) = delete;
  Room& operator=(const Room&) = delete;

  const std::string& Code() const { return code_; }
  Phase GetPhase() const { return phase_; }
  const MatchSettings& Settings() const { return settings_; }
  int PlayerCount() const { return static_cast<int>(players_.size()); }
  int HumanCount() const;

  // Seats held for users the router sent here, until `until` (seconds of the room clock).
  void Reserve(const std::string& userId, double until);
  // True while the lobby has a seat for one more user at `time`.
  bool HasSeat(double time) const;
  // True while a seat is held for someone at `time`.
  bool AwaitsSomeone(double time) const;
  // When Update next has work: the next bot step or world state (room clock); an ended room
  // has none.
  double NextDue() const;

  // A user's JoinMatch: the lowest free player number and colour, JoinMatchAck to the joiner
  // (the roster includes it) and PlayerJoin to the others. Refused once the match has begun,
  // when the room is full, and for a user already in the room.
  JoinResult Join(const UserIdentity& user, int tag, double time);
  // A bot in the lobby; false when the room is full or the match has begun.
  bool AddBot(double time);
  // The player is gone (disconnected): PlayerDisconnect to the others, then the end rules.
  void Leave(int player);
  // A message from the player with that number.
  void OnMessage(int player, UDPPackets::GameUDPEndpoints endpoint,
                 std::span<const std::uint8_t> payload, double time);
  void Update(double time);

  const Player* FindPlayer(int number) const;
  sim::Vec2 Position(int number) const { return world_.Position(number); }
  const sim::MovementWorld& World() const { return world_; }
  DropCounter& Drops() { return drops_; }

 private:
  Player* Find(int number);
  int FreeNumber() const;
  int FreeColor() const;
  flatbuffers::Offset<UDPPackets::Player> WritePlayer(flatbuffers::FlatBufferBuilder& builder,
                                                      const Player& player) const;
  void SendTo(const Player& player, UDPPackets::GameUDPEndpoints endpoint, bool reliable);
  void SendToAllBut(int number, UDPPackets::GameUDPEndpoints endpoint);
  void HandleInput(Player& player, std::span<const std::uint8_t> payload);
  void HandleCustomize(Player& player, std::span<const std::uint8_t> payload);
  void StepBots();
  void SendWorldStates();
  void UpdateStart(double time);
  void StartMatch();
  void CheckEnd();
  void EndMatch(std::uint8_t winner, std::uint8_t reason);
  void Drop(const char* reason) { drops_.Drop(reason, time_); }

  std::string code_;
  MatchSettings settings_;
  const sim::WaypointGraph& graph_;
  RoomOutput& output_;
  std::mt19937_64 rng_;
  sim::MovementWorld world_;
  Phase phase_ = Phase::Lobby;
  std::vector<Player> players_;  // ordered by number
  struct Reservation {
    std::string userId;
    double until = 0.0;
  };
  std::vector<Reservation> reservations_;
  std::vector<std::int8_t> ordinaryTasks_;
  std::vector<std::uint8_t> imposterNumbers_;
  int totalTasks_ = 0;
  int tasksDone_ = 0;

  double time_ = 0.0;
  bool started_ = false;  // the clock has been read once
  double lastUpdate_ = 0.0;
  double stepClock_ = 0.0;
  double nextWorldState_ = 0.0;
  std::optional<double> startableSince_;

  flatbuffers::FlatBufferBuilder builder_{1024};
  skarvel::schema::AlignedBytes payloadAlign_;
  DropCounter drops_{"room"};
};

}  // namespace server
