// The rules of play of a Room: who may kill, report, call a meeting, vote, chat, do a task,
// sabotage, repair, vent, or watch the cameras and the admin table, and what everybody hears
// about it. Every check uses the room's own positions and clock.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "schema/Buffers.h"
#include "server/Room.h"
#include "server/TaskTimings.h"
#include "server/VoteTally.h"

namespace server {

using UDPPackets::GameUDPEndpoints;

namespace {

// As a ready time this keeps a button locked, because time_ < kNever holds at every moment. As a
// deadline it is never reached. StartSabotage tells it from a running cooldown with std::isfinite.
constexpr double kNever = std::numeric_limits<double>::infinity();
constexpr int kDoorJamType = 1;

// Code points of a UTF-8 text, or SIZE_MAX when it is not well-formed UTF-8.
std::size_t CodePoints(std::string_view text) {
  // Walks from lead byte to lead byte and counts each character once. The two bytes C3 A9 count as
  // one: C3 >> 5 is 6, so the length is 2, and A9 >> 6 is 2, a proper continuation byte. An empty
  // text gives 0, which HandleChat turns away itself.
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t length = c < 0x80           ? 1
                         : (c >> 5) == 0x6  ? 2
                         : (c >> 4) == 0xE  ? 3
                         : (c >> 3) == 0x1E ? 4
                                            : 0;
    // A length of 0 means the byte cannot start a character, such as a stray continuation byte.
    // The second test stops a character cut off at the end of the text from making the loop below
    // read past it.
    if (length == 0 || i + length > text.size()) return SIZE_MAX;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2) return SIZE_MAX;
    }
    i += length;
    ++count;
  }
  return count;
}

// Splits the sabotages into two kinds with separate state: door jams, several of which may run at
// once in doorJams_, and station-wide ones, which share the single slot currentSabotage_.
bool IsDoorJam(const Skarvel::Config::Sabotage& record) { return record.Type() == kDoorJamType; }

}  // namespace

// Sends whatever finished message builder_ holds, so a caller must Clear and Finish first and must
// not build anything else in between. Dead players are included.
void Room::SendToAll(GameUDPEndpoints endpoint) {
  for (const Player& p : players_) SendTo(p, endpoint, true);
}

void Room::BotRequest(int number, GameUDPEndpoints endpoint,
                      const flatbuffers::FlatBufferBuilder& request) {
  // A number without a player, or one that belongs to a human, is ignored silently. The request
  // must already be finished, since FlatBuffers gives out the buffer only then.
  Player* player = Find(number);
  if (player == nullptr || !player->bot) return;
  // The request's bytes are copied: the handlers build their answers in builder_.
  botRequest_.assign(request.GetBufferPointer(), request.GetBufferPointer() + request.GetSize());
  HandleRequest(*player, endpoint, botRequest_);
}

void Room::HandleRequest(Player& player, GameUDPEndpoints endpoint,
                         std::span<const std::uint8_t> payload) {
  // The endpoint is used as an index into the player's budgets, so its range is checked before
  // anything is read from the array.
  const auto kind = static_cast<std::size_t>(endpoint);
  if (kind >= player.requestBudget.size()) {
    Drop("message this room does not handle");
    return;
  }
  // Each kind of request has its own allowance that starts at kRequestBurst, 8. Eight requests of
  // one kind in a row pass and a ninth waits until the allowance is back at 1. A dropped request
  // costs nothing, but one that passes here is paid for even if its payload proves unreadable or
  // the rules refuse it.
  if (player.requestBudget[kind] < 1.0) {
    Drop("requests faster than a person makes them");
    return;
  }
  player.requestBudget[kind] -= 1.0;
  switch (endpoint) {
    case GameUDPEndpoints::KillPlayer:
      return HandleKill(player, payload);
    case GameUDPEndpoints::ReportBody:
      return HandleReport(player, payload);
    case GameUDPEndpoints::EmergencyMeeting:
      return HandleEmergency(player, payload);
    case GameUDPEndpoints::RegisterVote:
      return HandleVote(player, payload);
    case GameUDPEndpoints::ChatMessage:
      return HandleChat(player, payload);
    case GameUDPEndpoints::TaskStart:
      return HandleTaskStart(player, payload);
    case GameUDPEndpoints::TaskEnd:
      return HandleTaskEnd(player, payload);
    case GameUDPEndpoints::Sabotage:
      return HandleSabotage(player, payload);
    case GameUDPEndpoints::SabotageTaskStart:
      return HandleFixStart(player, payload);
    case GameUDPEndpoints::SabotageTaskEnd:
      return HandleFixEnd(player, payload);
    case GameUDPEndpoints::EnterVent:
    case GameUDPEndpoints::NavigateToVent:
    case GameUDPEndpoints::ExitVent:
      return HandleVent(player, endpoint, payload);
    case GameUDPEndpoints::AccessCamera:
      return HandleCamera(player, true);
    case GameUDPEndpoints::ReleaseCamera:
      return HandleCamera(player, false);
    case GameUDPEndpoints::AccessSensors:
      return HandleSensors(player, true);
    case GameUDPEndpoints::ReleaseSensors:
      return HandleSensors(player, false);
    default:
      Drop("message this room does not handle");
      return;
  }
}

// ---------------------------------------------------------------------------------------------
// Reach

