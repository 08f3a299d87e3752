/*
 * Plays one bot's seat in a room, turning the room's state into a movement input and requests.
 * NextInput is the way in: it wanders outside play, talks and votes during a meeting, and
 * otherwise plays as agent or imposter. Those two pick an errand with a target, steer to it with
 * GoTo and send requests to the room. Events arrive between inputs through the On methods, which
 * together with Look settle the suspect that Meet accuses and votes for. Waits are measured on the
 * room's clock, except the pause in Wander, which counts calls.
 */
#include "server/Bot.h"

#include <algorithm>
#include <limits>

#include "server/Room.h"

namespace server {

using UDPPackets::GameUDPEndpoints;

namespace {

// Seconds between two looks at the surroundings (reach, witnesses, bodies).
constexpr double kThinkInterval = 0.25;
// A bot stands within this distance of a station or a victim before it asks.
constexpr float kCloseEnough = 1.0f;
// Other living players this close see a kill.
constexpr float kWitnessDistance = 6.0f;

}  // namespace

Bot::Bot(Room& room, int number, const sim::WaypointGraph& graph, const sim::MovementWorld& world,
         std::uint64_t seed)
    : room_(room),
      number_(number),
      graph_(graph),
      world_(world),
      walker_(graph, &world),
      rng_(seed) {}

double Bot::Now() const { return room_.Time(); }

// Drops the errand and the route but leaves suspicion and timers alone, so it can also run in the
// middle of a match.
void Bot::Reset() {
  walker_.ClearGoal();
  errand_ = Errand::None;
  errandStarted_ = false;
  goalWaypoint_ = -1;
  ventHops_ = 0;
}

// suspect_ and witnessed_ stay as they are, because Meet still needs them for the accusation and
// the vote. A nextVote_ of -1 means that no time has been drawn yet.
void Bot::OnMeeting() {
  Reset();
  nextVote_ = -1;
  reported_ = false;
  accused_ = false;
}

// One draw per sabotage decides whether this bot is willing to help, so about half of them are;
// PlayAgent reads the answer.
void Bot::OnSabotage(int) { willFix_ = Uniform(0.0, 1.0) < 0.5; }

// Takes up another player's accusation seven times in ten, and only while the bot has no suspect
// of its own. The opening words looked for are the ones Meet sends.
void Bot::OnChat(int sender, std::string_view text) {
  constexpr std::string_view kAccusation = "I saw ";
  if (sender == number_ || suspect_ != 0 || text.substr(0, kAccusation.size()) != kAccusation) {
    return;
  }
  const std::string_view rest = text.substr(kAccusation.size());
  for (const Room::Player& p : room_.Players()) {
    if (p.number == number_ || p.name.empty() || rest.substr(0, p.name.size()) != p.name) continue;
    if (rest.size() > p.name.size() && rest[p.name.size()] != ' ') continue;
    if (Uniform(0.0, 1.0) < 0.7) suspect_ = p.number;
    return;
  }
}

// A living agent near enough blames the killer outright, replacing a suspect taken from chat or
// from Look. witnessed_ then stops Look from changing that suspect.
void Bot::OnKill(int killer, sim::Vec2 where) {
  const Room::Player* me = room_.FindPlayer(number_);
  if (me == nullptr || !me->alive || me->imposter || killer == number_) return;
  if (sim::Distance(room_.Position(number_), where) <= kSight) {
    suspect_ = killer;
    witnessed_ = true;
  }
}

// The caller must have finished the builder. PlayAgent and PlayImposter read the room again
// straight after some requests, so they rely on the request being handled before this returns.
void Bot::Send(int endpoint, const flatbuffers::FlatBufferBuilder& request) {
  room_.BotRequest(number_, static_cast<GameUDPEndpoints>(endpoint), request);
}

sim::Vec2 Bot::NextInput(sim::Vec2 position, float speed) {
  const Room::Player* me = room_.FindPlayer(number_);
  // Past this test the player is known to exist, which PlayAgent and PlayImposter count on when
  // they dereference FindPlayer without a check.
  if (me == nullptr || room_.GetPhase() != Room::Phase::Playing) return Wander(position, speed);
  if (room_.GetMeeting() != Room::Meeting::None) {
    Meet();
    return {};
  }
  if (Now() >= nextThink_) Look(position);
  return me->imposter ? PlayImposter(position, speed) : PlayAgent(position, speed);
}

sim::Vec2 Bot::Wander(sim::Vec2 position, float speed) {
  if (walker_.HasGoal()) {
    return walker_.Steer(position, speed);
  }
  // The pause is drawn when a goal is set but counts down only while the walker has none, so it
  // becomes a rest of 0 to 120 calls between two walks.
  if (pauseSteps_ > 0) {
    --pauseSteps_;
    return {};
  }
  // An empty graph would give the draw below the range 0 to -1, which the distribution does not
  // allow.
  if (graph_.Size() == 0) {
    return {};
  }
  std::uniform_int_distribution<int> pick(0, graph_.Size() - 1);
  if (!walker_.SetGoal(position, pick(rng_))) {
    pauseSteps_ = 30;  // nowhere reachable from here now (a shut door); try again shortly
    return {};
  }
  pauseSteps_ = std::uniform_int_distribution<int>(0, 120)(rng_);
  return walker_.Steer(position, speed);
}

// Heads straight for a target that is near with an open way to it, and otherwise for the waypoint
// nearest to it. It is called anew for each input, so the target may move, as a hunted player
// does.
sim::Vec2 Bot::GoTo(sim::Vec2 position, sim::Vec2 target, float speed) {
  const float distance = sim::Distance(position, target);
  if (distance < 0.05f) return {};
  // Ghosts could cut through walls but keep to the corridors like everybody else.
  const bool straight =
      distance < 3.0f &&
      world_.GetStation().IsSegmentWalkable(position, target, sim::Station::kPlayerRadius) &&
      world_.IsPathOpen(position, target);
  if (straight) {
    walker_.ClearGoal();
    goalWaypoint_ = -1;
    // The input is a share of full speed. With a step of 0.1, a target 0.3 away gives length 1,
    // while one 0.08 away gives 0.8, which ends on the target instead of past it.
    const float step = speed * sim::MovementWorld::kStepSeconds;
    const sim::Vec2 d = target - position;
    return d * (distance > step ? 1.0f / distance : 1.0f / std::max(step, 1e-6f));
  }
  const int waypoint = graph_.Nearest(target);
  // The route in hand is kept until the nearest waypoint changes or the walker has no goal left.
  if (waypoint != goalWaypoint_ || !walker_.HasGoal()) {
    goalWaypoint_ = waypoint;
    if (walker_.LastReached() == waypoint && !walker_.HasGoal()) {
      // At the waypoint nearest the target but no straight way on: step towards it anyway.
      const sim::Vec2 d = target - position;
      return d * (1.0f / distance);
    }
    if (!walker_.SetGoal(position, waypoint)) {
      goalWaypoint_ = -1;
      return {};
    }
  }
  return walker_.Steer(position, speed);
}

void Bot::Look(sim::Vec2 position) {
  nextThink_ = Now() + kThinkInterval;
  // A body in sight: remember who stands nearest it as the suspect, unless the kill was seen.
  for (const Room::Body& body : room_.Bodies()) {
    if (witnessed_ || sim::Distance(body.pos, position) > kSight) continue;
    // Starts afresh for each body, so with several in sight the last one that has somebody near it
    // decides the suspect.
    float best = std::numeric_limits<float>::max();
    for (const Room::Player& p : room_.Players()) {
      if (!p.alive || p.number == number_) continue;
      const float d = sim::Distance(room_.Position(p.number), body.pos);
      if (d < best && d < kSight) {
        best = d;
        suspect_ = p.number;
      }
    }
  }
}

// Other imposters do not count as witnesses. The distance is taken from the victim, not from the
// bot: a living agent 5 away from the victim prevents the kill, one exactly 6 away does not.
bool Bot::AloneWith(int victim) const {
  const sim::Vec2 at = room_.Position(victim);
  for (const Room::Player& p : room_.Players()) {
    if (!p.alive || p.number == number_ || p.number == victim || p.imposter) continue;
    if (sim::Distance(room_.Position(p.number), at) < kWitnessDistance) return false;
  }
  return true;
}

void Bot::Meet() {
  const Room::Player* me = room_.FindPlayer(number_);
  if (me == nullptr || !me->alive || me->voted) return;
  // In the discussion a bot that suspects someone says so once.
  if (room_.GetMeeting() == Room::Meeting::Discussion && !accused_ && suspect_ != 0 &&
      !me->imposter) {
    const Room::Player* suspect = room_.FindPlayer(suspect_);
    if (suspect != nullptr && suspect->alive) {
      // nextVote_ times both the accusation and the vote. It is set back to -1 after accusing, so
      // that the vote draws a delay of its own.
      if (nextVote_ < 0) nextVote_ = Now() + Uniform(1.0, 3.0);
      if (Now() < nextVote_) return;
      accused_ = true;
      nextVote_ = -1;
      flatbuffers::FlatBufferBuilder b(128);
      b.Finish(UDPPackets::CreateChatMessage(
          b, static_cast<std::uint8_t>(number_),
          b.CreateString("I saw " + suspect->name + " near the body")));
      Send(static_cast<int>(GameUDPEndpoints::ChatMessage), b);
    }
    return;
  }
  if (room_.GetMeeting() != Room::Meeting::Voting) return;
  if (nextVote_ < 0) nextVote_ = Now() + Uniform(1.0, 6.0);
  if (Now() < nextVote_) return;
  const Room::Player* suspect = room_.FindPlayer(suspect_);
  // -1 names no player: it is sent when nobody is suspected, or when the suspect is dead, gone or
  // the bot itself.
  const int vote = suspect != nullptr && suspect->alive && suspect_ != number_ ? suspect_ : -1;
  flatbuffers::FlatBufferBuilder b(64);
  b.Finish(UDPPackets::CreateRegisterVote(b, static_cast<std::uint8_t>(number_),
                                          static_cast<std::int8_t>(vote)));
  Send(static_cast<int>(GameUDPEndpoints::RegisterVote), b);
  // The suspicion is spent with the vote. Kept, it would carry into the next round and stop OnChat
  // from taking up a new one.
  suspect_ = 0;
  witnessed_ = false;
}

// Looks for a body first, then for a repair, then follows the errand in hand. A dead agent skips
// reports, repairs and the button but still does its tasks.
sim::Vec2 Bot::PlayAgent(sim::Vec2 position, float speed) {
  const Room::Player& me = *room_.FindPlayer(number_);
  const MatchSettings& settings = room_.Settings();
  flatbuffers::FlatBufferBuilder b(64);

  // Report a body in reach.
  if (me.alive && settings.botMeetings != 0 && !reported_) {
    for (const Room::Body& body : room_.Bodies()) {
      if (room_.InReachOf(number_, body.pos, sim::Station::kPlayerRadius)) {
        // Set before the request, so a refused report is not sent again on each call; OnMeeting
        // clears it.
        reported_ = true;
        b.Finish(UDPPackets::CreateReportBody(b, static_cast<std::uint8_t>(body.player)));
        Send(static_cast<int>(GameUDPEndpoints::ReportBody), b);
        return {};
      }
    }
  }

  // A running repair: walk to a station still to be fixed, open it, solve it.
  if (me.alive && settings.botRepairs != 0 && room_.CurrentSabotage() != 0 &&
      !room_.FixStationsLeft().empty() && willFix_ && errand_ != Errand::Task) {
    // The target is kept while it still needs fixing and drawn again once it has left the list. A
    // task already under way is finished first, since the condition above passes it by.
    const std::vector<int>& left = room_.FixStationsLeft();
    if (errand_ != Errand::Fix ||
        std::find(left.begin(), left.end(), errandTarget_) == left.end()) {
      errand_ = Errand::Fix;
      errandStarted_ = false;
      errandTarget_ = left[std::uniform_int_distribution<std::size_t>(0, left.size() - 1)(rng_)];
    }
  } else if (errand_ == Errand::Fix) {
    // Reached when nothing is left to repair, for instance, or when the bot has died on the way;
    // the next block then looks for a task.
    errand_ = Errand::None;
  }

  if (errand_ == Errand::None || errand_ == Errand::Walk) {
    // Next task not done yet.
    errand_ = Errand::None;
    // taskDone runs parallel to tasks. The bot does not mark a task done itself, so one that the
    // room has not recorded as done is chosen again.
    for (std::size_t i = 0; i < me.tasks.size(); ++i) {
      if (!me.taskDone[i]) {
        errand_ = Errand::Task;
        errandTarget_ = me.tasks[i];
        errandStarted_ = false;
        break;
      }
    }
    // Now and then the emergency button, once the tasks allow a detour.
    if (me.alive && settings.botMeetings != 0 &&
        me.meetingsCalled < settings.maxEmergencyMeetings && Uniform(0.0, 1.0) < 0.05) {
      errand_ = Errand::Walk;
      errandTarget_ = -1;
    }
    if (errand_ == Errand::None) return Wander(position, speed);
  }

  if (errand_ == Errand::Walk) {
    const sim::UsableObject* button = world_.GetStation().FindObject("EmergencyButton");
    if (button == nullptr) {
      errand_ = Errand::None;
      return {};
    }
    if (room_.InReachOf(number_, button->pos, button->reach)) {
      b.Finish(UDPPackets::CreateEmergencyMeeting(b, static_cast<std::uint8_t>(number_)));
      Send(static_cast<int>(GameUDPEndpoints::EmergencyMeeting), b);
      errand_ = Errand::None;
      return {};
    }
    return GoTo(position, button->pos, speed);
  }

  const sim::TaskStation* station = world_.GetStation().FindTaskStation(errandTarget_);
  if (station == nullptr) {
    errand_ = Errand::None;
    return {};
  }
  const bool fix = errand_ == Errand::Fix;
  if (!errandStarted_) {
    if (sim::Distance(position, station->pos) > kCloseEnough) {
      return GoTo(position, station->pos, speed);
    }
    if (fix) {
      b.Finish(UDPPackets::CreateSabotageTaskStart(b, static_cast<std::int8_t>(errandTarget_)));
      Send(static_cast<int>(GameUDPEndpoints::SabotageTaskStart), b);
    } else {
      b.Finish(UDPPackets::CreateTaskStart(b, static_cast<std::int8_t>(errandTarget_)));
      Send(static_cast<int>(GameUDPEndpoints::TaskStart), b);
    }
    // The room's openTask, not the sending of the request, tells whether the station opened.
    const Room::Player* again = room_.FindPlayer(number_);
    if (again == nullptr || again->openTask != errandTarget_) {
      errand_ = Errand::None;  // refused: think again
      return {};
    }
    errandStarted_ = true;
    // With a minimum of 5 seconds the end is sent 6 to 9 seconds after the start, so it does not
    // come before the room's minimum.
    const double least = room_.MinimumTaskSeconds(errandTarget_);
    errandUntil_ = Now() + least + Uniform(1.0, 4.0);
    return {};
  }
  if (Now() < errandUntil_) return {};
  if (fix) {
    b.Finish(UDPPackets::CreateSabotageTaskEnd(b, static_cast<std::int8_t>(room_.CurrentSabotage()),
                                               static_cast<std::int8_t>(errandTarget_)));
    Send(static_cast<int>(GameUDPEndpoints::SabotageTaskEnd), b);
  } else {
    b.Finish(UDPPackets::CreateTaskEnd(b, static_cast<std::int8_t>(errandTarget_)));
    Send(static_cast<int>(GameUDPEndpoints::TaskEnd), b);
  }
  // Cleared without asking whether the end was accepted; the next call chooses from the room's
  // state again.
  errand_ = Errand::None;
  errandStarted_ = false;
  return {};
}

// The order matters: sabotage comes before the test for being alive because the dead may do it
// too, and a bot in a vent gets no further than the vent. Each branch that finishes b returns in
// the same call, so b carries at most one request.
sim::Vec2 Bot::PlayImposter(sim::Vec2 position, float speed) {
  const Room::Player& me = *room_.FindPlayer(number_);
  const MatchSettings& settings = room_.Settings();
  flatbuffers::FlatBufferBuilder b(64);

  // Sabotage now and then (alive or dead).
  if (settings.botSabotage != 0 && Uniform(0.0, 1.0) < 1.0 / (60.0 * 10.0)) {
    // The chance above is 1 in 600 for each call, which at 60 calls a second makes one try in
    // about ten seconds.
    const auto& list = room_.Config().SabotageList();
    if (!list.empty()) {
      int id = list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(rng_)]->ID();
      // The reactor is the sabotage that can win the match: it is the favourite when ready.
      const auto* reactor = room_.Config().FindSabotage("Energy");
      if (reactor != nullptr && room_.SabotageReady(reactor->ID()) && Uniform(0.0, 1.0) < 0.5) {
        id = reactor->ID();
      }
      // When the chosen sabotage is not ready, nothing is sent and the bot goes on with the rest
      // of its play.
      if (room_.SabotageReady(id)) {
        b.Finish(UDPPackets::CreateSabotage(b, static_cast<std::int8_t>(id)));
        Send(static_cast<int>(GameUDPEndpoints::Sabotage), b);
        return {};
      }
    }
  }
  if (!me.alive) return Wander(position, speed);

