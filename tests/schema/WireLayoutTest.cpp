// The wire format of the game and router messages: which slot every field occupies, which type it
// is read as, that defaults stay off the wire, and the exact bytes of a few messages.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "MessageFixtures.h"
#include "WireLayout.h"
#include "schema/Buffers.h"
#include "schema/Packets_generated.h"
#include "schema/UDPPackets_generated.h"

namespace skarvel {
namespace {

using fixtures::Bytes;
using testing::ReadRootLayout;

// One field written alone into its table.
struct FieldCase {
  // Built by the macros from the schema namespace and table name, for example "UDPPackets.Packet".
  // The same spelling is the key in SlotCounts, ReservedSlots and the catalogue test, so a
  // different form here would split one table into two.
  std::string table;  // "<namespace>.<table>"
  std::string field;
  // Zero-based index into the vtable, not a byte offset. The entry for slot n sits 4 + 2 * n bytes
  // into the vtable, after the two size fields, so slot 3 is found at byte 10.
  int slot;
  // Returns a finished buffer whose root table has just this field set. The lambda behind it also
  // holds the static_assert on the accessor's type, so a field whose type changes stops the build
  // instead of failing at run time.
  std::function<Bytes()> build;
  // Verifies the bytes as the table first and compares the field afterwards. A buffer that does
  // not verify gives false, so the test reports a failure instead of dereferencing null.
  std::function<bool(std::span<const std::uint8_t>)> readsBack;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the same
// namespace as FieldCase. Without it a failing parameter would be printed as a dump of the
// struct's raw bytes.
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.table << "." << c.field; }

// Demands the identical type, with no conversions. The run-time comparison alone is too weak for
// this: a value of 15 compares equal whether the accessor returns a signed or an unsigned byte,
// while here std::int8_t and std::uint8_t are different types and the static_assert fails.
template <typename Accessor, typename Expected>
constexpr bool kReadsAs = std::is_same_v<Accessor, Expected>;

// clang-format off
// Scalars: written as static_cast<TYPE>(VALUE); the accessor must return exactly TYPE.
#define SCALAR(NS, T, F, SLOT, TYPE, VALUE)                                                 \
  FieldCase {                                                                               \
    #NS "." #T, #F, SLOT,                                                                   \
        [] {                                                                                \
          static_assert(kReadsAs<decltype(std::declval<const NS::T&>().F()), TYPE>);        \
          flatbuffers::FlatBufferBuilder b;                                                 \
          NS::T##Builder t(b);                                                              \
          t.add_##F(static_cast<TYPE>(VALUE));                                              \
          return fixtures::Finish(b, t.Finish());                                           \
        },                                                                                  \
        [](std::span<const std::uint8_t> s) {                                               \
          const auto* r = schema::Verify<NS::T>(s);                                         \
          return r != nullptr && r->F() == static_cast<TYPE>(VALUE);                        \
        }                                                                                   \
  }

// The string is created before the table builder is opened, because FlatBuffers does not allow
// another object to be started while a table is under construction. The macros for vectors and
// nested tables follow the same order. The text contains the field's own name, so UserID is
// written as "text of UserID" and a mix-up between two string fields shows up when reading back.
// An absent string reads as a null pointer, hence the null check before str().
#define STRING(NS, T, F, SLOT)                                                              \
  FieldCase {                                                                               \
    #NS "." #T, #F, SLOT,                                                                   \
        [] {                                                                                \
          static_assert(kReadsAs<decltype(std::declval<const NS::T&>().F()),                \
                                 const flatbuffers::String*>);                              \
          flatbuffers::FlatBufferBuilder b;                                                 \
          const auto v = b.CreateString("text of " #F);                                     \
          NS::T##Builder t(b);                                                              \
          t.add_##F(v);                                                                     \
          return fixtures::Finish(b, t.Finish());                                           \
        },                                                                                  \
        [](std::span<const std::uint8_t> s) {                                               \
          const auto* r = schema::Verify<NS::T>(s);                                         \
          return r != nullptr && r->F() != nullptr && r->F()->str() == "text of " #F;       \
        }                                                                                   \
  }

// Vectors of scalars: written as {1, static_cast<ELEM>(-1)}.
#define VECTOR(NS, T, F, SLOT, ELEM)                                                        \
  FieldCase {                                                                               \
    #NS "." #T, #F, SLOT,                                                                   \
        [] {                                                                                \
          static_assert(kReadsAs<decltype(std::declval<const NS::T&>().F()),                \
                                 const flatbuffers::Vector<ELEM>*>);                        \
          flatbuffers::FlatBufferBuilder b;                                                 \
          const auto v = b.CreateVector(std::vector<ELEM>{1, static_cast<ELEM>(-1)});       \
          NS::T##Builder t(b);                                                              \
          t.add_##F(v);                                                                     \
          return fixtures::Finish(b, t.Finish());                                           \
        },                                                                                  \
        [](std::span<const std::uint8_t> s) {                                               \
          const auto* r = schema::Verify<NS::T>(s);                                         \
          return r != nullptr && r->F() != nullptr && r->F()->size() == 2 &&                \
                 r->F()->Get(1) == static_cast<ELEM>(-1);                                   \
        }                                                                                   \
  }

// Vectors of tables: written with one empty SUB.
#define TABLES(NS, T, F, SLOT, SUB)                                                         \
  FieldCase {                                                                               \
    #NS "." #T, #F, SLOT,                                                                   \
        [] {                                                                                \
          static_assert(                                                                    \
              kReadsAs<decltype(std::declval<const NS::T&>().F()),                          \
                       const flatbuffers::Vector<flatbuffers::Offset<NS::SUB>>*>);          \
          flatbuffers::FlatBufferBuilder b;                                                 \
          const auto one = NS::Create##SUB(b);                                              \
          const auto v = b.CreateVector(&one, 1);                                           \
          NS::T##Builder t(b);                                                              \
          t.add_##F(v);                                                                     \
          return fixtures::Finish(b, t.Finish());                                           \
        },                                                                                  \
        [](std::span<const std::uint8_t> s) {                                               \
          const auto* r = schema::Verify<NS::T>(s);                                         \
          return r != nullptr && r->F() != nullptr && r->F()->size() == 1 &&                \
                 r->F()->Get(0) != nullptr;                                                 \
        }                                                                                   \
  }

// A nested table: written empty.
#define TABLE(NS, T, F, SLOT, SUB)                                                          \
  FieldCase {                                                                               \
    #NS "." #T, #F, SLOT,                                                                   \
        [] {                                                                                \
          static_assert(kReadsAs<decltype(std::declval<const NS::T&>().F()), const NS::SUB*>); \
          flatbuffers::FlatBufferBuilder b;                                                 \
          const auto v = NS::Create##SUB(b);                                                \
          NS::T##Builder t(b);                                                              \
          t.add_##F(v);                                                                     \
          return fixtures::Finish(b, t.Finish());                                           \
        },                                                                                  \
        [](std::span<const std::uint8_t> s) {                                               \
          const auto* r = schema::Verify<NS::T>(s);                                         \
          return r != nullptr && r->F() != nullptr;                                         \
        }                                                                                   \
  }

// clang-format on

using u8 = std::uint8_t;
using i8 = std::int8_t;
using GE = UDPPackets::GameUDPEndpoints;

// Every field of both schemas with the slot and type the peers expect.
const std::vector<FieldCase>& Fields() {
  // Scalar values here must differ from the field's default, because the builder leaves a default
  // off the wire: a bool case written with false would leave its slot empty and fail the slot
  // test. Negative and near-maximum values are used where sign or width matters. The
  // OnlineGameSettings values are 200 plus the slot, so two swapped fields cannot read back as
  // each other. SlotCounts is derived from this list, so an entry added at the end of a table also
  // raises the number of slots the catalogue test expects from that table's instance.
  static const std::vector<FieldCase> fields = {
      SCALAR(UDPPackets, Segments, SequenceID, 0, std::uint16_t, 0xBEEF),
      SCALAR(UDPPackets, Segments, SegmentNumber, 1, u8, 200),
      SCALAR(UDPPackets, Segments, TotalSegments, 2, u8, 255),
      SCALAR(UDPPackets, Segments, LastSegment, 3, bool, true),
      SCALAR(UDPPackets, Segments, Reliable, 4, bool, true),
      VECTOR(UDPPackets, Segments, Data, 5, u8),
      SCALAR(UDPPackets, UDPPacket, Reliable, 0, bool, true),
      TABLES(UDPPackets, UDPPacket, Packets, 1, Packet),
      SCALAR(UDPPackets, Packet, Endpoint, 0, GE, GE::SabotageTaskEndAck),
      STRING(UDPPackets, Packet, UserID, 1),
      VECTOR(UDPPackets, Packet, Payload, 2, u8),
      SCALAR(UDPPackets, Packet, SequenceID, 3, std::uint16_t, 65535),
      SCALAR(UDPPackets, Acknowledgment, AckBits, 0, std::uint32_t, 0x80000001u),
      SCALAR(UDPPackets, Acknowledgment, LastSequence, 1, std::uint16_t, 40),
      SCALAR(UDPPackets, Vector2, X, 0, float, -0.5f),
      SCALAR(UDPPackets, Vector2, Y, 1, float, 1.0f),
      SCALAR(UDPPackets, InputState, StartPredictionID, 0, std::uint32_t, 0xFFFFFFF0u),
      TABLES(UDPPackets, InputState, Inputs, 1, Vector2),
      STRING(UDPPackets, JoinMatch, RoomID, 0),
      STRING(UDPPackets, JoinMatch, BuildVersion, 1),
      SCALAR(UDPPackets, EnterVent, VentIndex, 0, u8, 250),
      SCALAR(UDPPackets, NavigateToVent, VentIndex, 0, u8, 250),
      SCALAR(UDPPackets, ExitVent, VentIndex, 0, u8, 250),
      SCALAR(UDPPackets, KillPlayer, PlayerNumber, 0, u8, 15),
      SCALAR(UDPPackets, EmergencyMeeting, PlayerNumber, 0, u8, 15),
      SCALAR(UDPPackets, ReportBody, PlayerNumber, 0, u8, 15),
      SCALAR(UDPPackets, ChatMessage, PlayerNumber, 0, u8, 15),
      STRING(UDPPackets, ChatMessage, Message, 1),
      SCALAR(UDPPackets, ChatMessage, Time, 2, std::uint64_t, 0x0123456789ABCDEFull),
      SCALAR(UDPPackets, RegisterVote, PlayerNumber, 0, u8, 15),
      SCALAR(UDPPackets, RegisterVote, Vote, 1, i8, -1),
      SCALAR(UDPPackets, TaskStart, TaskID, 0, i8, -7),
      SCALAR(UDPPackets, TaskEnd, TaskID, 0, i8, -7),
      SCALAR(UDPPackets, PlayerCustomize, Color, 0, u8, 11),
      SCALAR(UDPPackets, Sabotage, SabotageId, 0, i8, -3),
      SCALAR(UDPPackets, SabotageTaskStart, TaskId, 0, i8, -3),
      SCALAR(UDPPackets, SabotageTaskEnd, SabotageId, 0, i8, -3),
      SCALAR(UDPPackets, SabotageTaskEnd, TaskId, 1, i8, -4),
      TABLES(UDPPackets, WorldState, PlayerStates, 0, PlayerState),
      SCALAR(UDPPackets, PlayerState, PlayerIndex, 0, u8, 15),
      SCALAR(UDPPackets, PlayerState, X, 1, double, -1.0e9),
      SCALAR(UDPPackets, PlayerState, Y, 2, double, 0.1),
      SCALAR(UDPPackets, PlayerState, PredictionID, 3, std::uint32_t, 0xFFFFFFFFu),
      SCALAR(UDPPackets, EnterVentAck, Initiator, 0, u8, 15),
      SCALAR(UDPPackets, EnterVentAck, VentIndex, 1, u8, 250),
      SCALAR(UDPPackets, NavigateToVentAck, Initiator, 0, u8, 15),
      SCALAR(UDPPackets, NavigateToVentAck, VentIndex, 1, u8, 250),
      SCALAR(UDPPackets, ExitVentAck, Initiator, 0, u8, 15),
      SCALAR(UDPPackets, ExitVentAck, VentIndex, 1, u8, 250),
      SCALAR(UDPPackets, KillPlayerAck, Initiator, 0, u8, 15),
      SCALAR(UDPPackets, KillPlayerAck, PlayerNumber, 1, u8, 14),
      SCALAR(UDPPackets, KillPlayerAck, X, 2, float, -2.5f),
      SCALAR(UDPPackets, KillPlayerAck, Y, 3, float, 7.25f),
      SCALAR(UDPPackets, EmergencyMeetingInfo, PlayerNumber, 0, u8, 15),
      SCALAR(UDPPackets, EmergencyMeetingInfo, TimeToVote, 1, u8, 120),
      SCALAR(UDPPackets, ReportBodyInfo, PlayerNumber, 0, u8, 15),
      SCALAR(UDPPackets, ReportBodyInfo, KilledPlayer, 1, u8, 14),
      SCALAR(UDPPackets, ReportBodyInfo, TimeToVote, 2, u8, 120),
      SCALAR(UDPPackets, StartVoting, VotingTime, 0, u8, 120),
      VECTOR(UDPPackets, VotingResult, Votes, 0, i8),
      SCALAR(UDPPackets, VotingResult, Imposter, 1, bool, true),
      SCALAR(UDPPackets, TaskStartAck, Success, 0, bool, true),
      SCALAR(UDPPackets, TaskCompleteStatus, TasksDone, 0, std::int32_t, -2),
      SCALAR(UDPPackets, TaskCompleteStatus, CompletedTaskID, 1, i8, -7),
      SCALAR(UDPPackets, JoinMatchAck, Success, 0, bool, true),
      STRING(UDPPackets, JoinMatchAck, Message, 1),
      SCALAR(UDPPackets, JoinMatchAck, PlayerIndex, 2, u8, 15),
      STRING(UDPPackets, JoinMatchAck, RoomID, 3),
      TABLE(UDPPackets, JoinMatchAck, GameSettings, 4, OnlineGameSettings),
      TABLE(UDPPackets, JoinMatchAck, CurrentGameState, 5, OnlineGameState),
      SCALAR(UDPPackets, OnlineGameSettings, NumImposters, 0, u8, 200),
      SCALAR(UDPPackets, OnlineGameSettings, MaxPlayers, 1, u8, 201),
      SCALAR(UDPPackets, OnlineGameSettings, MinPlayers, 2, u8, 202),
      SCALAR(UDPPackets, OnlineGameSettings, IdealWaitTimeInSeconds, 3, u8, 203),
      SCALAR(UDPPackets, OnlineGameSettings, StartTimeInSeconds, 4, u8, 204),
      SCALAR(UDPPackets, OnlineGameSettings, KillDistance, 5, u8, 205),
      SCALAR(UDPPackets, OnlineGameSettings, KillCooldownTime, 6, u8, 206),
      SCALAR(UDPPackets, OnlineGameSettings, GameStartImposterActionCooldown, 7, u8, 207),
      SCALAR(UDPPackets, OnlineGameSettings, EmergencyMeetingImposterActionCooldown, 8, u8, 208),
      SCALAR(UDPPackets, OnlineGameSettings, EmergencyMeetingWaitTime, 9, u8, 209),
      SCALAR(UDPPackets, OnlineGameSettings, EmergencyMeetingCooldownTime, 10, u8, 210),
      SCALAR(UDPPackets, OnlineGameSettings, MaxEmergencyMeetings, 11, u8, 211),
      SCALAR(UDPPackets, OnlineGameSettings, MovementSpeed, 12, u8, 212),
      TABLES(UDPPackets, OnlineGameState, Players, 0, Player),
      SCALAR(UDPPackets, Player, Number, 0, u8, 15),
      SCALAR(UDPPackets, Player, Color, 1, u8, 11),
      SCALAR(UDPPackets, Player, Imposter, 2, bool, true),
      STRING(UDPPackets, Player, Name, 3),
      TABLES(UDPPackets, PlayerJoin, Players, 0, Player),
      SCALAR(UDPPackets, PlayerDisconnect, Number, 0, u8, 15),
      SCALAR(UDPPackets, PlayerDisconnect, TasksDone, 1, std::int32_t, 1 << 30),
      VECTOR(UDPPackets, GameStart, Imposters, 0, u8),
      VECTOR(UDPPackets, GameStart, Tasks, 1, i8),
      SCALAR(UDPPackets, GameStart, TotalTasks, 2, std::int32_t, -5),
      SCALAR(UDPPackets, GameEnd, Winner, 0, u8, 2),
      VECTOR(UDPPackets, GameEnd, Imposters, 1, u8),
      SCALAR(UDPPackets, GameEnd, Reason, 2, u8, 6),
      SCALAR(UDPPackets, PlayerCustomizeResponse, Initiator, 0, u8, 15),
      SCALAR(UDPPackets, PlayerCustomizeResponse, PlayerNumber, 1, u8, 14),
      SCALAR(UDPPackets, PlayerCustomizeResponse, ColorIndex, 2, u8, 11),
      SCALAR(UDPPackets, AccessCameraAck, Success, 0, bool, true),
      SCALAR(UDPPackets, ReleaseCameraAck, Success, 0, bool, true),
      SCALAR(UDPPackets, ReleaseCameraAck, NumPlayersUsingCamera, 1, std::int32_t, 3),
      SCALAR(UDPPackets, AccessSensorsAck, Success, 0, bool, true),
      SCALAR(UDPPackets, ReleaseSensorsAck, Success, 0, bool, true),
      SCALAR(UDPPackets, SabotageFinish, SabotageId, 0, i8, -3),
      SCALAR(UDPPackets, SabotageTaskStartAck, Success, 1, bool, true),
      SCALAR(UDPPackets, SabotageTaskEndAck, TaskId, 1, i8, -3),

      STRING(Packets, Packet, Service, 0),
      STRING(Packets, Packet, Endpoint, 1),
      VECTOR(Packets, Packet, Payload, 2, u8),
      SCALAR(Packets, Packet, SequenceID, 3, std::int32_t, -9),
      STRING(Packets, Packet, UserID, 4),
      STRING(Packets, Packet, DeviceID, 5),
      STRING(Packets, Packet, IP, 6),
      STRING(Packets, Packet, Country, 7),
      SCALAR(Packets, RouterJoin, Platform, 0, std::int32_t, 4),
      STRING(Packets, RouterJoin, BuildVersion, 1),
      STRING(Packets, RouterJoin, DeviceID, 2),
      STRING(Packets, RouterJoin, UserID, 3),
      STRING(Packets, UserGet, Name, 0),
      SCALAR(Packets, UserGet, OS, 1, i8, -1),
      STRING(Packets, UserGet, BuildVersion, 2),
      STRING(Packets, UserGet, DeviceID, 3),
      STRING(Packets, UserGet, IP, 4),
      SCALAR(Packets, UserGet, AuthProviderID, 5, i8, 3),
      STRING(Packets, UserGet, PlayerID, 6),
      VECTOR(Packets, UserGet, AuthData, 7, u8),
      STRING(Packets, UserGet, CountryCode, 8),
      STRING(Packets, UserGetResponse, ID, 0),
      STRING(Packets, UserGetResponse, Name, 1),
      STRING(Packets, UserGetResponse, GameCode, 3),
      STRING(Packets, UpdateProfile, Name, 0),
      VECTOR(Packets, NewGameResponse, ConnectToken, 0, u8),
      SCALAR(Packets, NewGameResponse, ServerTime, 1, std::uint64_t, 0xFFFFFFFFFFFFFFFFull),
  };
  return fields;
}

// Slots that belong to a peer's field this client never reads: reserved, never written.
const std::map<std::string, std::set<int>>& ReservedSlots() {
  // The keys use the same "<namespace>.<table>" form as FieldCase. A slot named here lies below a
  // listed field of its table, so it still takes an entry in the vtable, but that entry must be
  // zero. In Packets.UserGetResponse slot 2 sits between Name in slot 1 and GameCode in slot 3.
  // The catalogue test is what enforces this; the single-field test does not consult the map.
  static const std::map<std::string, std::set<int>> reserved = {
      {"UDPPackets.SabotageTaskStartAck", {0}},
      {"UDPPackets.SabotageTaskEndAck", {0}},
      {"Packets.UserGetResponse", {2}},
  };
  // Each call returns the same object. The catalogue test relies on that when it compares an
  // iterator from one call with end() from another, which would be invalid if the map were
  // returned by value.
  return reserved;
}

// Holds no state. Each FieldCase brings its own builder and reader, so the cases do not depend on
// each other or on the order in which they run.
class FieldSlot : public ::testing::TestWithParam<FieldCase> {};

// The slot is checked against the raw bytes and not just through the accessor. The generated
// writer and reader share one slot number, so if that number changed they would still agree with
// each other and the round trip would pass, while a peer built with the old number would read the
// wrong field.
TEST_P(FieldSlot, FieldAloneFillsOnlyItsSlotAndReadsBack) {
  const FieldCase& c = GetParam();
  const Bytes bytes = c.build();
  const auto layout = ReadRootLayout(bytes);
  // Exactly one slot may be filled. An empty list means the value was dropped as a default, and a
  // second entry means that the builder wrote something beyond the field under test.
  EXPECT_THAT(layout.present, ::testing::ElementsAre(c.slot));
  // The builder ends the vtable at the highest slot that was written. JoinMatchAck.PlayerIndex in
  // slot 2 gives a vtable of 4 + 2 * 3 = 10 bytes, which ReadRootLayout turns back into (10 - 4) /
  // 2 = 3 slots, even though the table declares more fields after it.
  EXPECT_EQ(layout.slots, c.slot + 1);
  // Covers the other direction: the generated reader has to accept the buffer and return the value
  // that was written.
  EXPECT_TRUE(c.readsBack(bytes));
}

// Makes one test per entry of Fields(), so a wrong slot is reported under the name of its field
// and the remaining fields are still checked. GoogleTest requires these names to be unique, so
// listing the same table and field twice stops the test program at registration.
INSTANTIATE_TEST_SUITE_P(AllFields, FieldSlot, ::testing::ValuesIn(Fields()),
                         [](const ::testing::TestParamInfo<FieldCase>& info) {
                           std::string name = info.param.table + "_" + info.param.field;
                           for (char& ch : name) {
                             // GoogleTest accepts only ASCII letters, digits and underscores in a
                             // parameter name. "UDPPackets.Packet_UserID" therefore becomes
                             // "UDPPackets_Packet_UserID".
                             if (ch == '.') ch = '_';
                           }
                           return name;
                         });

// Highest slot of every table in the field list, plus one.
std::map<std::string, int> SlotCounts() {
  // Tables without an entry in Fields() get no key here, and the catalogue test takes a failed
  // lookup to mean a table without fields.
  std::map<std::string, int> counts;
  for (const auto& f : Fields()) {
    // operator[] starts a new table at 0, so the first field needs no special case and the order
    // of the list does not matter. SabotageTaskStartAck lists just slot 1 and gets 1 + 1 = 2,
    // which counts its reserved slot 0 as well.
    counts[f.table] = std::max(counts[f.table], f.slot + 1);
  }
  return counts;
}

// Every catalogued instance verifies as its table and carries every field but the reserved ones,
// so tests built on the catalogue exercise the whole table.
TEST(MessageCatalogue, EveryInstanceVerifiesAndCarriesEveryField) {
  const auto counts = SlotCounts();
  // Shared by the game and the router messages. The caller runs the message's own verifier and
  // passes in the result, because the table type is known there and not here. A failed
  // verification is recorded without stopping, so the slot checks below still run.
  const auto check = [&](const std::string& table, bool verifies, const Bytes& bytes) {
    // The same expectations run for each catalogued message, so without the trace a failure would
    // not tell which table it belongs to.
    SCOPED_TRACE(table);
    EXPECT_TRUE(verifies);
    const auto layout = ReadRootLayout(bytes);
    const auto count = counts.find(table);
    // The early return is needed because count->second below would dereference end(). The check on
    // zero slots also catches a table that has gained a field in the schema and in its fixture but
    // has no entry in Fields() yet.
    if (count == counts.end()) {  // a table without fields
      EXPECT_EQ(layout.slots, 0);
      return;
    }
    // Since the vtable ends at the last slot written, a lower number means the instance leaves out
    // the table's last field, and a higher one means it writes a field that Fields() does not
    // list.
    EXPECT_EQ(layout.slots, count->second);
    const auto reserved = ReservedSlots().find(table);
    // Filled in ascending order to match RootLayout::present, since the vectors are compared
    // element by element. For Packets.UserGetResponse the count is 4 and slot 2 is reserved, so
    // the expected list is 0, 1, 3.
    std::vector<int> expected;
    for (int slot = 0; slot < count->second; ++slot) {
      // The comparison with end() has to come first: most tables reserve nothing, and the short
      // circuit keeps the iterator from being dereferenced for them.
      if (reserved == ReservedSlots().end() || !reserved->second.contains(slot)) {
        expected.push_back(slot);
      }
    }
    EXPECT_EQ(layout.present, expected);
  };
  // Collects qualified names from both catalogues for the completeness check at the end. Being a
  // set, it allows several instances of one table.
  std::set<std::string> seen;
  for (const auto& m : fixtures::GameMessages()) {
    const std::string table = "UDPPackets." + std::string(m.table);
    // The prefix is needed because both schemas declare a table called Packet, and the bare name
    // would make them look like one.
    seen.insert(table);
    check(table, m.verify(m.bytes), m.bytes);
  }
  for (const auto& m : fixtures::RouterMessages()) {
    const std::string table = "Packets." + std::string(m.table);
    seen.insert(table);
    check(table, m.verify(m.bytes), m.bytes);
  }
  // Envelopes and nested tables are not payloads; everything else must be catalogued.
  for (const auto& [table, slots] : counts) {
    // Exempts these tables from the completeness check and from nothing else; their fields are
    // still tested one by one. A new nested table needs an entry here once its fields are listed,
    // or the check below fails. The router's own envelope, Packets.Packet, is not exempt and so
    // must appear in the router catalogue.
    static const std::set<std::string> notPayloads = {
        "UDPPackets.Segments",        "UDPPackets.UDPPacket",         "UDPPackets.Packet",
        "UDPPackets.Vector2",         "UDPPackets.PlayerState",       "UDPPackets.Player",
        "UDPPackets.OnlineGameState", "UDPPackets.OnlineGameSettings"};
    if (!notPayloads.contains(table)) {
      // An expectation with a message, not an assertion, so one run names all the tables that
      // still need an instance.
      EXPECT_TRUE(seen.contains(table)) << table << " has no catalogued instance";
    }
  }
}

// A peer that writes the reserved slot 0 of a sabotage-repair answer: the reader still finds
// Success in slot 1 and ignores slot 0, whatever it holds.
TEST(ReservedSlot, PeerFieldInSlotZeroIsSkipped) {
  // clang-format off
  const Bytes fromServer = {
      0x0C, 0x00, 0x00, 0x00,                          // root table at 12
      0x08, 0x00, 0x0C, 0x00, 0x04, 0x00, 0x08, 0x00,  // vtable: 2 slots, object 12 bytes
      0x08, 0x00, 0x00, 0x00,                          // table: vtable 8 bytes back
      0x44, 0x33, 0x22, 0x11,                          // slot 0: the server's own field
      0x01, 0x00, 0x00, 0x00};                         // slot 1: Success = true
  // clang-format on
  const auto* ack = schema::Verify<UDPPackets::SabotageTaskStartAck>(fromServer);
  // Asserted, not expected, because the next line dereferences the pointer.
  ASSERT_NE(ack, nullptr);
  // The table at 12 points 8 bytes back to the vtable at 4. Its size of 8 gives two slots, with
  // entries 4 and 8, so Success is read at 12 + 8 = 20, which holds 0x01. The peer's value
  // occupies bytes 16 to 19.
  EXPECT_TRUE(ack->Success());
  // The same bytes can be read as the other table because the buffer carries no table name and
  // both tables have a one-byte field in slot 1.
  const auto* end = schema::Verify<UDPPackets::SabotageTaskEndAck>(fromServer);
  ASSERT_NE(end, nullptr);
  // Reads the byte at 20 as a signed number. A reader that took slot 0 instead would start at byte
  // 16 and return 0x44.
  EXPECT_EQ(end->TaskId(), 1);
}

// A refused join carries only its reason: Success false is left off and reads as false.
TEST(DefaultsOffTheWire, RefusedJoinCarriesOnlyTheReason) {
  const Bytes refusal = fixtures::JoinMatchRefused("room is full");
  // Message is slot 1, so the vtable still has an entry for Success in slot 0, but that entry is
  // zero and is not reported as present.
  EXPECT_THAT(ReadRootLayout(refusal).present, ::testing::ElementsAre(1));
  const auto* ack = schema::Verify<UDPPackets::JoinMatchAck>(refusal);
  ASSERT_NE(ack, nullptr);
  // The accessor returns the default for an absent scalar, so the receiver cannot tell a field
  // that was left off from one set to false.
  EXPECT_FALSE(ack->Success());
  // Unlike a scalar, an absent string has no default value to fall back on and reads as null, so
  // this must hold before str() is called.
  ASSERT_NE(ack->Message(), nullptr);
  EXPECT_EQ(ack->Message()->str(), "room is full");
  // GameSettings is slot 4, beyond the end of a vtable that stops after slot 1. The accessor
  // checks the vtable's size and reports such a field as null, so code handling a refusal must
  // test the pointer before using the settings.
  EXPECT_EQ(ack->GameSettings(), nullptr);
}

// The builders' output compared with bytes laid out by hand from the format rules: root offset,
// vtable (size, object size, one entry per slot), then the table.
struct ExactCase {
  // Also used unchanged as the GoogleTest parameter name, so it must be unique in the suite and
  // consist of letters, digits and underscores.
  std::string name;
  // Filled in while the parameter list is built, so the fixture's builder runs before the test
  // body starts.
  Bytes actual;
  Bytes expected;
};

void PrintTo(const ExactCase& c, std::ostream* os) { *os << c.name; }

class ExactBytes : public ::testing::TestWithParam<ExactCase> {};

// Compares the whole buffer, including padding and the position of fields inside the table. A
// change that merely reorders fields in memory would still be readable by any peer, yet it fails
// here, and the expected bytes then have to be laid out again.
TEST_P(ExactBytes, MatchHandBuiltLayout) { EXPECT_EQ(GetParam().actual, GetParam().expected); }

// A table whose fields all hold their defaults: a vtable of no slots and an empty table.
const Bytes kEmptyTable = {0x08, 0x00, 0x00, 0x00,   // root table at 8
                           0x04, 0x00, 0x04, 0x00,   // vtable: no slots, object 4 bytes
                           0x04, 0x00, 0x00, 0x00};  // table: vtable 4 back

// The first four cases share one expected buffer: with all fields at their defaults, the bytes do
// not reveal which message they are. For the others, add a slot's entry to the table position to
// find its value. In SkippedVote the table is at 12 and the entries are 6 and 7, so PlayerNumber
// is byte 18 (0x03) and Vote is byte 19 (0xFF, which is -1 as a signed byte). In
// PacketWithoutPayload the table is at 16 and the entries are 5, 0, 0 and 6, so Endpoint is byte
// 21 and SequenceID starts at byte 22, low byte first.
INSTANTIATE_TEST_SUITE_P(
    Messages, ExactBytes,
    ::testing::Values(
        ExactCase{"JoinMatchAsTheClientSendsIt", fixtures::JoinMatch(), kEmptyTable},
        ExactCase{"TaskStartAckFalse", fixtures::TaskStartAck(false), kEmptyTable},
        ExactCase{"SabotageZero", fixtures::Sabotage(0), kEmptyTable},
        ExactCase{"NewGame", fixtures::NewGame(), kEmptyTable},
        ExactCase{"SkippedVote",
                  fixtures::RegisterVote(3, -1),
                  {0x0C, 0x00, 0x00, 0x00,                          // root table at 12
                   0x08, 0x00, 0x08, 0x00, 0x06, 0x00, 0x07, 0x00,  // vtable: 2 slots at 6, 7
                   0x08, 0x00, 0x00, 0x00,                          // table: vtable 8 back
                   0x00, 0x00, 0x03, 0xFF}},                        // PlayerNumber 3, Vote -1
        ExactCase{"ChatMessageEmptyTextPresent",
                  fixtures::ChatMessage(2, "", 0),
                  {0x0C, 0x00, 0x00, 0x00,                          // root table at 12
                   0x08, 0x00, 0x0C, 0x00, 0x07, 0x00, 0x08, 0x00,  // vtable: Time left off
                   0x08, 0x00, 0x00, 0x00,                          // table: vtable 8 back
                   0x00, 0x00, 0x00, 0x02,                          // PlayerNumber 2
                   0x04, 0x00, 0x00, 0x00,                          // Message: 4 ahead
                   0x00, 0x00, 0x00, 0x00,                          // string length 0
                   0x00, 0x00, 0x00, 0x00}},                        // terminator, padding
        ExactCase{"PacketWithoutPayload",
                  fixtures::Packet({GE::AccessCamera, {}, 5, ""}),
                  {0x10, 0x00, 0x00, 0x00,                          // root table at 16
                   0x0C, 0x00, 0x08, 0x00,                          // vtable: 4 slots
                   0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x00,  // UserID, Payload absent
                   0x0C, 0x00, 0x00, 0x00,                          // table: vtable 12 back
                   0x00, 0x1C, 0x05, 0x00}},                        // Endpoint 28, Sequence 5
        ExactCase{"SabotageTaskStartAckKeepsSlotZeroFree",
                  fixtures::SabotageTaskStartAck(true),
                  {0x0C, 0x00, 0x00, 0x00,                          // root table at 12
                   0x08, 0x00, 0x08, 0x00, 0x00, 0x00, 0x07, 0x00,  // slot 0 empty, slot 1 at 7
                   0x08, 0x00, 0x00, 0x00,                          // table: vtable 8 back
                   0x00, 0x00, 0x00, 0x01}}),                       // Success
    [](const ::testing::TestParamInfo<ExactCase>& info) { return info.param.name; });

}  // namespace
}  // namespace skarvel
