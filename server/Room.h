// One room of the game server: the lobby (roster, player numbers, colours), the movement of
// every player with the shared rules, the world states, the start of the match, and the rules of
// play: kills, body reports, emergency meetings and votes, tasks, sabotages and their repairs,
// vents, cameras, the admin table, chat, and every end of a match.
//
// Every request is judged against the room's own state and the positions it holds itself. A
// request the rules refuse is answered with Success false where its answer has that field and
// is otherwise dropped without an answer; both are counted. Each kind of request has its own
// rate limit so a modified client cannot flood the room.
//
// The room knows nothing of connections: a human player carries the tag its owner gave at the
// join, and everything the room sends goes to RoomOutput with that tag. Bots are players
// without a tag. Every payload from a client is verified and bounded; what fails is dropped and
// counted.
//
// Time: Update(time) with seconds on one never-decreasing clock, the same clock that stamps
// OnMessage. Bots step at 60 Hz of that clock, world states go out at 30 Hz.
#pragma once

#include <algorithm>
#include <array>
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
#include "sim/GameConfig.h"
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
  static constexpr std::uint8_t kReasonVote = 1;
  static constexpr std::uint8_t kReasonTasks = 2;
  static constexpr std::uint8_t kReasonKills = 3;
  static constexpr std::uint8_t kReasonImposterLeft = 4;
  static constexpr std::uint8_t kReasonImpostersEqualAgents = 5;
  static constexpr std::uint8_t kReasonSabotage = 6;
  // Requests of one kind a player may make per second, and the burst above that rate.
  static constexpr double kRequestsPerSecond = 4.0;
  static constexpr double kRequestBurst = 8.0;
  // Reach: a request counts as in reach when any of the player's positions of this many recent
  // seconds was, give or take kReachSlack units (the client saw itself there a moment ago).
  static constexpr double kReachHistorySeconds = 0.5;
  static constexpr float kReachSlack = 0.25f;
  static constexpr std::size_t kTrailLength = 32;
  // Chat: characters per message and seconds between two messages of one player.
  static constexpr std::size_t kMaxChatCharacters = 100;
  static constexpr double kChatInterval = 3.0;
  static constexpr int kEndpointCount = 40;
  // A vote's value in VotingResult for a player who did not vote; it names nobody.
  static constexpr std::int8_t kNoVote = 0;
  static constexpr std::int8_t kSkipVote = -1;
  // Inputs a player may have applied per second of real time, and the burst above that rate
  // that makes up for datagrams arriving in clumps.
  static constexpr double kInputsPerSecond = 60.0;
  static constexpr double kInputBurst = 30.0;
  // Inputs read from one InputState; a client repeats at most 25 unconfirmed ones.
  static constexpr std::size_t kMaxInputsPerMessage = 64;
  static constexpr double kWorldStateInterval = 1.0 / 30.0;
  static constexpr int kColorCount = 12;

  static constexpr std::array<double, kEndpointCount> FullBudget() {
    std::array<double, kEndpointCount> budget{};
    for (double& b : budget) b = kRequestBurst;
    return budget;
  }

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
    // The connection dropped during the match: the seat and the figure are held (tag -1, the
    // figure stands still) until awayUntil, for the same user to come back to.
    bool away = false;
    double awayUntil = 0.0;

    // Play.
    std::vector<bool> taskDone;  // parallel to tasks
    int vent = 0;                // the vent the player sits in, 0 outside
    int meetingsCalled = 0;
    double killReadyAt = 0.0;
    int openTask = 0;  // the task (or repair station) whose minigame the server let it open
    bool openTaskIsFix = false;
    double openTaskSince = 0.0;
    bool watchingCamera = false;
    bool watchingSensors = false;
    double lastChat = -1e9;
    bool voted = false;
    std::int8_t vote = kNoVote;
    std::array<double, kEndpointCount> requestBudget = FullBudget();
    // Recent server positions, newest at trail[(trailNext + kTrailLength - 1) % kTrailLength].
    struct Sample {
      double time = -1e9;
      sim::Vec2 pos;
    };
    std::array<Sample, kTrailLength> trail{};
    std::size_t trailNext = 0;

    int TasksLeft() const {
      return static_cast<int>(std::count(taskDone.begin(), taskDone.end(), false));
    }
  };

  enum class Meeting : std::uint8_t { None, Discussion, Voting, Result };

  struct Body {
    int player = 0;
    sim::Vec2 pos;
  };

  struct JoinResult {
    int player = 0;       // 0 when refused
    std::string refusal;  // the reason, shown to the user
  };

  // What the room's generator (role picks, task lists, bots) starts from: one 64-bit value for a
  // repeatable run, or 256 bits when nothing may be guessed from it.
  struct Seed {
    Seed(std::uint64_t value) : words{value}, wide(false) {}  // NOLINT: a number is a seed
    explicit Seed(const std::array<std::uint64_t, 4>& value) : words(value), wide(true) {}
    std::array<std::uint64_t, 4> words{};
    bool wide = false;
  };

  // The station, graph and tables must outlive the room.
  Room(std::string code, const MatchSettings& settings, const sim::Station& station,
       const sim::WaypointGraph& graph, const sim::GameConfig& config, Seed seed,
       RoomOutput& output);
  ~Room();
  Room(const Room&) = delete;
  Room& operator=(const Room&) = delete;

  const std::string& Code() const { return code_; }
  // A private room is reached only by its code: public match-making never seats anyone in it.
  bool IsPrivate() const { return private_; }
  void SetPrivate(bool isPrivate) { private_ = isPrivate; }
  double Time() const { return time_; }
  Phase GetPhase() const { return phase_; }
  const MatchSettings& Settings() const { return settings_; }
  int PlayerCount() const { return static_cast<int>(players_.size()); }
  int HumanCount() const;

  // Seats held for users the router sent here, until `until` (seconds of the room clock).
  void Reserve(const std::string& userId, double until);
  // Gives up the seat held for the user, if any (the user went to another room).
  void Release(const std::string& userId);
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
  // Whether a lobby that waited IdealWaitTimeInSeconds since its last join or departure with too
  // few players fills up with bots, so the waiting screen's countdown ends in a match (rooms
  // that start with bots).
  void SetFillWithBots(bool fill) { fillWithBots_ = fill; }
  // Starts the match at once, humans or not (bot-only matches of tests and benchmarks); false
  // outside the lobby or with fewer than two players.
  bool StartNow(double time);
  // The player is gone (disconnected): PlayerDisconnect to the others, then the end rules.
  void Leave(int player);
  // The player's connection dropped at `time`. During the match a human's seat is held for the
  // rejoin grace window (the figure stands still and the others see it as away; an away Imposter
  // keeps the match going); in the lobby, or with no window, it is Leave.
  void Disconnect(int player, double time);
  // True while the match holds an away seat for that user.
  bool HoldsSeatFor(const std::string& userId, double time) const;
  // The number of the human joined under `tag`'s user, 0 when none is (for a user coming back
  // on a new connection before the old one was seen to drop).
  int NumberOf(const std::string& userId) const;
  // A message from the player with that number.
  void OnMessage(int player, UDPPackets::GameUDPEndpoints endpoint,
                 std::span<const std::uint8_t> payload, double time);
  void Update(double time);

  const Player* FindPlayer(int number) const;
  const std::vector<Player>& Players() const { return players_; }
  sim::Vec2 Position(int number) const { return world_.Position(number); }
  const sim::MovementWorld& World() const { return world_; }
  const sim::Station& GetStation() const { return station_; }
  const sim::GameConfig& Config() const { return config_; }
  DropCounter& Drops() { return drops_; }
  // Well-formed requests that the rules refused.
  DropCounter& Refusals() { return refusals_; }

  // Puts a player at p at once, its recent positions included (setting up tests and tools).
  bool Place(int number, sim::Vec2 p);

  // Rule state, for bots and tests.
  Meeting GetMeeting() const { return meeting_; }
  const std::vector<Body>& Bodies() const { return bodies_; }
  int TasksDone() const { return tasksDone_; }
  int TotalTasks() const { return totalTasks_; }
  int CurrentSabotage() const { return currentSabotage_; }
  const std::vector<int>& FixStationsLeft() const { return fixLeft_; }
  int CameraWatchers() const { return cameraWatchers_; }
  double MatchStartTime() const { return matchStart_; }
  std::uint8_t EndReason() const { return endReason_; }
  std::uint8_t EndWinner() const { return endWinner_; }
  // True once the match has ended and its end screen has had its time: the owner disconnects
  // the room's clients and drops the room.
  bool ShouldClose(double time) const { return phase_ == Phase::Ended && time >= closeAt_; }
  // Whether a request of the player would be accepted now (the same checks the request goes
  // through; bots ask before they act).
  bool InReachOf(int number, sim::Vec2 target, float targetReach) const;
  bool CanKill(int killer, int victim) const;
  bool SabotageReady(int id) const;
  // The shortest time a task's minigame can be solved in, from its own fixed delays.
  double MinimumTaskSeconds(int taskId) const;
  // The requests a bot makes go through the same handlers as a client's.
  void BotRequest(int number, UDPPackets::GameUDPEndpoints endpoint,
                  const flatbuffers::FlatBufferBuilder& request);

 private:
  Player* Find(int number);
  int FreeNumber() const;
  int FreeColor() const;
  flatbuffers::Offset<UDPPackets::Player> WritePlayer(flatbuffers::FlatBufferBuilder& builder,
                                                      const Player& player) const;
  void SendTo(const Player& player, UDPPackets::GameUDPEndpoints endpoint, bool reliable);
  // An away player back on a new connection: JoinMatchAck and MatchRejoinState to it alone.
  JoinResult Rejoin(Player& player, int tag);
  // The roster entry as `viewer` may see it: its own role, and the other Imposters' for an
  // Imposter.
  flatbuffers::Offset<UDPPackets::Player> WritePlayerFor(flatbuffers::FlatBufferBuilder& builder,
                                                         const Player& player,
                                                         const Player& viewer) const;
  void ExpireAwaySeats(double time);
  void SendToAllBut(int number, UDPPackets::GameUDPEndpoints endpoint);
  void HandleInput(Player& player, std::span<const std::uint8_t> payload);
  void HandleCustomize(Player& player, std::span<const std::uint8_t> payload);
  void HandleRequest(Player& player, UDPPackets::GameUDPEndpoints endpoint,
                     std::span<const std::uint8_t> payload);
  void HandleKill(Player& player, std::span<const std::uint8_t> payload);
  void HandleReport(Player& player, std::span<const std::uint8_t> payload);
  void HandleEmergency(Player& player, std::span<const std::uint8_t> payload);
  void HandleVote(Player& player, std::span<const std::uint8_t> payload);
  void HandleChat(Player& player, std::span<const std::uint8_t> payload);
  void HandleTaskStart(Player& player, std::span<const std::uint8_t> payload);
  void HandleTaskEnd(Player& player, std::span<const std::uint8_t> payload);
  void HandleSabotage(Player& player, std::span<const std::uint8_t> payload);
  void HandleFixStart(Player& player, std::span<const std::uint8_t> payload);
  void HandleFixEnd(Player& player, std::span<const std::uint8_t> payload);
  void HandleVent(Player& player, UDPPackets::GameUDPEndpoints endpoint,
                  std::span<const std::uint8_t> payload);
  void HandleCamera(Player& player, bool access);
  void HandleSensors(Player& player, bool access);
  void Refuse(const char* reason) { refusals_.Drop(reason, time_); }
  void SendToAll(UDPPackets::GameUDPEndpoints endpoint);
  void RecordTrail();
  void ResetTrail(Player& player);
  bool InReach(const Player& player, sim::Vec2 target, float targetReach) const;
  bool Playing() const { return phase_ == Phase::Playing && meeting_ == Meeting::None; }
  void OpenMeeting();
  void StartVotingPhase();
  void FinishVoting();
  void ResumePlay();
  void UpdateRules(double time);
  void CompleteTask(Player& player, int taskId);
  void StartSabotage(const Skarvel::Config::Sabotage& record);
  void FinishSabotage(int id);
  void FinishDoorJam(std::size_t index);
  void CheckTasksEnd();
  void LeaveDuringPlay(Player& player);
  void StepBots();
  void SendWorldStates();
  void UpdateStart(double time);
  void StartMatch();
  void CheckEnd();
  void EndMatch(std::uint8_t winner, std::uint8_t reason);
  void Drop(const char* reason) { drops_.Drop(reason, time_); }

  std::string code_;
  bool private_ = false;
  MatchSettings settings_;
  const sim::Station& station_;
  const sim::WaypointGraph& graph_;
  const sim::GameConfig& config_;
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
  double rosterChangedAt_ = 0.0;
  bool fillWithBots_ = false;

  // Rules.
  double matchStart_ = 0.0;
  double closeAt_ = 0.0;
  std::uint8_t endReason_ = 0;
  std::uint8_t endWinner_ = 0;
  std::vector<Body> bodies_;
  Meeting meeting_ = Meeting::None;
  double meetingStageEnds_ = 0.0;
  // Who called the running meeting, and the dead player of a report (0 for an emergency).
  int meetingCaller_ = 0;
  int meetingBody_ = 0;
  double buttonReadyAt_ = 0.0;
  int cameraWatchers_ = 0;
  // Sabotage: the running station-wide one (0 none), its deadline, the repair stations left; the
  // running door jams; the sabotage buttons an Imposter's client holds, as ready times (infinity:
  // disabled until a later rule gives it a cooldown), the map button and the uses of the
  // limited ones.
  int currentSabotage_ = 0;
  double sabotageEndsAt_ = 0.0;
  std::vector<int> fixLeft_;
  struct DoorJam {
    int id = 0;
    std::string room;
    double endsAt = 0.0;
  };
  std::vector<DoorJam> doorJams_;
  std::vector<double> sabotageReadyAt_;  // by sabotage ID
  std::vector<int> sabotageUses_;        // by sabotage ID
  double sabotageMapReadyAt_ = 0.0;

  flatbuffers::FlatBufferBuilder builder_{1024};
  skarvel::schema::AlignedBytes payloadAlign_;
  DropCounter drops_{"room"};
  DropCounter refusals_{"room refused"};
  std::vector<std::uint8_t> botRequest_;
  double lastTrail_ = -1e9;
};

}  // namespace server