bool Room::Place(int number, sim::Vec2 p) {
  // The trail is rewritten only after the world has accepted the position. When SetPosition fails,
  // both the figure and its recent positions stay as they were.
  Player* player = Find(number);
  if (player == nullptr || !world_.SetPosition(number, p)) return false;
  ResetTrail(*player);
  return true;
}

// Overwrites every sample with the present position, so it must run after the move. Otherwise a
// player taken to a vent or to its spawn would stay in reach of the old place for another half
// second. trailNext can stay where it is because all slots are now equal.
void Room::ResetTrail(Player& player) {
  for (Player::Sample& s : player.trail) s = {time_, world_.Position(player.number)};
}

// Fills the trail as a ring: after slot 31 the next sample goes to slot 0 over the oldest one. The
// 32 slots span the half second that InReach looks back only while samples come no faster than
// about 62 a second.
void Room::RecordTrail() {
  for (Player& p : players_) {
    p.trail[p.trailNext] = {time_, world_.Position(p.number)};
    p.trailNext = (p.trailNext + 1) % kTrailLength;
  }
}

bool Room::InReach(const Player& player, sim::Vec2 target, float targetReach) const {
  // The allowed distance is the sum of three parts. With a sensor reach of 1.0 and a target reach
  // of 0.5, for example, a player up to 1.75 units away is in reach, the last 0.25 being
  // kReachSlack.
  const float reach = station_.SensorReach() + targetReach + kReachSlack;
  if (sim::Distance(world_.Position(player.number), target) <= reach) return true;
  for (const Player::Sample& s : player.trail) {
    // Slots that were never written carry the time -1e9 and so fail the age test, which keeps
    // their default position from counting.
    if (s.time >= time_ - kReachHistorySeconds && sim::Distance(s.pos, target) <= reach) {
      return true;
    }
  }
  return false;
}

bool Room::InReachOf(int number, sim::Vec2 target, float targetReach) const {
  const Player* p = FindPlayer(number);
  return p != nullptr && InReach(*p, target, targetReach);
}

// ---------------------------------------------------------------------------------------------
// Kills, reports, meetings

bool Room::CanKill(int killerNumber, int victimNumber) const {
  // Changes nothing, so a bot can ask before it acts and HandleKill can rely on the same answer.
  // Naming oneself fails without a test of its own, since the killer must be an Imposter and the
  // victim must not be.
  const Player* killer = FindPlayer(killerNumber);
  const Player* victim = FindPlayer(victimNumber);
  if (!Playing() || killer == nullptr || victim == nullptr) return false;
  if (!killer->imposter || !killer->alive || killer->vent != 0) return false;
  if (victim->imposter || !victim->alive) return false;
  if (time_ < killer->killReadyAt) return false;
  // The victim's own recent positions count too: both moved while the request travelled.
  if (InReach(*killer, world_.Position(victim->number), sim::Station::kPlayerRadius)) return true;
  // InReach tries the killer's whole recent trail against each of these samples, so the two
  // positions that meet need not come from the same moment. They may lie up to half a second
  // apart.
  for (const Player::Sample& s : victim->trail) {
    if (s.time >= time_ - kReachHistorySeconds &&
        InReach(*killer, s.pos, sim::Station::kPlayerRadius)) {
      return true;
    }
  }
  return false;
}

void Room::HandleKill(Player& player, std::span<const std::uint8_t> payload) {
  const auto* request = payloadAlign_.Verify<UDPPackets::KillPlayer>(payload);
  if (request == nullptr) return Drop("unreadable KillPlayer");
  const int victimNumber = request->PlayerNumber();
  // This check must come before the dereference below: CanKill is false for a number without a
  // player, so Find cannot return null afterwards.
  if (!CanKill(player.number, victimNumber)) return Refuse("kill refused");
  Player& victim = *Find(victimNumber);
  victim.alive = false;
  world_.SetGhost(victim.number, true);
  const sim::Vec2 at = world_.Position(victim.number);
  // The body stays where the victim fell while the ghost can move on. It remains reportable until
  // OpenMeeting clears the list.
  bodies_.push_back({victim.number, at});
  player.killReadyAt = time_ + settings_.killCooldownTime;
  builder_.Clear();
  builder_.Finish(
      UDPPackets::CreateKillPlayerAck(builder_, static_cast<std::uint8_t>(player.number),
                                      static_cast<std::uint8_t>(victim.number), at.x, at.y));
  SendToAll(GameUDPEndpoints::KillPlayerAck);
  for (Player& p : players_) {
    if (p.bot) p.bot->OnKill(player.number, at);
  }
  int imposters = 0;
  int agents = 0;
  for (const Player& p : players_) {
    // Only the living count, and the victim is already marked dead here. With one Imposter and two
    // agents, a kill leaves one against one and ends the match. The killer is a living Imposter,
    // so the Imposter count cannot be 0.
    if (p.alive) (p.imposter ? imposters : agents) += 1;
  }
  if (imposters >= agents) EndMatch(kImpostersWin, kReasonKills);
}

