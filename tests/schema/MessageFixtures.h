/*
 * Turns plain C++ values into finished FlatBuffers bytes that tests can parse, nest or damage.
 * Each builder owns a local FlatBufferBuilder, creates strings, vectors and child tables first,
 * then the root table, and passes its offset to Finish, which copies the bytes out before the
 * builder dies. Buffers nest by feeding one builder's result into another as a byte payload: a
 * message goes into a Packet, packets into a UDPPacket, and that into Segments. The two catalogue
 * functions pair such buffers with a type-erased verifier, so a test can loop over different
 * tables. The one piece of shared state is the constant default roster.
 */
#pragma once
// One valid, finished instance of every game message (namespace UDPPackets) and every router
// message (namespace Packets), for tests of the schemas, the channel, the router connection and
// the local server.
//
// Each builder takes the message's fields in slot order and returns the finished buffer. The
// default arguments give every field a value that is not its default, so an instance carries all
// of its fields on the wire; the exceptions build what the client sends: JoinMatch (empty),
// RouterPacket and UserGet (the fields the client writes; the *Full variants write every field).
// Envelope builders write payloads with CreateAlignedBytes, as our own writers do.
// GameMessages() and RouterMessages() list one full instance of every message table with the
// endpoint it travels on.

#include <flatbuffers/flatbuffers.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "schema/Buffers.h"
#include "schema/Packets_generated.h"
#include "schema/UDPPackets_generated.h"

namespace skarvel::fixtures {

using Bytes = std::vector<std::uint8_t>;
using Endpoint = UDPPackets::GameUDPEndpoints;

// The finished buffer of builder, copied out (a vector's storage is suitably aligned for reading).
inline Bytes Finish(flatbuffers::FlatBufferBuilder& builder) {
  // The builder must already be finished here, because the bytes are not complete until the root
  // offset has been written.
  const auto view = schema::Bytes(builder);
  // The view refers to the builder's memory, and the callers' builders are locals, so the bytes
  // have to be copied before the caller returns. The two iterators in braces pick the vector's
  // range constructor, since an iterator does not convert to a byte.
  return {view.begin(), view.end()};
}

// Completes the buffer around root and returns its bytes by way of the one-argument overload. The
// root offset must come from this same builder, as an offset has no meaning in another one.
template <typename T>
Bytes Finish(flatbuffers::FlatBufferBuilder& builder, flatbuffers::Offset<T> root) {
  // No file identifier is passed, so the bytes do not say which table they hold. A reader has to
  // know the type from elsewhere, such as the endpoint beside the payload. Nothing more can be
  // added to the builder after this call.
  builder.Finish(root);
  return Finish(builder);
}

// Keeps "absent" and "empty" apart: nullopt gives a null offset, which the generated Create
// functions leave off the wire, while an empty string_view is still written as a string of length
// 0.
inline flatbuffers::Offset<flatbuffers::String> OptionalString(
    flatbuffers::FlatBufferBuilder& b, const std::optional<std::string_view>& text) {
  // Pointer and length are passed because a string_view need not end in a zero byte; CreateString
  // copies the characters and adds the terminator itself. The 0 converts to a null Offset.
  return text ? b.CreateString(text->data(), text->size()) : 0;
}

// ---------------------------------------------------------------------------------------------
// Envelopes

// One message of an envelope. An empty payload is left off the wire.
struct PacketFields {
  // Lets tests write a packet as a short braced list, such as {GE::KillPlayer, body, 1}, leaving
  // off trailing values. The order here is endpoint, body, sequence, user, which is not the slot
  // order of the Packet table; AddPacket does the reordering.
  PacketFields(Endpoint e = Endpoint::Handshake, Bytes body = {}, std::uint16_t seq = 0,
               std::string user = {})
      : endpoint(e), payload(std::move(body)), sequence(seq), userId(std::move(user)) {}

