/*
 * Runs one match room from the lobby through play to the end screen: it seats people and bots,
 * applies their inputs to world_ and tells each client what it may know. Join, OnMessage and
 * Disconnect bring in outside events, while Update refills budgets, applies the rules, steps the
 * bots, starts the match and sends positions. phase_ moves from Lobby to Playing in StartMatch and
 * to Ended in EndMatch. Messages share builder_, so each must be sent before the next is begun.
 * Changes to players_ can invalidate references into it, which is why players are looked up again
 * by number.
 */
#include "server/Room.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "schema/Buffers.h"

namespace server {

using UDPPackets::GameUDPEndpoints;

namespace {

// A narrow seed uses words[0] alone. A wide one is cut into 32-bit halves, low half first, because
// std::seed_seq keeps only the low 32 bits of each value: 0x1122334455667788 goes in as
// 0x55667788, then 0x11223344. Passing the words whole would lose half the seed.
std::mt19937_64 Generator(const Room::Seed& seed) {
  if (!seed.wide) return std::mt19937_64(seed.words[0]);
  std::array<std::uint32_t, 8> halves{};
  for (std::size_t i = 0; i < seed.words.size(); ++i) {
    halves[2 * i] = static_cast<std::uint32_t>(seed.words[i]);
    halves[2 * i + 1] = static_cast<std::uint32_t>(seed.words[i] >> 32);
  }
  std::seed_seq sequence(halves.begin(), halves.end());
  return std::mt19937_64(sequence);
}

}  // namespace

Room::Room(std::string code, const MatchSettings& settings, const sim::Station& station,
           const sim::WaypointGraph& graph, const sim::GameConfig& config, Seed seed,
           RoomOutput& output)
    : code_(std::move(code)),
      settings_(settings),
      station_(station),
      graph_(graph),
      config_(config),
      output_(output),
      rng_(Generator(seed)),
      world_(station, std::max<int>(settings.maxPlayers, 1)) {
  world_.SetLobbyBlockers(true);
  for (const sim::TaskStation& task : station.TaskStations()) {
    // Stations that fix something stay out of the random draw. The ID range is checked because
    // task IDs travel as int8, which ends at 127.
    if (task.fixes.empty() && task.id >= 1 && task.id <= 127) {
      ordinaryTasks_.push_back(static_cast<std::int8_t>(task.id));
    }
  }
}

Room::~Room() = default;

// A player who is away has tag -1 but still holds a seat, so it counts as a person here.
int Room::HumanCount() const {
  return static_cast<int>(std::count_if(players_.begin(), players_.end(),
                                        [](const Player& p) { return p.tag >= 0 || p.away; }));
}

const Room::Player* Room::FindPlayer(int number) const {
  for (const Player& p : players_) {
    if (p.number == number) return &p;
  }
  return nullptr;
}

Room::Player* Room::Find(int number) {
  return const_cast<Player*>(static_cast<const Room*>(this)->FindPlayer(number));
}

// Keeps one reservation per user, so repeated calls never hold two seats. A later call replaces
// the deadline, even with an earlier one.
void Room::Reserve(const std::string& userId, double until) {
  for (Reservation& r : reservations_) {
    if (r.userId == userId) {
      r.until = until;
      return;
    }
  }
  reservations_.push_back({userId, until});
}

void Room::Release(const std::string& userId) {
  std::erase_if(reservations_, [&](const Reservation& r) { return r.userId == userId; });
}

// Live reservations count as taken seats. With maxPlayers 10, 7 players and 2 reservations leave a
// seat (9 < 10); a third reservation closes the room to newcomers. Expired entries are ignored
// even before Update has removed them.
bool Room::HasSeat(double time) const {
  if (phase_ != Phase::Lobby) return false;
  const auto held = std::count_if(reservations_.begin(), reservations_.end(),
                                  [time](const Reservation& r) { return r.until > time; });
  return PlayerCount() + static_cast<int>(held) < settings_.maxPlayers;
}

bool Room::AwaitsSomeone(double time) const {
  return std::any_of(reservations_.begin(), reservations_.end(),
                     [time](const Reservation& r) { return r.until > time; });
}

// Returns the lowest unused number, so a departed player's number is given out again: with 1 and 3
// seated the next is 2. Numbers start at 1, which leaves 0 to mean a full room.
int Room::FreeNumber() const {
  for (int n = 1; n <= settings_.maxPlayers; ++n) {
    if (FindPlayer(n) == nullptr) return n;
  }
  return 0;
}

// With every colour taken this falls back to 0, so the caller always gets a valid index but then
// not a unique one.
int Room::FreeColor() const {
  for (int c = 0; c < kColorCount; ++c) {
    if (std::none_of(players_.begin(), players_.end(),
                     [c](const Player& p) { return p.color == c; })) {
      return c;
    }
  }
  return 0;
}

flatbuffers::Offset<UDPPackets::Player> Room::WritePlayer(flatbuffers::FlatBufferBuilder& builder,
                                                          const Player& player) const {
  const auto name = builder.CreateString(player.name);
  // Roles stay hidden in the lobby; the start tells each player what it may know.
  return UDPPackets::CreatePlayer(builder, static_cast<std::uint8_t>(player.number), player.color,
                                  false, name);
}

// Sends the message that builder_ holds at this moment, so it must be finished first. Players
// without a connection, such as those away, are skipped, and callers need not filter them out.
void Room::SendTo(const Player& player, GameUDPEndpoints endpoint, bool reliable) {
  if (player.tag >= 0) {
    output_.SendToClient(player.tag, endpoint, skarvel::schema::Bytes(builder_), reliable);
  }
}

void Room::SendToAllBut(int number, GameUDPEndpoints endpoint) {
  for (const Player& p : players_) {
    if (p.number != number) SendTo(p, endpoint, true);
  }
}

Room::JoinResult Room::Join(const UserIdentity& user, int tag, double time) {
  time_ = time;
  if (phase_ != Phase::Lobby) {
    // The only way into a running match is back to one's own seat. HoldsSeatFor also compares the
    // deadline, so a seat past its grace time is refused even if Update has not yet cleared it.
    if (phase_ == Phase::Playing && HoldsSeatFor(user.id, time)) {
      for (Player& p : players_) {
        if (p.away && p.userId == user.id) return Rejoin(p, tag);
      }
    }
    return {0, "That match has started"};
  }
  if (std::any_of(players_.begin(), players_.end(),
                  [&](const Player& p) { return p.tag >= 0 && p.userId == user.id; })) {
    return {0, "You are already in this match."};
  }
  // The user's own reservation turns into the seat. Left in place, it would count a second time in
  // HasSeat until it expired.
  std::erase_if(reservations_, [&](const Reservation& r) { return r.userId == user.id; });
  const int number = FreeNumber();
  if (number == 0) {
    return {0, "That room is full"};
  }
  Player player;
  player.number = number;
  player.tag = tag;
  player.color = static_cast<std::uint8_t>(FreeColor());
  player.userId = user.id;
  player.name = user.name;
  world_.ResetToSpawn(number);
  players_.push_back(std::move(player));
  std::sort(players_.begin(), players_.end(),
            [](const Player& a, const Player& b) { return a.number < b.number; });
  // A newcomer restarts both the start countdown and the wait before bots fill the room.
  startableSince_.reset();
  rosterChangedAt_ = time;
  // Looked up only now, because the push_back and the sort above may have moved the players.
  const Player& joined = *FindPlayer(number);

  builder_.Clear();
  std::vector<flatbuffers::Offset<UDPPackets::Player>> roster;
  for (const Player& p : players_) roster.push_back(WritePlayer(builder_, p));
  // FlatBuffers does not allow nested building, so strings, vectors and inner tables are written
  // before the table that refers to them. The same order holds for each message in this file.
  const auto state = UDPPackets::CreateOnlineGameState(builder_, builder_.CreateVector(roster));
  const auto code = builder_.CreateString(code_);
  const auto settings = settings_.Write(builder_);
  builder_.Finish(UDPPackets::CreateJoinMatchAck(
      builder_, true, 0, static_cast<std::uint8_t>(number), code, settings, state));
  SendTo(joined, GameUDPEndpoints::JoinMatch, true);

  builder_.Clear();
  const auto entry = WritePlayer(builder_, joined);
  builder_.Finish(UDPPackets::CreatePlayerJoin(builder_, builder_.CreateVector(&entry, 1)));
  SendToAllBut(number, GameUDPEndpoints::PlayerJoin);
  return {number, {}};
}

bool Room::AddBot(double time) {
  time_ = time;
  const int number = FreeNumber();
  // FreeNumber sees only seated players. HasSeat adds the reservations, so a bot cannot take a
  // seat that is held for someone.
  if (phase_ != Phase::Lobby || number == 0 || !HasSeat(time)) {
    return false;
  }
  Player player;
  player.number = number;
  player.color = static_cast<std::uint8_t>(FreeColor());
  player.name = "Bot" + std::to_string(number);
  player.userId = "bot-" + std::to_string(number);
  // The bot's seed is drawn from rng_, so with a fixed seed the order in which bots are added
  // affects every later draw, roles and tasks included.
  player.bot = std::make_unique<Bot>(*this, number, graph_, world_, rng_());
  world_.ResetToSpawn(number);
  players_.push_back(std::move(player));
  std::sort(players_.begin(), players_.end(),
            [](const Player& a, const Player& b) { return a.number < b.number; });
  const Player& joined = *FindPlayer(number);
  builder_.Clear();
  const auto entry = WritePlayer(builder_, joined);
  builder_.Finish(UDPPackets::CreatePlayerJoin(builder_, builder_.CreateVector(&entry, 1)));
  SendToAllBut(number, GameUDPEndpoints::PlayerJoin);
  return true;
}

// Skips minPlayers and the countdown but still asks for two players, since StartMatch always
// leaves at least one Agent and a lone player would get no Imposter to face.
bool Room::StartNow(double time) {
  time_ = time;
  if (phase_ != Phase::Lobby || PlayerCount() < 2) return false;
  StartMatch();
  return true;
}

void Room::Leave(int number) {
  const auto it = std::find_if(players_.begin(), players_.end(),
                               [number](const Player& p) { return p.number == number; });
  if (it == players_.end()) return;
  // Runs before the erase, while the player's record still exists. The disconnect message follows
  // the erase, so it goes only to those who remain.
  if (phase_ == Phase::Playing) LeaveDuringPlay(*it);
  players_.erase(it);
  startableSince_.reset();
  rosterChangedAt_ = time_;
  builder_.Clear();
  builder_.Finish(
      UDPPackets::CreatePlayerDisconnect(builder_, static_cast<std::uint8_t>(number), tasksDone_));
  SendToAllBut(number, GameUDPEndpoints::PlayerDisconnect);
  if (phase_ == Phase::Playing) {
    // The end rules come before the vote, because a departure that decides the match leaves no
    // vote to finish. Dead players are not waited for: if the last living player without a vote
    // leaves, voting closes at once.
    CheckEnd();
    if (phase_ == Phase::Playing && meeting_ == Meeting::Voting) {
      // The departed voter is no longer awaited.
      if (std::all_of(players_.begin(), players_.end(),
                      [](const Player& p) { return !p.alive || p.voted; })) {
        FinishVoting();
      }
    }
    CheckTasksEnd();
  }
}

void Room::Disconnect(int number, double time) {
  // Never moves the room's clock back, since the grace deadline below is counted from it.
  time_ = std::max(time_, time);
  Player* player = Find(number);
  if (player == nullptr) return;
  // Only a connected player in a running match with a grace time keeps its seat; the others leave
  // at once. A drop at 100 s with 60 s of grace holds the seat until 160: Join accepts the user
  // before then, and ExpireAwaySeats gives the seat up from 160 on. No message goes out here; the
  // others see the away flag in the world states.
  if (phase_ != Phase::Playing || player->tag < 0 || settings_.rejoinGraceSeconds == 0) {
    Leave(number);
    return;
  }
  player->tag = -1;
  player->away = true;
  player->awayUntil = time_ + settings_.rejoinGraceSeconds;
  // What the connection held open closes with it; the figure stays where it stood.
  if (player->watchingCamera) {
    player->watchingCamera = false;
    --cameraWatchers_;
  }
  player->watchingSensors = false;
  player->openTask = 0;
}

bool Room::HoldsSeatFor(const std::string& userId, double time) const {
  return phase_ == Phase::Playing &&
         std::any_of(players_.begin(), players_.end(), [&](const Player& p) {
           return p.away && p.awayUntil > time && p.userId == userId;
         });
}

int Room::NumberOf(const std::string& userId) const {
  for (const Player& p : players_) {
    if (p.tag >= 0 && p.userId == userId) return p.number;
  }
  return 0;
}

void Room::ExpireAwaySeats(double time) {
  // Numbers are collected first because Leave erases from players_, which would break a loop
  // running over it.
  std::vector<int> expired;
  for (const Player& p : players_) {
    if (p.away && p.awayUntil <= time) expired.push_back(p.number);
  }
  // Given up as a departure: PlayerDisconnect to the others and the end rules (an away Imposter
  // ends the match only now).
  for (int number : expired) {
    if (phase_ != Phase::Playing) return;
    Leave(number);
  }
}

flatbuffers::Offset<UDPPackets::Player> Room::WritePlayerFor(
    flatbuffers::FlatBufferBuilder& builder, const Player& player, const Player& viewer) const {
  const auto name = builder.CreateString(player.name);
  // Says what the viewer may know. An Imposter sees itself and its fellow Imposters marked; an
  // Agent gets false for everyone, so a rejoin gives no role away.
  const bool known =
      player.number == viewer.number ? player.imposter : viewer.imposter && player.imposter;
  return UDPPackets::CreatePlayer(builder, static_cast<std::uint8_t>(player.number), player.color,
                                  known, name);
}

// Restores a returning client with two reliable messages: the usual JoinMatchAck, then
// MatchRejoinState with all that changed during play. Position, role, tasks and nextPrediction
// were kept in the seat and are not reset. `player` refers into players_, so nothing in here may
// add or remove players.
Room::JoinResult Room::Rejoin(Player& player, int tag) {
  player.tag = tag;
  player.away = false;
  player.awayUntil = 0.0;
  player.inputBudget = kInputBurst;
  player.requestBudget = FullBudget();
  const std::vector<Player>& all = players_;

  builder_.Clear();
  {
    std::vector<flatbuffers::Offset<UDPPackets::Player>> roster;
    for (const Player& p : all) roster.push_back(WritePlayerFor(builder_, p, player));
    const auto state = UDPPackets::CreateOnlineGameState(builder_, builder_.CreateVector(roster));
    const auto code = builder_.CreateString(code_);
    const auto settings = settings_.Write(builder_);
    builder_.Finish(UDPPackets::CreateJoinMatchAck(
        builder_, true, 0, static_cast<std::uint8_t>(player.number), code, settings, state));
  }
  SendTo(player, GameUDPEndpoints::JoinMatch, true);

  builder_.Clear();
  std::vector<flatbuffers::Offset<UDPPackets::Player>> roster;
  std::vector<std::uint8_t> dead;
  std::vector<std::uint8_t> voted;
  for (const Player& p : all) {
    roster.push_back(WritePlayerFor(builder_, p, player));
    if (!p.alive) dead.push_back(static_cast<std::uint8_t>(p.number));
    if (p.voted) voted.push_back(static_cast<std::uint8_t>(p.number));
  }
  std::vector<flatbuffers::Offset<UDPPackets::RejoinBody>> bodies;
  for (const Body& b : bodies_) {
    bodies.push_back(UDPPackets::CreateRejoinBody(builder_, static_cast<std::uint8_t>(b.player),
                                                  b.pos.x, b.pos.y));
  }
  std::vector<std::int8_t> left;
  for (std::size_t i = 0; i < player.tasks.size(); ++i) {
    // Only unfinished tasks are listed: tasks 3, 7, 9 with the first and last done send just 7.
    // The full list goes along separately.
    if (i < player.taskDone.size() && !player.taskDone[i]) left.push_back(player.tasks[i]);
  }
  std::vector<std::int8_t> fixes;
  for (int id : fixLeft_) fixes.push_back(static_cast<std::int8_t>(id));
  std::vector<std::int8_t> jams;
  for (const DoorJam& j : doorJams_) jams.push_back(static_cast<std::int8_t>(j.id));
  // Sent as 0 when no sabotage is active and also when the active one has no finite deadline.
  // currentSabotage_, sent beside it, tells the two apart.
  const float sabotageLeft = currentSabotage_ != 0 && std::isfinite(sabotageEndsAt_)
                                 ? static_cast<float>(std::max(0.0, sabotageEndsAt_ - time_))
                                 : 0.0f;
  // Rounded up, so 12.3 s left is sent as 13 and not cut to 12. The clamp keeps the value within
  // the byte, as converting a negative or larger one would be undefined.
  const auto meetingLeft = static_cast<std::uint8_t>(
      meeting_ == Meeting::None ? 0.0
                                : std::clamp(std::ceil(meetingStageEnds_ - time_), 0.0, 255.0));
  const auto meetingsLeft = static_cast<std::uint8_t>(
      std::max(0, settings_.maxEmergencyMeetings - player.meetingsCalled));
  const auto rosterOffset = builder_.CreateVector(roster);
  const auto deadOffset = builder_.CreateVector(dead);
  const auto bodiesOffset = builder_.CreateVector(bodies);
  const auto tasksOffset = builder_.CreateVector(player.tasks);
  const auto leftOffset = builder_.CreateVector(left);
  const auto fixesOffset = builder_.CreateVector(fixes);
  const auto jamsOffset = builder_.CreateVector(jams);
  const auto votedOffset = builder_.CreateVector(voted);
  builder_.Finish(UDPPackets::CreateMatchRejoinState(
      builder_, rosterOffset, deadOffset, bodiesOffset, tasksOffset, leftOffset, tasksDone_,
      totalTasks_, meetingsLeft, static_cast<std::int8_t>(currentSabotage_), sabotageLeft,
      fixesOffset, jamsOffset, static_cast<std::uint8_t>(meeting_),
      static_cast<std::uint8_t>(meetingCaller_), static_cast<std::uint8_t>(meetingBody_),
      meetingLeft, votedOffset));
  SendTo(player, GameUDPEndpoints::MatchRejoinState, true);
  return {player.number, {}};
}

void Room::OnMessage(int number, GameUDPEndpoints endpoint, std::span<const std::uint8_t> payload,
                     double time) {
  time_ = time;
  Player* player = Find(number);
  // Input is taken only from seats with a live connection, so a late message for a player now
  // marked away changes nothing.
  if (player == nullptr || player->tag < 0) {
    return;
  }
  switch (endpoint) {
    case GameUDPEndpoints::InputState:
      HandleInput(*player, payload);
      break;
    case GameUDPEndpoints::PlayerCustomize:
      HandleCustomize(*player, payload);
      break;
    case GameUDPEndpoints::JoinMatch:
      break;  // already joined; a repeat changes nothing
    default:
      HandleRequest(*player, endpoint, payload);
      break;
  }
}

void Room::HandleInput(Player& player, std::span<const std::uint8_t> payload) {
  if (phase_ == Phase::Ended) return;
  const auto* message = payloadAlign_.Verify<UDPPackets::InputState>(payload);
  if (message == nullptr || message->Inputs() == nullptr) {
    Drop("unreadable InputState");
    return;
  }
  const auto* inputs = message->Inputs();
  const std::uint32_t start = message->StartPredictionID();
  if (inputs->size() > kMaxInputsPerMessage || start > player.nextPrediction) {
    // A start beyond what was applied would skip inputs the client never had confirmed.
    Drop("InputState out of bounds");
    return;
  }
  // Computed in 64 bits so that a start near the 32-bit limit cannot wrap. Messages may overlap:
  // with nextPrediction 10, a start of 8 and 5 inputs, end is 13, so 8 and 9 are skipped as
  // already applied and 10 to 12 are used, at indexes 2 to 4. A pure repeat does not enter the
  // loop.
  const std::uint64_t end = std::uint64_t{start} + inputs->size();
  const float speed = settings_.movementSpeed;
  // In a meeting and inside a vent the player stands still: its inputs are used up unmoved, so
  // its prediction stays in step with the server's.
  const bool still = meeting_ != Meeting::None || player.vent != 0;
  for (std::uint64_t id = player.nextPrediction; id < end; ++id) {
    if (player.inputBudget < 1.0) {
      break;  // faster than real time: the client sends these again once confirmed ones move on
    }
    const UDPPackets::Vector2* input = inputs->Get(static_cast<flatbuffers::uoffset_t>(id - start));
    // NaN and infinity become 0 before they can reach the world's positions, and each axis is held
    // to -1..1 so a client cannot scale its own speed.
    const auto clamp = [](float v) { return std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f; };
    if (!still) world_.Move(player.number, {clamp(input->X()), clamp(input->Y())}, speed);
    // Paid for inputs that do not move the player as well, so time spent in a meeting cannot be
    // saved up beyond kInputBurst.
    player.inputBudget -= 1.0;
    ++player.nextPrediction;
  }
}

void Room::HandleCustomize(Player& player, std::span<const std::uint8_t> payload) {
  const auto* message = payloadAlign_.Verify<UDPPackets::PlayerCustomize>(payload);
  if (message == nullptr) {
    Drop("unreadable PlayerCustomize");
    return;
  }
  const std::uint8_t wanted = message->Color();
  const bool free =
      wanted < kColorCount && std::none_of(players_.begin(), players_.end(), [&](const Player& p) {
        return p.number != player.number && p.color == wanted;
      });
  const auto number = static_cast<std::uint8_t>(player.number);
  builder_.Clear();
  if (phase_ != Phase::Lobby || !free) {
    // Refused (taken, outside the colour table, or too late): the asker alone hears its
    // unchanged colour, which releases its waiting popup.
    builder_.Finish(
        UDPPackets::CreatePlayerCustomizeResponse(builder_, number, number, player.color));
    SendTo(player, GameUDPEndpoints::PlayerCustomize, true);
    return;
  }
  player.color = wanted;
  builder_.Finish(UDPPackets::CreatePlayerCustomizeResponse(builder_, number, number, wanted));
  for (const Player& p : players_) SendTo(p, GameUDPEndpoints::PlayerCustomize, true);
}

void Room::Update(double time) {
  time_ = time;
  // The first call only sets the clocks to the caller's time. Starting them from 0 would look like
  // a long stall and grant a full refill of the budgets.
  if (!started_) {
    started_ = true;
    lastUpdate_ = time;
    stepClock_ = time;
    nextWorldState_ = time;
  }
  const double elapsed = std::max(0.0, time - lastUpdate_);
  lastUpdate_ = time;
  for (Player& p : players_) {
    // Budgets grow with elapsed time up to a cap, which allows short bursts while the long-term
    // rate stays at kInputsPerSecond. An `elapsed` of 0 or a clock that went back adds nothing.
    p.inputBudget = std::min(kInputBurst, p.inputBudget + elapsed * kInputsPerSecond);
    for (double& budget : p.requestBudget) {
      budget = std::min(kRequestBurst, budget + elapsed * kRequestsPerSecond);
    }
  }
  std::erase_if(reservations_, [time](const Reservation& r) { return r.until <= time; });
  if (phase_ == Phase::Ended) return;
  if (phase_ == Phase::Playing) {
    ExpireAwaySeats(time);
    // A seat that runs out may end the match, and no rule may run after that. UpdateRules gets the
    // same check.
    if (phase_ == Phase::Ended) return;
    if (time - lastTrail_ >= kWorldStateInterval * 0.5) {
      lastTrail_ = time;
      RecordTrail();
    }
    UpdateRules(time);
    if (phase_ == Phase::Ended) return;
  }

  // Bots step at 60 Hz; after a long stall the room catches up at most one second.
  stepClock_ = std::max(stepClock_, time - 1.0);
  constexpr double kStep = static_cast<double>(sim::MovementWorld::kStepSeconds);
  while (stepClock_ + kStep <= time) {
    stepClock_ += kStep;
    StepBots();
  }
  if (phase_ == Phase::Lobby) {
    UpdateStart(time);
  }
  if (time >= nextWorldState_) {
    // Normally moves on by one interval, which keeps the rate even when calls come late. After a
    // long stall it jumps to one interval before `time`, so a missed stretch costs at most a
    // couple of quick sends and not one for each interval.
    nextWorldState_ = std::max(nextWorldState_ + kWorldStateInterval, time - kWorldStateInterval);
    SendWorldStates();
  }
}

// Gives the time by which Update should run again. A room not yet updated is due at once, and an
// ended one has no timed work here. Countdowns and rule timers are not listed, since Update checks
// them on the passes that the bot steps cause anyway.
double Room::NextDue() const {
  if (phase_ == Phase::Ended) return std::numeric_limits<double>::infinity();
  if (!started_) return time_;
  return std::min(stepClock_ + static_cast<double>(sim::MovementWorld::kStepSeconds),
                  nextWorldState_);
}

void Room::StepBots() {
  const float speed = settings_.movementSpeed;
  // A bot's request may end the match or remove players; walk by number, not by reference.
  for (std::size_t i = 0; i < players_.size(); ++i) {
    Player& p = players_[i];
    if (!p.bot) continue;
    const int number = p.number;
    const sim::Vec2 input = p.bot->NextInput(world_.Position(number), speed);
    // NextInput may have acted on the room, so `p` must not be used after it. The meeting and vent
    // tests below also need the state as it is now: a bot that has just called a meeting no longer
    // moves.
    Player* again = Find(number);
    if (again == nullptr || phase_ == Phase::Ended) return;
    if (meeting_ == Meeting::None && again->vent == 0) world_.Move(number, input, speed);
  }
}

void Room::SendWorldStates() {
  for (const Player& receiver : players_) {
    if (receiver.tag < 0) continue;
    builder_.Clear();
    std::vector<flatbuffers::Offset<UDPPackets::PlayerState>> states;
    states.reserve(players_.size());
    for (const Player& p : players_) {
      const sim::Vec2 pos = world_.Position(p.number);
      // Each receiver gets its own message because only its own entry carries a prediction ID; the
      // others hold 0. That ID tells the client which of its inputs have been applied.
      const std::uint32_t prediction = p.number == receiver.number ? p.nextPrediction : 0;
      states.push_back(UDPPackets::CreatePlayerState(
          builder_, static_cast<std::uint8_t>(p.number), static_cast<double>(pos.x),
          static_cast<double>(pos.y), prediction, p.away));
    }
    builder_.Finish(UDPPackets::CreateWorldState(builder_, builder_.CreateVector(states)));
    // Sent unreliably, since each later state replaces this one and resending an old one would
    // gain nothing.
    SendTo(receiver, GameUDPEndpoints::WorldState, false);
  }
}

void Room::UpdateStart(double time) {
  const int needed = std::max<int>(settings_.minPlayers, 1);
  // With a wait of 30 s and the last join or departure at 100, bots come from 130 on. AddBot
  // leaves rosterChangedAt_ alone, so the bots do not restart the wait themselves. The loop also
  // ends when AddBot fails, for example because reservations hold the remaining seats.
  if (fillWithBots_ && HumanCount() > 0 && PlayerCount() < needed &&
      time - rosterChangedAt_ >= settings_.idealWaitTimeInSeconds) {
    while (PlayerCount() < needed && AddBot(time)) {
    }
  }
  if (PlayerCount() < std::max<int>(settings_.minPlayers, 1) || HumanCount() == 0) {
    startableSince_.reset();
    return;
  }
  // The countdown runs from the first update with enough players. With 5 s to wait, a room ready
  // at 20 starts at 25, but a join at 23 clears startableSince_ and moves the start to about 28.
  if (!startableSince_) {
    startableSince_ = time;
  }
  if (time - *startableSince_ >= settings_.startTimeInSeconds) {
    StartMatch();
  }
}

void Room::StartMatch() {
  phase_ = Phase::Playing;
  reservations_.clear();
  world_.SetLobbyBlockers(false);

  std::vector<int> numbers;
  for (const Player& p : players_) numbers.push_back(p.number);
  std::shuffle(numbers.begin(), numbers.end(), rng_);
  // At least one player stays an Agent: 3 Imposters asked for among 3 players gives 2. The
  // shuffled order above decides who they are.
  const std::size_t imposters =
      std::min<std::size_t>(settings_.numImposters, numbers.empty() ? 0 : numbers.size() - 1);
  std::vector<std::uint8_t> imposterNumbers;
  for (std::size_t i = 0; i < imposters; ++i) {
    if (Player* p = Find(numbers[i])) {
      p->imposter = true;
      imposterNumbers.push_back(static_cast<std::uint8_t>(numbers[i]));
    }
  }
  std::sort(imposterNumbers.begin(), imposterNumbers.end());
  // Kept apart from the players so that EndMatch can still name Imposters who have left.
  imposterNumbers_ = imposterNumbers;

  totalTasks_ = 0;
  tasksDone_ = 0;
  // Capped by the tasks the station has; otherwise the copy from the pool below would run past its
  // end.
  const std::size_t perPlayer =
      std::min<std::size_t>(settings_.tasksPerPlayer, ordinaryTasks_.size());
  // Match start: the first kill, the emergency button and the sabotage buttons wait for the
  // start screen and then their own cooldowns.
  matchStart_ = time_;
  // With the default settings and a start at 100, the first kill and sabotage are possible at 100
  // + 5 + 10 = 115, and the button at 100 + 15 = 115.
  const double firstAction =
      time_ + settings_.startTimeInSeconds + settings_.gameStartImposterActionCooldown;
  buttonReadyAt_ = time_ + settings_.emergencyMeetingWaitTime;
  sabotageMapReadyAt_ = firstAction;
  const int sabotageIds = static_cast<int>(config_.SabotageList().size()) + 1;
  sabotageReadyAt_.assign(static_cast<std::size_t>(std::max(sabotageIds, 1)), firstAction);
  sabotageUses_.assign(sabotageReadyAt_.size(), 0);
  for (Player& p : players_) {
    if (!settings_.assignedTasks.empty()) {
      p.tasks = settings_.assignedTasks;
    } else {
      std::vector<std::int8_t> pool = ordinaryTasks_;
      std::shuffle(pool.begin(), pool.end(), rng_);
      p.tasks.assign(pool.begin(), pool.begin() + static_cast<std::ptrdiff_t>(perPlayer));
    }
    p.taskDone.assign(p.tasks.size(), false);
    // Tasks of Imposters are fake and stay out of the total. Ten players with one Imposter and 5
    // tasks each make 45.
    if (!p.imposter) totalTasks_ += static_cast<int>(p.tasks.size());
    p.killReadyAt = firstAction;
    world_.ResetToSpawn(p.number);
    if (p.bot) p.bot->Reset();
  }

  // A second loop, because each message carries totalTasks_, which is complete only after all
  // players have their tasks. Agents get an empty Imposter list, so their clients cannot learn the
  // roles.
  for (const Player& p : players_) {
    if (p.tag < 0) continue;
    builder_.Clear();
    const auto list = p.imposter ? builder_.CreateVector(imposterNumbers)
                                 : builder_.CreateVector(std::vector<std::uint8_t>{});
    const auto tasks = builder_.CreateVector(p.tasks);
    builder_.Finish(UDPPackets::CreateGameStart(builder_, list, tasks, totalTasks_));
    SendTo(p, GameUDPEndpoints::GameStart, true);
  }
}

// Counts the living, and an away player still counts as long as its seat is held. One Imposter
// against two Agents plays on; one against one is a win for the Imposters. With nobody left alive
// the first test decides for the Agents.
void Room::CheckEnd() {
  if (phase_ != Phase::Playing) return;
  int imposters = 0;
  int agents = 0;
  for (const Player& p : players_) {
    if (!p.alive) continue;
    (p.imposter ? imposters : agents) += 1;
  }
  if (imposters == 0) {
    EndMatch(kAgentsWin, kReasonImposterLeft);
  } else if (imposters >= agents) {
    EndMatch(kImpostersWin, kReasonImpostersEqualAgents);
  }
}

void Room::EndMatch(std::uint8_t winner, std::uint8_t reason) {
  // The first result stands: a later call, such as from a second departure in the same update,
  // neither changes the winner nor sends GameEnd twice.
  if (phase_ == Phase::Ended) return;
  phase_ = Phase::Ended;
  endWinner_ = winner;
  endReason_ = reason;
  // The clients show the rest of a meeting's script first, then the end screen.
  closeAt_ = std::max(time_, meeting_ == Meeting::Result ? meetingStageEnds_ : time_) +
             settings_.endScreenSeconds;
  // Every Imposter of the match is revealed, also those who have left.
  builder_.Clear();
  builder_.Finish(
      UDPPackets::CreateGameEnd(builder_, winner, builder_.CreateVector(imposterNumbers_), reason));
  for (const Player& p : players_) SendTo(p, GameUDPEndpoints::GameEnd, true);
}

}  // namespace server