void Room::HandleReport(Player& player, std::span<const std::uint8_t> payload) {
  const auto* request = payloadAlign_.Verify<UDPPackets::ReportBody>(payload);
  if (request == nullptr) return Drop("unreadable ReportBody");
  if (!Playing() || !player.alive || player.vent != 0) return Refuse("report refused");
  // The client only names the dead player. Where the body lies comes from bodies_, so the reach
  // test below does not depend on anything the client says about the place.
  const auto body = std::find_if(bodies_.begin(), bodies_.end(), [&](const Body& b) {
    return b.player == request->PlayerNumber();
  });
  if (body == bodies_.end() || !InReach(player, body->pos, sim::Station::kBodyReach)) {
    return Refuse("report refused");
  }
  builder_.Clear();
  // The client reads PlayerNumber as the dead player and KilledPlayer as the reporter.
  builder_.Finish(UDPPackets::CreateReportBodyInfo(
      builder_, static_cast<std::uint8_t>(body->player), static_cast<std::uint8_t>(player.number),
      settings_.timeToVote));
  meetingCaller_ = player.number;
  // Copied before OpenMeeting, which clears bodies_ and leaves the iterator body invalid. A
  // running sabotage does not prevent a report, unlike the emergency button.
  meetingBody_ = body->player;
  SendToAll(GameUDPEndpoints::ReportBody);
  OpenMeeting();
}

void Room::HandleEmergency(Player& player, std::span<const std::uint8_t> payload) {
  const auto* request = payloadAlign_.Verify<UDPPackets::EmergencyMeeting>(payload);
  if (request == nullptr) return Drop("unreadable EmergencyMeeting");
  const sim::UsableObject* button = station_.FindObject("EmergencyButton");
  // The order matters: button is tested for null before its position is read in the last
  // condition. The button is also locked while a station-wide sabotage runs and until
  // buttonReadyAt_, which ResumePlay moves on after each meeting.
  if (!Playing() || !player.alive || player.vent != 0 || button == nullptr ||
      request->PlayerNumber() != player.number || time_ < buttonReadyAt_ ||
      player.meetingsCalled >= settings_.maxEmergencyMeetings || currentSabotage_ != 0 ||
      !InReach(player, button->pos, button->reach)) {
    return Refuse("emergency meeting refused");
  }
  // Counted per player and only for accepted calls, so refused attempts do not use up the
  // allowance of maxEmergencyMeetings.
  ++player.meetingsCalled;
  builder_.Clear();
  builder_.Finish(UDPPackets::CreateEmergencyMeetingInfo(
      builder_, static_cast<std::uint8_t>(player.number), settings_.timeToVote));
  SendToAll(GameUDPEndpoints::EmergencyMeeting);
  OpenMeeting();
  meetingCaller_ = player.number;
  meetingBody_ = 0;
}

// Shared end of HandleReport and HandleEmergency, which announce the meeting first. From here
// Playing() is false, which blocks kills, tasks, repairs, sabotages and vents until ResumePlay.
// UpdateRules moves the meeting on from Discussion to Voting, Result and back to None.
void Room::OpenMeeting() {
  meeting_ = Meeting::Discussion;
  // The client shows its banner first, then counts TimeToVote down.
  meetingStageEnds_ = time_ + settings_.bannerSeconds + settings_.timeToVote;
  bodies_.clear();
  for (Player& p : players_) {
    p.voted = false;
    p.vote = kNoVote;
    // HandleTaskEnd and HandleFixEnd compare against this field, so a minigame begun before the
    // meeting cannot be completed after it without a new start.
    p.openTask = 0;  // the meeting screen closes an open minigame
    if (p.bot) p.bot->OnMeeting();
  }
}

void Room::StartVotingPhase() {
  meeting_ = Meeting::Voting;
  meetingStageEnds_ = time_ + settings_.votingTime;
  builder_.Clear();
  builder_.Finish(UDPPackets::CreateStartVoting(builder_, settings_.votingTime));
  SendToAll(GameUDPEndpoints::StartVoting);
}

void Room::HandleVote(Player& player, std::span<const std::uint8_t> payload) {
  const auto* request = payloadAlign_.Verify<UDPPackets::RegisterVote>(payload);
  if (request == nullptr) return Drop("unreadable RegisterVote");
  const int target = request->Vote();
  // Zero and every negative number except kSkipVote leave chosen null and fail the next test. A
  // player therefore cannot cast kNoVote, which would look in the result like not having voted.
  const Player* chosen = target > 0 ? FindPlayer(target) : nullptr;
  const bool validTarget = target == kSkipVote || (chosen != nullptr && chosen->alive);
  if (phase_ != Phase::Playing || meeting_ != Meeting::Voting || !player.alive || player.voted ||
      request->PlayerNumber() != player.number || !validTarget) {
    return Refuse("vote refused");
  }
  player.voted = true;
  player.vote = static_cast<std::int8_t>(target);
  // Only the fact of the vote goes out, never the choice.
  builder_.Clear();
  builder_.Finish(
      UDPPackets::CreateRegisterVote(builder_, static_cast<std::uint8_t>(player.number), 0));
  SendToAll(GameUDPEndpoints::RegisterVote);
  // The dead are passed over, so voting closes as soon as the last living player has voted. If one
  // of them stays silent, the timer in UpdateRules closes it instead.
  if (std::all_of(players_.begin(), players_.end(),
                  [](const Player& p) { return !p.alive || p.voted; })) {
    FinishVoting();
  }
}