  // Inside a vent: hop once or twice, then come out.
  if (me.vent != 0) {
    // Inside a vent errandUntil_ is the earliest time for the next move, not the end of a task.
    if (Now() < errandUntil_) return {};
    const std::vector<int> next = world_.GetStation().VentDestinations(me.vent);
    if (ventHops_ > 0 && !next.empty()) {
      --ventHops_;
      const int to = next[std::uniform_int_distribution<std::size_t>(0, next.size() - 1)(rng_)];
      b.Finish(UDPPackets::CreateNavigateToVent(b, static_cast<std::uint8_t>(to)));
      Send(static_cast<int>(GameUDPEndpoints::NavigateToVent), b);
    } else {
      b.Finish(UDPPackets::CreateExitVent(b, static_cast<std::uint8_t>(me.vent)));
      Send(static_cast<int>(GameUDPEndpoints::ExitVent), b);
      Reset();
    }
    errandUntil_ = Now() + Uniform(0.5, 1.5);
    return {};
  }

  // Kill when alone with a living Agent in reach and off cooldown; then vent away if one is near.
  if (Now() >= me.killReadyAt && room_.Settings().botKills != 0) {
    // Takes the first player that qualifies, whether or not it is the one being hunted.
    for (const Room::Player& p : room_.Players()) {
      if (p.imposter || !p.alive || !room_.CanKill(number_, p.number) || !AloneWith(p.number)) {
        continue;
      }
      b.Finish(UDPPackets::CreateKillPlayer(b, static_cast<std::uint8_t>(p.number)));
      Send(static_cast<int>(GameUDPEndpoints::KillPlayer), b);
      // The kill may have ended the match, and then there is no vent to ask for.
      if (room_.GetPhase() != Room::Phase::Playing) return {};
      for (const sim::Vent& vent : world_.GetStation().Vents()) {
        if (room_.InReachOf(number_, vent.pos, world_.GetStation().VentReach())) {
          // A second builder is needed, since b already holds the finished kill request.
          flatbuffers::FlatBufferBuilder v(64);
          v.Finish(UDPPackets::CreateEnterVent(v, static_cast<std::uint8_t>(vent.number)));
          Send(static_cast<int>(GameUDPEndpoints::EnterVent), v);
          ventHops_ = std::uniform_int_distribution<int>(1, 2)(rng_);
          errandUntil_ = Now() + Uniform(0.3, 1.0);
          break;
        }
      }
      Reset();
      return {};
    }
  }

