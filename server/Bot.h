// A server-side player. In the lobby it wanders the station's waypoint graph. In a match it
// plays through the room's own rules, exactly as a client's requests would: an Agent walks to
// its task stations, does its tasks with plausible timings, repairs sabotages, reports a body it
// sees and now and then calls a meeting; an Imposter fakes tasks, follows a target, kills when
// alone with it and off cooldown, vents away and sabotages now and then; a ghost finishes its
// tasks. In a meeting it votes for a player it saw near a body, else skips.
//
// Meetings, sabotage and kills by bots are behind the room's settings BotMeetings, BotSabotage and
// BotKills.
// One movement input per physics step, applied by the room with the same rule as a client's.
#pragma once

#include <flatbuffers/flatbuffers.h>

#include <cstdint>
#include <random>
#include <string_view>

#include "sim/BotWalker.h"
#include "sim/MovementWorld.h"
#include "sim/WaypointGraph.h"

namespace server {

namespace sim = skarvel::sim;
class Room;

class Bot {
 public:
  // How far a bot sees, world units: bodies and kills within it are noticed.
  static constexpr float kSight = 7.0f;

  // `room`, `graph` and `world` must outlive the bot; `number` is its player number.
  Bot(Room& room, int number, const sim::WaypointGraph& graph, const sim::MovementWorld& world,
      std::uint64_t seed);

  // The input for the next step of a bot standing at `position`, moving `speed` units a second;
  // may send the bot's requests to the room first.
  sim::Vec2 NextInput(sim::Vec2 position, float speed);
  // Forgets the route and the current errand (after a teleport such as the return to spawn).
  void Reset();
  // A meeting has opened; a sabotage has started.
  void OnMeeting();
  void OnSabotage(int id);
  // A chat line reached the bot: an accusation ("I saw <name> ...") sways a bot without a
  // suspect of its own.
  void OnChat(int sender, std::string_view text);
  // A kill happened at `where`; a bot that sees it suspects the killer.
  void OnKill(int killer, sim::Vec2 where);

 private:
  enum class Errand : std::uint8_t { None, Walk, Task, Fix, Hunt, Vent, Wait };

  sim::Vec2 Wander(sim::Vec2 position, float speed);
  sim::Vec2 PlayAgent(sim::Vec2 position, float speed);
  sim::Vec2 PlayImposter(sim::Vec2 position, float speed);
  void Meet();
  // Walks towards `target` (a point near the graph): along the graph, then straight on.
  sim::Vec2 GoTo(sim::Vec2 position, sim::Vec2 target, float speed);
  void Look(sim::Vec2 position);
  bool AloneWith(int victim) const;
  double Now() const;
  double Uniform(double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng_);
  }
  void Send(int endpoint, const flatbuffers::FlatBufferBuilder& request);

  Room& room_;
  int number_;
  const sim::WaypointGraph& graph_;
  const sim::MovementWorld& world_;
  sim::BotWalker walker_;
  std::mt19937_64 rng_;
  // Steps to stand still between two walks, so bots do not look like a conveyor belt.
  int pauseSteps_ = 0;

  Errand errand_ = Errand::None;
  int errandTarget_ = 0;    // task ID, repair station, victim or vent
  double errandUntil_ = 0;  // when a timed errand (task, wait, vent) is over
  bool errandStarted_ = false;
  sim::Vec2 goal_;
  int goalWaypoint_ = -1;
  double nextThink_ = 0;
  double nextVote_ = -1;
  int suspect_ = 0;
  bool witnessed_ = false;
  bool accused_ = false;  // told the meeting whom it suspects
  bool reported_ = false;
  bool willFix_ = false;
  int ventHops_ = 0;
};

}  // namespace server