void Room::FinishVoting() {
  meeting_ = Meeting::Result;
  // players_ is ordered by number, so the last entry has the highest one. The list below is
  // indexed by player number with slot 0 unused: players 1, 2 and 4 in a room for 10 give 11
  // entries, and the slots of nonvoters and empty seats hold kNoVote.
  const int highest = players_.empty() ? 0 : players_.back().number;
  std::vector<std::int8_t> votes(
      static_cast<std::size_t>(std::max<int>(highest, settings_.maxPlayers)) + 1, kNoVote);
  int cast = 0;
  for (const Player& p : players_) {
    if (!p.voted) continue;
    votes[static_cast<std::size_t>(p.number)] = p.vote;
    ++cast;
  }
  const int ejected = EjectedByVotes(votes);
  // Find can return null here when the votes fall on someone who has left the room, so out is
  // tested again before it is used.
  Player* out = ejected != 0 ? Find(ejected) : nullptr;
  // Looked up in the list of Imposter numbers rather than in the player, so the answer is also
  // right when the ejected player is no longer in the room.
  const bool wasImposter =
      ejected != 0 && std::find(imposterNumbers_.begin(), imposterNumbers_.end(), ejected) !=
                          imposterNumbers_.end();
  builder_.Clear();
  builder_.Finish(
      UDPPackets::CreateVotingResult(builder_, builder_.CreateVector(votes), wasImposter));
  SendToAll(GameUDPEndpoints::VotingResult);
  // The client's script: 2 s, 0.5 s per chip, 3 s, the ejection animation, 2 s.
  meetingStageEnds_ = time_ + 2.0 + 0.5 * cast + 3.0 + settings_.ejectionSeconds + 2.0;
  // The result has already been sent, so clients learn of the ejection before any end of the
  // match. Ejecting the last Imposter wins for the agents. Ejecting an agent so that one Imposter
  // faces one agent wins for the Imposters, while one against two plays on.
  if (out != nullptr && out->alive) {
    out->alive = false;
    world_.SetGhost(out->number, true);
    int imposters = 0;
    int agents = 0;
    for (const Player& p : players_) {
      if (p.alive) (p.imposter ? imposters : agents) += 1;
    }
    if (imposters == 0) {
      EndMatch(kAgentsWin, kReasonVote);
    } else if (imposters >= agents) {
      EndMatch(kImpostersWin, kReasonVote);
    }
  }
}

void Room::ResumePlay() {
  meeting_ = Meeting::None;
  for (Player& p : players_) {
    // ResetTrail copies the position from the world, so the move to the spawn has to come first.
    world_.ResetToSpawn(p.number);
    ResetTrail(p);
    // Whoever sat in a vent when the meeting began now stands at the spawn. A leftover vent number
    // would refuse their kills, reports and tasks and let them travel on from that vent.
    p.vent = 0;
    if (p.imposter) p.killReadyAt = time_ + settings_.emergencyMeetingImposterActionCooldown;
    if (p.bot) p.bot->Reset();
  }
  buttonReadyAt_ = time_ + settings_.emergencyMeetingCooldownTime;
  // A station-wide sabotage outlasts the meeting, and its deadline is not moved. The buttons keep
  // their present times, and FinishSabotage sets new ones later.
  if (currentSabotage_ != 0) {
    sabotageMapReadyAt_ = kNever;  // until the running sabotage ends
    return;
  }
  const double cooldown = time_ + settings_.emergencyMeetingImposterActionCooldown;
  sabotageMapReadyAt_ = cooldown;
  for (const auto* record : config_.SabotageList()) {
    const auto id = static_cast<std::size_t>(record->ID());
    if (id >= sabotageReadyAt_.size()) continue;
    // The uses are counted for all Imposters together. With two Imposters, a limited sabotage
    // started twice by either of them is used up here.
    const bool usedUp = record->LimitedTask() && sabotageUses_[id] >= settings_.numImposters;
    sabotageReadyAt_[id] = usedUp ? kNever : cooldown;
  }
}

// ---------------------------------------------------------------------------------------------
// Chat

void Room::HandleChat(Player& player, std::span<const std::uint8_t> payload) {
  const auto* request = payloadAlign_.Verify<UDPPackets::ChatMessage>(payload);
  if (request == nullptr || request->Message() == nullptr) return Drop("unreadable ChatMessage");
  const std::string_view text = request->Message()->string_view();
  const std::size_t length = CodePoints(text);
  // The limit is in characters, not bytes: 100 two-byte letters take 200 bytes and still pass.
  if (length == SIZE_MAX || length == 0 || length > kMaxChatCharacters) {
    return Drop("ChatMessage text empty, too long or not UTF-8");
  }
  const bool lobby = phase_ == Phase::Lobby;
  // The dead pass this test too, but their words reach only other ghosts. While the result is
  // shown nobody can chat, as neither this flag nor ghostChat holds then.
  const bool meeting =
      phase_ == Phase::Playing && (meeting_ == Meeting::Discussion || meeting_ == Meeting::Voting);
  const bool ghostChat = phase_ == Phase::Playing && meeting_ == Meeting::None && !player.alive;
  if (request->PlayerNumber() != player.number || time_ - player.lastChat < kChatInterval ||
      !(lobby || meeting || ghostChat)) {
    return Refuse("chat refused");
  }
  // Set only for an accepted message, so a refused one does not extend the wait of kChatInterval.
  player.lastChat = time_;
  builder_.Clear();
  // FlatBuffers does not allow a string to be created while a table is open, so the text goes into
  // the builder before the message that refers to it.
  const auto message = builder_.CreateString(text.data(), text.size());
  builder_.Finish(UDPPackets::CreateChatMessage(builder_, static_cast<std::uint8_t>(player.number),
                                                message,
                                                static_cast<std::uint64_t>(time_ * 1000.0)));
  // In the lobby and from a living player in a meeting everybody hears it; a ghost reaches ghosts.
  const bool everyone = lobby || (meeting && player.alive);
  for (Player& p : players_) {
    // The sender is not left out and gets its own message back. Bots hear exactly what a client in
    // their place would receive.
    if (!everyone && p.alive) continue;
    SendTo(p, GameUDPEndpoints::ChatMessage, true);
    if (p.bot) p.bot->OnChat(player.number, text);
  }
}