  // Follow a target once the kill is near; fake a task otherwise.
  if (Now() + 3.0 >= me.killReadyAt) {
    // Hunting starts 3 seconds early: with the kill ready at 40, the bot closes in from 37. It
    // keeps its target until that player dies or is gone, then draws another among the living
    // agents.
    if (errand_ != Errand::Hunt || room_.FindPlayer(errandTarget_) == nullptr ||
        !room_.FindPlayer(errandTarget_)->alive) {
      std::vector<int> targets;
      for (const Room::Player& p : room_.Players()) {
        if (!p.imposter && p.alive) targets.push_back(p.number);
      }
      if (targets.empty()) return {};
      errand_ = Errand::Hunt;
      errandTarget_ =
          targets[std::uniform_int_distribution<std::size_t>(0, targets.size() - 1)(rng_)];
    }
    return GoTo(position, room_.Position(errandTarget_), speed);
  }
  // Faking sends no request: the bot walks to one of its listed stations and stands there for 3 to
  // 8 seconds.
  if (errand_ != Errand::Task) {
    if (me.tasks.empty()) return Wander(position, speed);
    errand_ = Errand::Task;
    errandTarget_ =
        me.tasks[std::uniform_int_distribution<std::size_t>(0, me.tasks.size() - 1)(rng_)];
    errandStarted_ = false;
  }
  const sim::TaskStation* station = world_.GetStation().FindTaskStation(errandTarget_);
  if (station == nullptr) {
    errand_ = Errand::None;
    return {};
  }
  if (!errandStarted_) {
    if (sim::Distance(position, station->pos) > kCloseEnough) {
      return GoTo(position, station->pos, speed);
    }
    errandStarted_ = true;  // stands at the station as if playing it
    errandUntil_ = Now() + Uniform(3.0, 8.0);
  }
  // With the errand cleared, the next call draws a station again, possibly the same one, or starts
  // the hunt if the kill is near.
  if (Now() >= errandUntil_) errand_ = Errand::None;
  return {};
}

}  // namespace server