  Endpoint endpoint = Endpoint::Handshake;
  // Finished bytes of the inner message, owned by this object, so the temporary from the inner
  // builder may be gone by the time the envelope is built.
  Bytes payload;
  std::uint16_t sequence = 0;
  // Empty means the field is left off, so a reader gets a null UserID and not an empty string.
  std::string userId;
};

// Writes one Packet table into b without finishing it, so the same code serves a lone Packet and
// the entries of a UDPPacket. The result is valid only inside b.
inline flatbuffers::Offset<UDPPackets::Packet> AddPacket(flatbuffers::FlatBufferBuilder& b,
                                                         const PacketFields& p) {
  // The string and the payload must exist before CreatePacket starts its table, since FlatBuffers
  // does not allow another object to be built while a table is open.
  const auto userId = p.userId.empty() ? 0 : b.CreateString(p.userId);
  // The payload is itself a FlatBuffer that readers parse where it lies, so it needs an 8-byte
  // boundary inside the outer buffer. A user id of varying length is written before it, which is
  // why plain vector alignment would not do. An empty payload gives a null offset.
  const auto payload = schema::CreateAlignedBytes(b, p.payload);
  // Scalars equal to their default are skipped by the builder. With Handshake, no user, no payload
  // and sequence 0, the table therefore has no fields present at all, which the envelope tests
  // check.
  return UDPPackets::CreatePacket(b, p.endpoint, userId, payload, p.sequence);
}

// A bare Packet as the root, without the UDPPacket layer around it.
inline Bytes Packet(const PacketFields& p) {
  flatbuffers::FlatBufferBuilder b;
  return Finish(b, AddPacket(b, p));
}

// A UDPPacket holding packets in the given order.
inline Bytes UDPPacket(bool reliable, const std::vector<PacketFields>& packets) {
  flatbuffers::FlatBufferBuilder b;
  // Holds offsets and not tables: all packets live in the one builder, and the vector written at
  // the end points to them.
  std::vector<flatbuffers::Offset<UDPPackets::Packet>> offsets;
  offsets.reserve(packets.size());
  for (const auto& p : packets) {
    offsets.push_back(AddPacket(b, p));
  }
  // The vector keeps index order, so packets[0] is the first one read back, even though
  // FlatBuffers fills its memory from the end. An empty list still writes a vector, of length 0,
  // so Packets is present and not null.
  return Finish(b, UDPPackets::CreateUDPPacket(b, reliable, b.CreateVector(offsets)));
}

// Wraps data as a single piece and does no splitting: number, total and last are written as given,
// with no check that they agree. The envelope tests pass a whole UDPPacket as data with number 0
// and total 1.
inline Bytes Segments(std::uint16_t sequence, std::uint8_t number, std::uint8_t total, bool last,
                      bool reliable, std::span<const std::uint8_t> data) {
  flatbuffers::FlatBufferBuilder b;
  // Aligned for the same reason as a Packet's payload: when one piece holds the whole envelope,
  // the reader verifies that envelope directly inside this buffer.
  const auto piece = schema::CreateAlignedBytes(b, data);
  return Finish(b, UDPPackets::CreateSegments(b, sequence, number, total, last, reliable, piece));
}

// The default ackBits, 0x80000001, has its lowest and highest bits set. The value, 2147483649,
// does not fit a signed 32-bit integer, so a reader that narrows or sign-converts it gets a
// different number.
inline Bytes Acknowledgment(std::uint32_t ackBits = 0x80000001u, std::uint16_t last = 33) {
  flatbuffers::FlatBufferBuilder b;
  return Finish(b, UDPPackets::CreateAcknowledgment(b, ackBits, last));
}

// ---------------------------------------------------------------------------------------------
// Client to server

struct Input {
  float x = 0;
  float y = 0;
};

// The first default input has y at 0 and the second has both components nonzero, so the pair
// covers a resting axis as well as a full entry. The order of inputs is kept in the vector.
inline Bytes InputState(std::uint32_t start = 17,
                        const std::vector<Input>& inputs = {{1.0f, 0.0f}, {0.5f, -0.5f}}) {
  flatbuffers::FlatBufferBuilder b;
  std::vector<flatbuffers::Offset<UDPPackets::Vector2>> offsets;
  for (const auto& in : inputs) {
    // Vector2 is a table here, not an inline struct, so each input is written on its own and the
    // vector stores offsets to them.
    offsets.push_back(UDPPackets::CreateVector2(b, in.x, in.y));
  }
  return Finish(b, UDPPackets::CreateInputState(b, start, b.CreateVector(offsets)));
}

// The client sends both strings absent.
inline Bytes JoinMatch(std::optional<std::string_view> roomId = std::nullopt,
                       std::optional<std::string_view> buildVersion = std::nullopt) {
  flatbuffers::FlatBufferBuilder b;
  const auto room = OptionalString(b, roomId);
  const auto build = OptionalString(b, buildVersion);
  // With both arguments nullopt the two offsets are null and the result is a valid buffer whose
  // root table has no fields. The catalogue passes two strings to get the full form.
  return Finish(b, UDPPackets::CreateJoinMatch(b, room, build));
}

// The vent numbers 3, 4 and 5 of the enter, navigate and exit builders differ, and the matching
// Ack builders use the same numbers, so a request and its answer agree by default.
inline Bytes EnterVent(std::uint8_t vent = 3) {
  flatbuffers::FlatBufferBuilder b;
  return Finish(b, UDPPackets::CreateEnterVent(b, vent));
}

inline Bytes NavigateToVent(std::uint8_t vent = 4) {
  flatbuffers::FlatBufferBuilder b;
  return Finish(b, UDPPackets::CreateNavigateToVent(b, vent));
}

inline Bytes ExitVent(std::uint8_t vent = 5) {
  flatbuffers::FlatBufferBuilder b;
  return Finish(b, UDPPackets::CreateExitVent(b, vent));
}

// The default victim, 4, is also the victim in KillPlayerAck, so the two defaults describe the
// same kill.
inline Bytes KillPlayer(std::uint8_t victim = 4) {
  flatbuffers::FlatBufferBuilder b;
  return Finish(b, UDPPackets::CreateKillPlayer(b, victim));
}

inline Bytes EmergencyMeeting(std::uint8_t caller = 2) {
  flatbuffers::FlatBufferBuilder b;
  return Finish(b, UDPPackets::CreateEmergencyMeeting(b, caller));
}

inline Bytes ReportBody(std::uint8_t dead = 6) {
  flatbuffers::FlatBufferBuilder b;
  return Finish(b, UDPPackets::CreateReportBody(b, dead));
}

// Both directions; the client sends time 0.
inline Bytes ChatMessage(std::uint8_t sender = 2, std::string_view text = "where?",
                         std::uint64_t timeMs = 1'700'000'123'456ull) {
  flatbuffers::FlatBufferBuilder b;
  // Always written, even for empty text, unlike the optional strings of JoinMatch: a reader then
  // finds a present string of length 0.
  const auto message = b.CreateString(text.data(), text.size());
  // The message is the second slot, so its vtable entry lies at vtable + 6: 4 header bytes plus 2
  // for the sender's entry. The corruption tests compute that position by hand and would damage
  // another field if the slots moved. The default time needs more than 32 bits.
  return Finish(b, UDPPackets::CreateChatMessage(b, sender, message, timeMs));
}

// Both directions; vote -1 is a skipped vote.
inline Bytes RegisterVote(std::uint8_t voter = 2, std::int8_t vote = 5) {
  flatbuffers::FlatBufferBuilder b;
  // voter is unsigned but vote is signed, which is what lets -1 travel as a value of its own
  // beside the player numbers.
  return Finish(b, UDPPackets::CreateRegisterVote(b, voter, vote));
}

inline Bytes TaskStart(std::int8_t task = 7) {
  flatbuffers::FlatBufferBuilder b;
  return Finish(b, UDPPackets::CreateTaskStart(b, task));
}

// Uses the same default task as TaskStart, and TaskCompleteStatus reports that task, 7, as
// completed.
inline Bytes TaskEnd(std::int8_t task = 7) {
  flatbuffers::FlatBufferBuilder b;
  return Finish(b, UDPPackets::CreateTaskEnd(b, task));
}

inline Bytes PlayerCustomize(std::uint8_t color = 9) {
  flatbuffers::FlatBufferBuilder b;
  return Finish(b, UDPPackets::CreatePlayerCustomize(b, color));
}

// Both directions.
inline Bytes Sabotage(std::int8_t sabotage = 2) {
  flatbuffers::FlatBufferBuilder b;
  return Finish(b, UDPPackets::CreateSabotage(b, sabotage));
}

inline Bytes SabotageTaskStart(std::int8_t task = 21) {
  flatbuffers::FlatBufferBuilder b;
  return Finish(b, UDPPackets::CreateSabotageTaskStart(b, task));
}

// Both parameters are int8_t, so swapped arguments compile without complaint: the sabotage comes
// first, the task second. The defaults 2 and 21 match Sabotage and SabotageTaskStart.
inline Bytes SabotageTaskEnd(std::int8_t sabotage = 2, std::int8_t task = 21) {
  flatbuffers::FlatBufferBuilder b;
  return Finish(b, UDPPackets::CreateSabotageTaskEnd(b, sabotage, task));
}

// ---------------------------------------------------------------------------------------------
// Server to client

struct PlayerStateFields {
  // Tests fill this struct by position, as in {1, 12.5, -3.75, 40}, so reordering the members
  // would silently change what those lists mean.
  std::uint8_t playerIndex = 0;
  // Positions here are doubles, while KillPlayerAck takes floats. The default coordinates in both
  // are exact binary fractions, so they survive the round trip and can be compared for equality.
  double x = 0;
  double y = 0;
  std::uint32_t predictionId = 0;
};

inline Bytes WorldState(const std::vector<PlayerStateFields>& players = {{1, 12.5, -3.75, 40},
                                                                         {2, -0.125, 8.0, 9}}) {
  flatbuffers::FlatBufferBuilder b;
  std::vector<flatbuffers::Offset<UDPPackets::PlayerState>> offsets;
  for (const auto& p : players) {
    // A predictionId of 0 is the field's default, so it is left off the wire and still reads back
    // as 0; the verify tests have such a player in their expected text.
    offsets.push_back(UDPPackets::CreatePlayerState(b, p.playerIndex, p.x, p.y, p.predictionId));
  }
  return Finish(b, UDPPackets::CreateWorldState(b, b.CreateVector(offsets)));
}

inline Bytes EnterVentAck(std::uint8_t initiator = 2, std::uint8_t vent = 3) {
  flatbuffers::FlatBufferBuilder b;
  return Finish(b, UDPPackets::CreateEnterVentAck(b, initiator, vent));
}

inline Bytes NavigateToVentAck(std::uint8_t initiator = 2, std::uint8_t vent = 4) {
  flatbuffers::FlatBufferBuilder b;
  return Finish(b, UDPPackets::CreateNavigateToVentAck(b, initiator, vent));
}

inline Bytes ExitVentAck(std::uint8_t initiator = 2, std::uint8_t vent = 5) {
  flatbuffers::FlatBufferBuilder b;
  return Finish(b, UDPPackets::CreateExitVentAck(b, initiator, vent));
}

inline Bytes KillPlayerAck(std::uint8_t killer = 2, std::uint8_t victim = 4, float x = 3.5f,
                           float y = -1.25f) {
  flatbuffers::FlatBufferBuilder b;
  return Finish(b, UDPPackets::CreateKillPlayerAck(b, killer, victim, x, y));
}

inline Bytes EmergencyMeetingInfo(std::uint8_t caller = 2, std::uint8_t timeToVote = 15) {
  flatbuffers::FlatBufferBuilder b;
  return Finish(b, UDPPackets::CreateEmergencyMeetingInfo(b, caller, timeToVote));
}

// Three uint8_t parameters in a row: a swap compiles, so the order matters. The distinct defaults
// 4, 2 and 15 make a mix-up visible when the fields are read back.
inline Bytes ReportBodyInfo(std::uint8_t playerNumber = 4, std::uint8_t killedPlayer = 2,
                            std::uint8_t timeToVote = 15) {
  flatbuffers::FlatBufferBuilder b;
  return Finish(b, UDPPackets::CreateReportBodyInfo(b, playerNumber, killedPlayer, timeToVote));
}

inline Bytes StartVoting(std::uint8_t votingTime = 30) {
  flatbuffers::FlatBufferBuilder b;
  return Finish(b, UDPPackets::CreateStartVoting(b, votingTime));
}

// votes[n]: the choice of player n; entry 0 is unused.
inline Bytes VotingResult(const std::vector<std::int8_t>& votes = {0, 3, -1, 3},
                          bool imposter = true) {
  flatbuffers::FlatBufferBuilder b;
  // Leaving out defaults applies to table fields, not to vector elements, so the 0 at index 0 is
  // really stored and the indices stay equal to player numbers. In the default list, player 1
  // votes for 3, player 2 skips and player 3 votes for 3.
  return Finish(b, UDPPackets::CreateVotingResult(b, b.CreateVector(votes), imposter));
}

inline Bytes TaskStartAck(bool success = true) {
  flatbuffers::FlatBufferBuilder b;
  return Finish(b, UDPPackets::CreateTaskStartAck(b, success));
}

inline Bytes TaskCompleteStatus(std::int32_t tasksDone = 11, std::int8_t completed = 7) {
  flatbuffers::FlatBufferBuilder b;
  return Finish(b, UDPPackets::CreateTaskCompleteStatus(b, tasksDone, completed));
}

// Lets a test change one setting and keep the rest. The members stand in the order in which
// AddSettings passes them, and a positional braced list depends on that order.
struct Settings {
  std::uint8_t numImposters = 1;
  std::uint8_t maxPlayers = 10;
  std::uint8_t minPlayers = 4;
  std::uint8_t idealWaitTimeInSeconds = 30;
  std::uint8_t startTimeInSeconds = 5;
  std::uint8_t killDistance = 2;
  std::uint8_t killCooldownTime = 25;
  std::uint8_t gameStartImposterActionCooldown = 10;
  std::uint8_t emergencyMeetingImposterActionCooldown = 12;
  std::uint8_t emergencyMeetingWaitTime = 15;
  std::uint8_t emergencyMeetingCooldownTime = 20;
  std::uint8_t maxEmergencyMeetings = 1;
  std::uint8_t movementSpeed = 3;
};

// An aggregate filled by position: number, color, imposter, name. It owns the name, so a roster
// can outlive the strings it was built from.
struct PlayerFields {
  std::uint8_t number = 0;
  std::uint8_t color = 0;
  bool imposter = false;
  std::string name;
};

// The list is a function-local static, built on first use and alive until the program ends, so the
// reference stays valid. This matters because JoinMatchAck takes it as a default argument and may
// run during static initialisation: the verify tests build a namespace-scope constant that way,
// when an ordinary global might not exist yet.
inline const std::vector<PlayerFields>& DefaultRoster() {
  // Player 2 is the imposter, which fits the default playerIndex of JoinMatchAck and the default
  // imposters of GameStart. The table-limit test counts on three players: answer, settings, state
  // and 3 players make 6 tables, accepted with a limit of 6 and refused with 5. Changing the
  // number of players means changing those limits.
  static const std::vector<PlayerFields> roster = {
      {1, 4, false, "Ada"}, {2, 0, true, "Bo"}, {3, 11, false, "Cy"}};
  return roster;
}

inline flatbuffers::Offset<UDPPackets::OnlineGameSettings> AddSettings(
    flatbuffers::FlatBufferBuilder& b, const Settings& s) {
  // All thirteen settings are uint8_t, so the compiler cannot catch two that are swapped; the
  // order must follow the slots of the table.
  return UDPPackets::CreateOnlineGameSettings(
      b, s.numImposters, s.maxPlayers, s.minPlayers, s.idealWaitTimeInSeconds, s.startTimeInSeconds,
      s.killDistance, s.killCooldownTime, s.gameStartImposterActionCooldown,
      s.emergencyMeetingImposterActionCooldown, s.emergencyMeetingWaitTime,
      s.emergencyMeetingCooldownTime, s.maxEmergencyMeetings, s.movementSpeed);
}

inline flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<UDPPackets::Player>>> AddPlayers(
    flatbuffers::FlatBufferBuilder& b, const std::vector<PlayerFields>& players) {
  std::vector<flatbuffers::Offset<UDPPackets::Player>> offsets;
  for (const auto& p : players) {
    // The name is created as an argument, so it is complete before CreatePlayer opens its table.
    offsets.push_back(
        UDPPackets::CreatePlayer(b, p.number, p.color, p.imposter, b.CreateString(p.name)));
  }
  // An empty list gives a present vector of length 0, not a missing field.
  return b.CreateVector(offsets);
}

inline Bytes JoinMatchAck(bool success = true, std::string_view message = "welcome",
                          std::uint8_t playerIndex = 2, std::string_view roomId = "QWERTY",
                          const Settings& settings = {},
                          const std::vector<PlayerFields>& roster = DefaultRoster()) {
  flatbuffers::FlatBufferBuilder b;
  // Strings and child tables are built in separate statements, ahead of the answer. Written as
  // arguments of one call they would still be valid, but C++ leaves the order of evaluation open,
  // so the byte layout could differ between compilers.
  const auto text = b.CreateString(message.data(), message.size());
  const auto room = b.CreateString(roomId.data(), roomId.size());
  const auto gameSettings = AddSettings(b, settings);
  // The roster sits one level further down than the settings: the answer points to the state, and
  // the state to the players. That makes three nested tables, the depth at which the limit test
  // accepts and below which it refuses.
  const auto state = UDPPackets::CreateOnlineGameState(b, AddPlayers(b, roster));
  return Finish(
      b, UDPPackets::CreateJoinMatchAck(b, success, text, playerIndex, room, gameSettings, state));
}

// A refusal as the server sends it: Success false and the reason.
inline Bytes JoinMatchRefused(std::string_view message = "room is full") {
  flatbuffers::FlatBufferBuilder b;
  const auto text = b.CreateString(message.data(), message.size());
  // The remaining arguments keep their defaults, so the player index reads as its default, and the
  // room, settings and state read as null. Code handling a refusal must not follow those pointers.
  return Finish(b, UDPPackets::CreateJoinMatchAck(b, false, text));
}

// The default newcomer has number 4, the next after the three players of DefaultRoster, so it can
// follow a default JoinMatchAck without a clash.
inline Bytes PlayerJoin(const std::vector<PlayerFields>& players = {{4, 6, false, "Dee"}}) {
  flatbuffers::FlatBufferBuilder b;
  return Finish(b, UDPPackets::CreatePlayerJoin(b, AddPlayers(b, players)));
}

inline Bytes PlayerDisconnect(std::uint8_t number = 3, std::int32_t tasksDone = 6) {
  flatbuffers::FlatBufferBuilder b;
  return Finish(b, UDPPackets::CreatePlayerDisconnect(b, number, tasksDone));
}

inline Bytes GameStart(const std::vector<std::uint8_t>& imposters = {2},
                       const std::vector<std::int8_t>& tasks = {3, 1, 8},
                       std::int32_t totalTasks = 9) {
  flatbuffers::FlatBufferBuilder b;
  // The two vectors have different element types, unsigned for player numbers and signed for
  // tasks, and both must be finished before the GameStart table is started.
  const auto imps = b.CreateVector(imposters);
  const auto list = b.CreateVector(tasks);
  return Finish(b, UDPPackets::CreateGameStart(b, imps, list, totalTasks));
}

inline Bytes GameEnd(std::uint8_t winner = 2, const std::vector<std::uint8_t>& imposters = {2},
                     std::uint8_t reason = 3) {
  flatbuffers::FlatBufferBuilder b;
  return Finish(b, UDPPackets::CreateGameEnd(b, winner, b.CreateVector(imposters), reason));
}

inline Bytes PlayerCustomizeResponse(std::uint8_t initiator = 2, std::uint8_t player = 2,
                                     std::uint8_t color = 9) {
  flatbuffers::FlatBufferBuilder b;
  return Finish(b, UDPPackets::CreatePlayerCustomizeResponse(b, initiator, player, color));
}

// success defaults to true because false is the field's default: it would be left off and the
// table would carry nothing. Passing false still gives a valid buffer that reads back as false.
inline Bytes AccessCameraAck(bool success = true) {
  flatbuffers::FlatBufferBuilder b;
  return Finish(b, UDPPackets::CreateAccessCameraAck(b, success));
}

// Carries a count besides the flag, unlike the ack for releasing the sensors, which holds only
// success.
inline Bytes ReleaseCameraAck(bool success = true, std::int32_t watching = 2) {
  flatbuffers::FlatBufferBuilder b;
  return Finish(b, UDPPackets::CreateReleaseCameraAck(b, success, watching));
}

inline Bytes AccessSensorsAck(bool success = true) {
  flatbuffers::FlatBufferBuilder b;
  return Finish(b, UDPPackets::CreateAccessSensorsAck(b, success));
}

inline Bytes ReleaseSensorsAck(bool success = true) {
  flatbuffers::FlatBufferBuilder b;
  return Finish(b, UDPPackets::CreateReleaseSensorsAck(b, success));
}

inline Bytes SabotageFinish(std::int8_t sabotage = 2) {
  flatbuffers::FlatBufferBuilder b;
  return Finish(b, UDPPackets::CreateSabotageFinish(b, sabotage));
}

inline Bytes SabotageTaskStartAck(bool success = true) {
  flatbuffers::FlatBufferBuilder b;
  return Finish(b, UDPPackets::CreateSabotageTaskStartAck(b, success));
}

inline Bytes SabotageTaskEndAck(std::int8_t task = 21) {
  flatbuffers::FlatBufferBuilder b;
  return Finish(b, UDPPackets::CreateSabotageTaskEndAck(b, task));
}

// ---------------------------------------------------------------------------------------------
// Router messages

// A router envelope as the client writes it: Service, Endpoint and, when not empty, Payload.
inline Bytes RouterPacket(std::string_view service, std::string_view endpoint,
                          std::span<const std::uint8_t> payload = {}) {
  flatbuffers::FlatBufferBuilder b;
  const auto s = b.CreateString(service.data(), service.size());
  const auto e = b.CreateString(endpoint.data(), endpoint.size());
  const auto p = schema::CreateAlignedBytes(b, payload);
  // The arguments after the payload are left at their defaults, so SequenceID reads as 0 and
  // UserID as null. Service and Endpoint are written even when empty.
  return Finish(b, Packets::CreatePacket(b, s, e, p));
}

// A router envelope with every field set, as a router may send it.
inline Bytes RouterPacketFull(std::string_view service = "u", std::string_view endpoint = "UG",
                              std::span<const std::uint8_t> payload = {},
                              std::int32_t sequenceId = 12, std::string_view userId = "u-1",
                              std::string_view deviceId = "dev-1",
                              std::string_view ip = "127.0.0.1", std::string_view country = "NO") {
  flatbuffers::FlatBufferBuilder b;
  const auto s = b.CreateString(service.data(), service.size());
  const auto e = b.CreateString(endpoint.data(), endpoint.size());
  // Copies the payload into the builder, so a caller may pass the temporary result of another
  // builder, as RouterMessages does with UserGet. With the default empty span the Payload field is
  // left off, so an envelope with every field needs a payload.
  const auto p = schema::CreateAlignedBytes(b, payload);
  const auto user = b.CreateString(userId.data(), userId.size());
  const auto device = b.CreateString(deviceId.data(), deviceId.size());
  const auto address = b.CreateString(ip.data(), ip.size());
  const auto land = b.CreateString(country.data(), country.size());
  return Finish(b, Packets::CreatePacket(b, s, e, p, sequenceId, user, device, address, land));
}

inline Bytes RouterJoin(std::int32_t platform = 5, std::string_view buildVersion = "0.1.0",
                        std::string_view deviceId = "dev-1", std::string_view userId = "u-1") {
  flatbuffers::FlatBufferBuilder b;
  const auto build = b.CreateString(buildVersion.data(), buildVersion.size());
  const auto device = b.CreateString(deviceId.data(), deviceId.size());
  const auto user = b.CreateString(userId.data(), userId.size());
  return Finish(b, Packets::CreateRouterJoin(b, platform, build, device, user));
}

// A user-record request as the client writes it: Name (even empty), OS, BuildVersion, DeviceID.
inline Bytes UserGet(std::string_view name = "Ada", std::int8_t os = 5,
                     std::string_view buildVersion = "0.1.0", std::string_view deviceId = "dev-1") {
  flatbuffers::FlatBufferBuilder b;
  const auto n = b.CreateString(name.data(), name.size());
  const auto build = b.CreateString(buildVersion.data(), buildVersion.size());
  const auto device = b.CreateString(deviceId.data(), deviceId.size());
  // The optional trailing fields, from the ip onward, are left at their defaults and so stay off
  // the wire; UserGetFull fills them in.
  return Finish(b, Packets::CreateUserGet(b, n, os, build, device));
}

// A user-record request with every field set, including those the client leaves out.
inline Bytes UserGetFull() {
  flatbuffers::FlatBufferBuilder b;
  const auto name = b.CreateString("Ada");
  const auto build = b.CreateString("0.1.0");
  const auto device = b.CreateString("dev-1");
  const auto ip = b.CreateString("127.0.0.1");
  const auto player = b.CreateString("p-1");
  // The temporary vector may die at the end of this statement, because CreateVector has copied
  // both bytes into the builder.
  const auto auth = b.CreateVector(std::vector<std::uint8_t>{0xA1, 0xB2});
  const auto country = b.CreateString("NO");
  return Finish(b, Packets::CreateUserGet(b, name, 5, build, device, ip, 2, player, auth, country));
}

inline Bytes UserGetResponse(std::string_view id = "u-1", std::string_view name = "Ada",
                             std::string_view gameCode = "GC-7") {
  flatbuffers::FlatBufferBuilder b;
  const auto i = b.CreateString(id.data(), id.size());
  const auto n = b.CreateString(name.data(), name.size());
  const auto code = b.CreateString(gameCode.data(), gameCode.size());
  return Finish(b, Packets::CreateUserGetResponse(b, i, n, code));
}

inline Bytes UpdateProfile(std::string_view name = "Ada Two") {
  flatbuffers::FlatBufferBuilder b;
  return Finish(b, Packets::CreateUpdateProfile(b, b.CreateString(name.data(), name.size())));
}

// The message has no fields, yet the result is not empty: it still holds a root offset, a vtable
// and a table, which the verifier needs to accept it.
inline Bytes NewGame() {
  flatbuffers::FlatBufferBuilder b;
  return Finish(b, Packets::CreateNewGame(b));
}

// The token here is filler, not a real netcode.io connect token.
inline Bytes NewGameResponse(const std::vector<std::uint8_t>& token = Bytes(64, 0x5A),
                             std::uint64_t serverTime = 1'700'000'000ull) {
  flatbuffers::FlatBufferBuilder b;
  // The token is copied at any length, and the envelope tests use one of 2048 bytes. An empty
  // token is left off the wire, so ConnectToken then reads as null.
  const auto t = schema::CreateAlignedBytes(b, token);
  return Finish(b, Packets::CreateNewGameResponse(b, t, serverTime));
}

// ---------------------------------------------------------------------------------------------
// Catalogues

template <typename T>
bool VerifiesAs(std::span<const std::uint8_t> bytes) {
  // Reduces the typed result of Verify to a bool, giving every table type the same signature so
  // that a plain function pointer can stand for it in the catalogues. It checks structure only: a
  // true result does not prove that the bytes were written as a T.
  return schema::Verify<T>(bytes) != nullptr;
}

// One catalogue row. It owns its bytes, while the table name is a view of a string literal, which
// lives as long as the program; a row built from a temporary string would be left dangling.
struct GameMessage {
  std::string_view table;
  Endpoint endpoint;  // the endpoint the message travels on
  bool (*verify)(std::span<const std::uint8_t>);
  Bytes bytes;
};

// One instance of every message table, each with every field on the wire (JoinMatch with both
// strings, unlike the client's empty one).
inline std::vector<GameMessage> GameMessages() {
  // The endpoint is not a unique key. EnterVent, for example, carries both the EnterVent request
  // and the EnterVentAck answer, so the right table also depends on the direction, and lookups
  // should go by table name. The envelope tables Packet, UDPPacket and Segments have no row here.
  // A new message needs its name, endpoint, verifier type and builder to agree, which the compiler
  // does not check.
  return {
      {"Acknowledgment", Endpoint::Ack, VerifiesAs<UDPPackets::Acknowledgment>,
       fixtures::Acknowledgment()},
      {"InputState", Endpoint::InputState, VerifiesAs<UDPPackets::InputState>,
       fixtures::InputState()},
      {"JoinMatch", Endpoint::JoinMatch, VerifiesAs<UDPPackets::JoinMatch>,
       fixtures::JoinMatch("QWERTY", "0.1.0")},
      {"EnterVent", Endpoint::EnterVent, VerifiesAs<UDPPackets::EnterVent>, fixtures::EnterVent()},
      {"NavigateToVent", Endpoint::NavigateToVent, VerifiesAs<UDPPackets::NavigateToVent>,
       fixtures::NavigateToVent()},
      {"ExitVent", Endpoint::ExitVent, VerifiesAs<UDPPackets::ExitVent>, fixtures::ExitVent()},
      {"KillPlayer", Endpoint::KillPlayer, VerifiesAs<UDPPackets::KillPlayer>,
       fixtures::KillPlayer()},
      {"EmergencyMeeting", Endpoint::EmergencyMeeting, VerifiesAs<UDPPackets::EmergencyMeeting>,
       fixtures::EmergencyMeeting()},
      {"ReportBody", Endpoint::ReportBody, VerifiesAs<UDPPackets::ReportBody>,
       fixtures::ReportBody()},
      {"ChatMessage", Endpoint::ChatMessage, VerifiesAs<UDPPackets::ChatMessage>,
       fixtures::ChatMessage()},
      {"RegisterVote", Endpoint::RegisterVote, VerifiesAs<UDPPackets::RegisterVote>,
       fixtures::RegisterVote()},
      {"TaskStart", Endpoint::TaskStart, VerifiesAs<UDPPackets::TaskStart>, fixtures::TaskStart()},
      {"TaskEnd", Endpoint::TaskEnd, VerifiesAs<UDPPackets::TaskEnd>, fixtures::TaskEnd()},
      {"PlayerCustomize", Endpoint::PlayerCustomize, VerifiesAs<UDPPackets::PlayerCustomize>,
       fixtures::PlayerCustomize()},
      {"Sabotage", Endpoint::Sabotage, VerifiesAs<UDPPackets::Sabotage>, fixtures::Sabotage()},
      {"SabotageTaskStart", Endpoint::SabotageTaskStart, VerifiesAs<UDPPackets::SabotageTaskStart>,
       fixtures::SabotageTaskStart()},
      {"SabotageTaskEnd", Endpoint::SabotageTaskEnd, VerifiesAs<UDPPackets::SabotageTaskEnd>,
       fixtures::SabotageTaskEnd()},
      {"WorldState", Endpoint::WorldState, VerifiesAs<UDPPackets::WorldState>,
       fixtures::WorldState()},
      {"EnterVentAck", Endpoint::EnterVent, VerifiesAs<UDPPackets::EnterVentAck>,
       fixtures::EnterVentAck()},
      {"NavigateToVentAck", Endpoint::NavigateToVent, VerifiesAs<UDPPackets::NavigateToVentAck>,
       fixtures::NavigateToVentAck()},
      {"ExitVentAck", Endpoint::ExitVent, VerifiesAs<UDPPackets::ExitVentAck>,
       fixtures::ExitVentAck()},
      {"KillPlayerAck", Endpoint::KillPlayerAck, VerifiesAs<UDPPackets::KillPlayerAck>,
       fixtures::KillPlayerAck()},
      {"EmergencyMeetingInfo", Endpoint::EmergencyMeeting,
       VerifiesAs<UDPPackets::EmergencyMeetingInfo>, fixtures::EmergencyMeetingInfo()},
      {"ReportBodyInfo", Endpoint::ReportBody, VerifiesAs<UDPPackets::ReportBodyInfo>,
       fixtures::ReportBodyInfo()},
      {"StartVoting", Endpoint::StartVoting, VerifiesAs<UDPPackets::StartVoting>,
       fixtures::StartVoting()},
      {"VotingResult", Endpoint::VotingResult, VerifiesAs<UDPPackets::VotingResult>,
       fixtures::VotingResult()},
      {"TaskStartAck", Endpoint::TaskStart, VerifiesAs<UDPPackets::TaskStartAck>,
       fixtures::TaskStartAck()},
      {"TaskCompleteStatus", Endpoint::TaskCompleteStatus,
       VerifiesAs<UDPPackets::TaskCompleteStatus>, fixtures::TaskCompleteStatus()},
      {"JoinMatchAck", Endpoint::JoinMatch, VerifiesAs<UDPPackets::JoinMatchAck>,
       fixtures::JoinMatchAck()},
      {"PlayerJoin", Endpoint::PlayerJoin, VerifiesAs<UDPPackets::PlayerJoin>,
       fixtures::PlayerJoin()},
      {"PlayerDisconnect", Endpoint::PlayerDisconnect, VerifiesAs<UDPPackets::PlayerDisconnect>,
       fixtures::PlayerDisconnect()},
      {"GameStart", Endpoint::GameStart, VerifiesAs<UDPPackets::GameStart>, fixtures::GameStart()},
      {"GameEnd", Endpoint::GameEnd, VerifiesAs<UDPPackets::GameEnd>, fixtures::GameEnd()},
      {"PlayerCustomizeResponse", Endpoint::PlayerCustomize,
       VerifiesAs<UDPPackets::PlayerCustomizeResponse>, fixtures::PlayerCustomizeResponse()},
      {"AccessCameraAck", Endpoint::AccessCamera, VerifiesAs<UDPPackets::AccessCameraAck>,
       fixtures::AccessCameraAck()},
      {"ReleaseCameraAck", Endpoint::ReleaseCamera, VerifiesAs<UDPPackets::ReleaseCameraAck>,
       fixtures::ReleaseCameraAck()},
      {"AccessSensorsAck", Endpoint::AccessSensors, VerifiesAs<UDPPackets::AccessSensorsAck>,
       fixtures::AccessSensorsAck()},
      {"ReleaseSensorsAck", Endpoint::ReleaseSensors, VerifiesAs<UDPPackets::ReleaseSensorsAck>,
       fixtures::ReleaseSensorsAck()},
      {"SabotageFinish", Endpoint::SabotageFinish, VerifiesAs<UDPPackets::SabotageFinish>,
       fixtures::SabotageFinish()},
      {"SabotageTaskStartAck", Endpoint::SabotageTaskStartAck,
       VerifiesAs<UDPPackets::SabotageTaskStartAck>, fixtures::SabotageTaskStartAck()},
      {"SabotageTaskEndAck", Endpoint::SabotageTaskEndAck,
       VerifiesAs<UDPPackets::SabotageTaskEndAck>, fixtures::SabotageTaskEndAck()},
  };
}

// The router counterpart of GameMessage, addressed by a pair of strings instead of an enum value.
// All three views refer to literals.
struct RouterMessage {
  std::string_view table;
  std::string_view service;
  std::string_view endpoint;
  bool (*verify)(std::span<const std::uint8_t>);
  Bytes bytes;
};

// One instance of every router table, each with every field on the wire (the envelope is the
// full one a router may send; UserGet carries the fields the client leaves out).
inline std::vector<RouterMessage> RouterMessages() {
  // Request and answer share an address here too: UserGet and UserGetResponse are both "u" and
  // "UG". The Packet row is the envelope itself, listed under the address it carries, with a
  // UserGet inside so that its Payload is present.
  return {
      {"Packet", "u", "UG", VerifiesAs<Packets::Packet>, RouterPacketFull("u", "UG", UserGet())},
      {"RouterJoin", "r", "JO", VerifiesAs<Packets::RouterJoin>, RouterJoin()},
      {"UserGet", "u", "UG", VerifiesAs<Packets::UserGet>, UserGetFull()},
      {"UserGetResponse", "u", "UG", VerifiesAs<Packets::UserGetResponse>, UserGetResponse()},
      {"UpdateProfile", "u", "UP", VerifiesAs<Packets::UpdateProfile>, UpdateProfile()},
      {"NewGame", "u", "NG", VerifiesAs<Packets::NewGame>, NewGame()},
      {"NewGameResponse", "u", "NG", VerifiesAs<Packets::NewGameResponse>, NewGameResponse()},
  };
}

}  // namespace skarvel::fixtures