// ---------------------------------------------------------------------------------------------
// Tasks

double Room::MinimumTaskSeconds(int taskId) const {
  const auto* task = config_.FindTask(taskId);
  // An unknown task, or one without a prefab, yields 0, which means the caller's time test sets no
  // lower limit.
  if (task == nullptr || task->PrefabFile() == nullptr) return 0.0;
  return MinimumMinigameSeconds(task->PrefabFile()->string_view());
}

void Room::HandleTaskStart(Player& player, std::span<const std::uint8_t> payload) {
  const auto* request = payloadAlign_.Verify<UDPPackets::TaskStart>(payload);
  if (request == nullptr) return Drop("unreadable TaskStart");
  const int id = request->TaskID();
  const auto it = std::find(player.tasks.begin(), player.tasks.end(), static_cast<std::int8_t>(id));
  const sim::TaskStation* station = station_.FindTaskStation(id);
  // The order protects the index: taskDone is read only once the task is known to be in the
  // player's list. Being alive is not required, so ghosts can go on with their tasks, whereas
  // repairs ask for a living player.
  const bool ok = Playing() && !player.imposter && player.vent == 0 && it != player.tasks.end() &&
                  !player.taskDone[static_cast<std::size_t>(it - player.tasks.begin())] &&
                  station != nullptr && InReach(player, station->pos, station_.TaskReach());
  if (ok) {
    // These three fields are what HandleTaskEnd checks later: which minigame is open, of which
    // kind, and since when. A refused start leaves them alone, so a task opened earlier stays
    // open. The answer goes out in both cases.
    player.openTask = id;
    player.openTaskIsFix = false;
    player.openTaskSince = time_;
  } else {
    Refuse("task start refused");
  }
  builder_.Clear();
  builder_.Finish(UDPPackets::CreateTaskStartAck(builder_, ok));
  SendTo(player, GameUDPEndpoints::TaskStart, true);
}

void Room::HandleTaskEnd(Player& player, std::span<const std::uint8_t> payload) {
  const auto* request = payloadAlign_.Verify<UDPPackets::TaskEnd>(payload);
  if (request == nullptr) return Drop("unreadable TaskEnd");
  const int id = request->TaskID();
  // An openTask of 0 means that nothing is open, so without the test for id 0 a request naming
  // task 0 would match it. The time test refuses a result that arrives sooner than the minigame's
  // fixed delays permit.
  if (!Playing() || id == 0 || player.openTask != id || player.openTaskIsFix ||
      time_ - player.openTaskSince < MinimumTaskSeconds(id)) {
    return Refuse("task end refused");
  }
  CompleteTask(player, id);
}

void Room::CompleteTask(Player& player, int taskId) {
  player.openTask = 0;
  const auto it =
      std::find(player.tasks.begin(), player.tasks.end(), static_cast<std::int8_t>(taskId));
  // The counter must rise once per task at most, so a task that is not in the list or is already
  // done ends here without a message.
  if (it == player.tasks.end()) return;
  const auto index = static_cast<std::size_t>(it - player.tasks.begin());
  if (player.taskDone[index]) return;
  player.taskDone[index] = true;
  ++tasksDone_;
  // The message is built anew for each receiver: the player who did the task gets its ID, everyone
  // else gets 0. The others see the total rise but are not told who did what.
  for (const Player& p : players_) {
    builder_.Clear();
    builder_.Finish(UDPPackets::CreateTaskCompleteStatus(
        builder_, tasksDone_, p.number == player.number ? static_cast<std::int8_t>(taskId) : 0));
    SendTo(p, GameUDPEndpoints::TaskCompleteStatus, true);
  }
  CheckTasksEnd();
}

void Room::CheckTasksEnd() {
  // Without the test on totalTasks_ a match that has no tasks would be won at once, since 0 >= 0.
  if (phase_ == Phase::Playing && totalTasks_ > 0 && tasksDone_ >= totalTasks_) {
    EndMatch(kAgentsWin, kReasonTasks);
  }
}

void Room::LeaveDuringPlay(Player& player) {
  // The clients' TotalTasks stays as it was at the start: the leaver's open tasks count as done.
  if (!player.imposter) tasksDone_ += player.TasksLeft();
  std::fill(player.taskDone.begin(), player.taskDone.end(), true);
  if (player.watchingCamera) {
    player.watchingCamera = false;
    --cameraWatchers_;
  }
  // Takes back the leaver's vote, so FinishVoting does not count it. Being dead, the leaver is not
  // waited for either.
  player.voted = false;
  player.alive = false;
}

// ---------------------------------------------------------------------------------------------
// Sabotage

bool Room::SabotageReady(int id) const {
  const auto* record = config_.FindSabotage(id);
  // A negative ID turns into a huge number in the cast and fails the size test, so the indexing
  // below stays in range.
  if (record == nullptr || !Playing() || static_cast<std::size_t>(id) >= sabotageReadyAt_.size()) {
    return false;
  }
  // Both locks must be open: the one on the whole sabotage map and the one on this button.
  if (time_ < sabotageMapReadyAt_ || time_ < sabotageReadyAt_[static_cast<std::size_t>(id)]) {
    return false;
  }
  if (IsDoorJam(*record)) {
    return std::none_of(doorJams_.begin(), doorJams_.end(),
                        [id](const DoorJam& j) { return j.id == id; });
  }
  return currentSabotage_ == 0;
}

void Room::HandleSabotage(Player& player, std::span<const std::uint8_t> payload) {
  const auto* request = payloadAlign_.Verify<UDPPackets::Sabotage>(payload);
  if (request == nullptr) return Drop("unreadable Sabotage");
  const int id = request->SabotageId();
  // SabotageReady has already found the record, so the dereference on the next line cannot meet
  // null.
  if (!player.imposter || !SabotageReady(id)) return Refuse("sabotage refused");
  StartSabotage(*config_.FindSabotage(id));
}

void Room::StartSabotage(const Skarvel::Config::Sabotage& record) {
  const int id = record.ID();
  const auto index = static_cast<std::size_t>(id);
  if (IsDoorJam(record)) {
    const sim::DoorSet* doors =
        record.Name() != nullptr ? station_.DoorSetForJam(record.Name()->string_view()) : nullptr;
    // Leaves before any state has changed or anything was sent, so a jam without doors costs no
    // cooldown.
    if (doors == nullptr) return Refuse("door jam without doors");
    doorJams_.push_back({id, doors->room, time_ + record.TimeToComplete()});
    world_.SetDoorsClosed(doors->room, true);
    // The cooldowns every Imposter's client applies to its own buttons.
    sabotageReadyAt_[index] = time_ + record.TimeToDisable() + record.TimeToComplete();
    for (const auto* other : config_.SabotageList()) {
      const auto o = static_cast<std::size_t>(other->ID());
      if (IsDoorJam(*other) || o >= sabotageReadyAt_.size()) continue;
      const double left = sabotageReadyAt_[o] - time_;
      // A jam holds back the station-wide buttons at least until it ends. For a 10-second jam, a
      // cooldown with 4 seconds left is raised to 10 and one with 15 left stays at 15. A button
      // that was ready or held at kNever goes to the other branch. The buttons of other jams are
      // not touched.
      if (left > 0.0 && std::isfinite(left)) {
        if (left < record.TimeToComplete()) sabotageReadyAt_[o] = time_ + record.TimeToComplete();
      } else {
        const bool usedUp = other->LimitedTask() && sabotageUses_[o] > settings_.numImposters;
        sabotageReadyAt_[o] = usedUp ? kNever : time_ + record.TimeToComplete();
      }
    }
  } else {
    currentSabotage_ = id;
    // A TimeToComplete of 0 means there is no deadline, and the sabotage then lasts until its
    // stations are repaired.
    sabotageEndsAt_ = record.TimeToComplete() > 0 ? time_ + record.TimeToComplete() : kNever;
    fixLeft_.clear();
    if (record.NumberOfTasks() > 0 && record.Tasks() != nullptr) {
      fixLeft_.assign(record.Tasks()->begin(), record.Tasks()->end());
    }
    if (record.LimitedTask()) ++sabotageUses_[index];
    sabotageMapReadyAt_ = kNever;
    // A running cooldown goes on; a button without one stays off until the sabotage ends.
    for (double& ready : sabotageReadyAt_) {
      if (ready <= time_) ready = kNever;
    }
  }
  builder_.Clear();
  builder_.Finish(UDPPackets::CreateSabotage(builder_, static_cast<std::int8_t>(id)));
  SendToAll(GameUDPEndpoints::Sabotage);
  for (Player& p : players_) {
    if (p.bot) p.bot->OnSabotage(id);
  }
}

// Reached when the last station is repaired and when the deadline passes without ending the match.
// The slot is freed first, so that ResumePlay and SabotageReady see no running sabotage.
void Room::FinishSabotage(int id) {
  const auto* record = config_.FindSabotage(id);
  currentSabotage_ = 0;
  fixLeft_.clear();
  for (Player& p : players_) {
    // Only repair minigames are closed; a player in the middle of an ordinary task can finish it.
    if (p.openTaskIsFix) p.openTask = 0;
  }
  const double disable = record != nullptr ? record->TimeToDisable() : 0.0;
  // During a meeting the map keeps its lock. ResumePlay then finds no sabotage running and starts
  // the cooldown that follows a meeting.
  sabotageMapReadyAt_ = meeting_ == Meeting::None ? time_ + disable : sabotageMapReadyAt_;
  for (const auto* other : config_.SabotageList()) {
    const auto o = static_cast<std::size_t>(other->ID());
    if (o >= sabotageReadyAt_.size()) continue;
    const bool usedUp = other->LimitedTask() && sabotageUses_[o] >= settings_.numImposters;
    // Replaces each button's time, even one whose own cooldown is still running. A door jam that
    // is still active stays refused through the test in SabotageReady.
    sabotageReadyAt_[o] = usedUp ? kNever : time_ + disable;
  }
  builder_.Clear();
  builder_.Finish(UDPPackets::CreateSabotageFinish(builder_, static_cast<std::int8_t>(id)));
  SendToAll(GameUDPEndpoints::SabotageFinish);
}

void Room::FinishDoorJam(std::size_t index) {
  // A copy, because the erase on the next line removes the entry while its room and ID are still
  // needed.
  const DoorJam jam = doorJams_[index];
  doorJams_.erase(doorJams_.begin() + static_cast<std::ptrdiff_t>(index));
  world_.SetDoorsClosed(jam.room, false);
  builder_.Clear();
  builder_.Finish(UDPPackets::CreateSabotageFinish(builder_, static_cast<std::int8_t>(jam.id)));
  SendToAll(GameUDPEndpoints::SabotageFinish);
}

void Room::HandleFixStart(Player& player, std::span<const std::uint8_t> payload) {
  const auto* request = payloadAlign_.Verify<UDPPackets::SabotageTaskStart>(payload);
  if (request == nullptr) return Drop("unreadable SabotageTaskStart");
  const int id = request->TaskId();
  const sim::TaskStation* station = station_.FindTaskStation(id);
  // The role is not tested, so Imposters can repair as well. Several players may have the same
  // station open at once, and the first to finish closes it for the others in HandleFixEnd.
  const bool ok = Playing() && player.alive && player.vent == 0 && currentSabotage_ != 0 &&
                  std::find(fixLeft_.begin(), fixLeft_.end(), id) != fixLeft_.end() &&
                  station != nullptr && InReach(player, station->pos, station_.TaskReach());
  if (ok) {
    player.openTask = id;
    player.openTaskIsFix = true;
    player.openTaskSince = time_;
  } else {
    Refuse("repair start refused");
  }
  builder_.Clear();
  UDPPackets::SabotageTaskStartAckBuilder ack(builder_);
  ack.add_Success(ok);
  builder_.Finish(ack.Finish());
  SendTo(player, GameUDPEndpoints::SabotageTaskStartAck, true);
}

void Room::HandleFixEnd(Player& player, std::span<const std::uint8_t> payload) {
  const auto* request = payloadAlign_.Verify<UDPPackets::SabotageTaskEnd>(payload);
  if (request == nullptr) return Drop("unreadable SabotageTaskEnd");
  const int id = request->TaskId();
  const auto left = std::find(fixLeft_.begin(), fixLeft_.end(), id);
  // The sabotage ID must match as well as the station, so a late answer meant for an earlier
  // sabotage does not count toward the present one.
  if (!Playing() || !player.alive || currentSabotage_ == 0 ||
      request->SabotageId() != currentSabotage_ || !player.openTaskIsFix || player.openTask != id ||
      left == fixLeft_.end() || time_ - player.openTaskSince < MinimumTaskSeconds(id)) {
    return Refuse("repair end refused");
  }
  fixLeft_.erase(left);
  for (Player& p : players_) {
    // The station is done, so others who had it open lose their minigame and cannot report the
    // same repair again.
    if (p.openTaskIsFix && p.openTask == id) p.openTask = 0;
  }
  builder_.Clear();
  UDPPackets::SabotageTaskEndAckBuilder ack(builder_);
  ack.add_TaskId(static_cast<std::int8_t>(id));
  builder_.Finish(ack.Finish());
  SendToAll(GameUDPEndpoints::SabotageTaskEndAck);
  // The station's own answer has gone out before this, so clients hear of the last repair first
  // and of the end of the sabotage second.
  if (fixLeft_.empty()) FinishSabotage(currentSabotage_);
}

// ---------------------------------------------------------------------------------------------
// Vents, cameras, admin table

void Room::HandleVent(Player& player, GameUDPEndpoints endpoint,
                      std::span<const std::uint8_t> payload) {
  int number = 0;
  if (endpoint == GameUDPEndpoints::EnterVent) {
    const auto* r = payloadAlign_.Verify<UDPPackets::EnterVent>(payload);
    if (r == nullptr) return Drop("unreadable EnterVent");
    number = r->VentIndex();
  } else if (endpoint == GameUDPEndpoints::NavigateToVent) {
    const auto* r = payloadAlign_.Verify<UDPPackets::NavigateToVent>(payload);
    if (r == nullptr) return Drop("unreadable NavigateToVent");
    number = r->VentIndex();
  } else {
    const auto* r = payloadAlign_.Verify<UDPPackets::ExitVent>(payload);
    if (r == nullptr) return Drop("unreadable ExitVent");
    number = r->VentIndex();
  }
  const sim::Vent* vent = station_.FindVent(number);
  // Everything that holds for all three requests, including that the named vent exists. The
  // branches below add only what differs, and vent may be used after them because ok implies it is
  // not null.
  bool ok = Playing() && player.imposter && player.alive && vent != nullptr;
  if (ok && endpoint == GameUDPEndpoints::EnterVent) {
    ok = player.vent == 0 && InReach(player, vent->pos, station_.VentReach());
  } else if (ok && endpoint == GameUDPEndpoints::NavigateToVent) {
    // From a vent a player can go only to those linked to it. The test for vent 0 on the next line
    // rejects a player who is not in a vent, whatever the list holds.
    const std::vector<int> next = station_.VentDestinations(player.vent);
    ok = player.vent != 0 && std::find(next.begin(), next.end(), number) != next.end();
  } else if (ok) {
    // A player can leave only through the vent it sits in, so the exit cannot serve as a move to
    // another place.
    ok = player.vent == number;
  }
  if (!ok) return Refuse("vent request refused");
  player.vent = endpoint == GameUDPEndpoints::ExitVent ? 0 : number;
  // The figure is put on the vent itself for all three requests, and the trail is reset so that
  // positions from before the move no longer count for reach.
  world_.SetPosition(player.number, vent->pos);
  ResetTrail(player);
  const auto who = static_cast<std::uint8_t>(player.number);
  const auto which = static_cast<std::uint8_t>(number);
  builder_.Clear();
  if (endpoint == GameUDPEndpoints::EnterVent) {
    builder_.Finish(UDPPackets::CreateEnterVentAck(builder_, who, which));
  } else if (endpoint == GameUDPEndpoints::NavigateToVent) {
    builder_.Finish(UDPPackets::CreateNavigateToVentAck(builder_, who, which));
  } else {
    builder_.Finish(UDPPackets::CreateExitVentAck(builder_, who, which));
  }
  SendToAll(endpoint);
}

void Room::HandleCamera(Player& player, bool access) {
  if (access) {
    const sim::UsableObject* screen = station_.FindObject("CameraScreen");
    // A second access while already watching is refused. Otherwise cameraWatchers_ would rise
    // twice for one viewer and a single release could not bring it back to 0.
    const bool ok = Playing() && !player.watchingCamera && player.vent == 0 && screen != nullptr &&
                    InReach(player, screen->pos, screen->reach);
    builder_.Clear();
    builder_.Finish(UDPPackets::CreateAccessCameraAck(builder_, ok));
    if (!ok) {
      Refuse("camera refused");
      SendTo(player, GameUDPEndpoints::AccessCamera, true);
      return;
    }
    player.watchingCamera = true;
    ++cameraWatchers_;
    SendToAll(GameUDPEndpoints::AccessCamera);  // the camera lights blink for everybody
    return;
  }
  // A release does not ask whether play is running, so a view can still be closed during a
  // meeting.
  const bool ok = player.watchingCamera;
  if (ok) {
    player.watchingCamera = false;
    --cameraWatchers_;
  } else {
    Refuse("camera release without a view");
  }
  builder_.Clear();
  // The count is taken after the decrement: when one of three watchers leaves, the message says 2.
  builder_.Finish(UDPPackets::CreateReleaseCameraAck(builder_, ok, cameraWatchers_));
  // A client closes its own view on any release answer: the other watchers must not hear it.
  for (const Player& p : players_) {
    if (p.number == player.number || !p.watchingCamera) {
      SendTo(p, GameUDPEndpoints::ReleaseCamera, true);
    }
  }
}

void Room::HandleSensors(Player& player, bool access) {
  bool ok = false;
  if (access) {
    const sim::UsableObject* table = station_.FindObject("HighTechRadar");
    ok = Playing() && !player.watchingSensors && player.vent == 0 && table != nullptr &&
         InReach(player, table->pos, table->reach);
    // A second access is answered with false but does not close the view that is already open.
    player.watchingSensors = player.watchingSensors || ok;
  } else {
    ok = player.watchingSensors;
    player.watchingSensors = false;
  }
  if (!ok) Refuse(access ? "admin table refused" : "admin release without a view");
  builder_.Clear();
  if (access) {
    builder_.Finish(UDPPackets::CreateAccessSensorsAck(builder_, ok));
  } else {
    builder_.Finish(UDPPackets::CreateReleaseSensorsAck(builder_, ok));
  }
  SendTo(player, access ? GameUDPEndpoints::AccessSensors : GameUDPEndpoints::ReleaseSensors, true);
}

// ---------------------------------------------------------------------------------------------
// Timers

void Room::UpdateRules(double time) {
  // At most one stage changes per call, as each new stage sets its own end time for a later call
  // to test.
  if (meeting_ == Meeting::Discussion && time >= meetingStageEnds_) {
    StartVotingPhase();
  } else if (meeting_ == Meeting::Voting && time >= meetingStageEnds_) {
    FinishVoting();
  } else if (meeting_ == Meeting::Result && time >= meetingStageEnds_) {
    ResumePlay();
  }
  // The vote handled above may have ended the match, in which case sabotages and doors need no
  // more attention.
  if (phase_ != Phase::Playing) return;
  if (currentSabotage_ != 0 && time >= sabotageEndsAt_) {
    const auto* record = config_.FindSabotage(currentSabotage_);
    // Only the sabotage named Energy wins the match when its time runs out. The others simply end
    // as if they had been repaired. One without a deadline has kNever as its end and does not get
    // here.
    if (record != nullptr && record->Name() != nullptr &&
        record->Name()->string_view() == "Energy") {
      EndMatch(kImpostersWin, kReasonSabotage);
      return;
    }
    FinishSabotage(currentSabotage_);
  }
  // Runs backwards because FinishDoorJam erases entry i. The entries after it move down one place,
  // but they have been looked at already, so none is skipped when several jams end together.
  for (std::size_t i = doorJams_.size(); i-- > 0;) {
    if (time >= doorJams_[i].endsAt) FinishDoorJam(i);
  }
}

}  // namespace server
