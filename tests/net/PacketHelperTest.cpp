/*
 * Checks what the PacketHelper send functions hand to the transport: the endpoint, the reliable
 * flag, the exact bytes and the event that is logged. The fixture swaps in a recording sender and
 * event sink, so a send call ends up in two vectors instead of on a channel. Some tables are
 * compared byte by byte, which pins the wire layout, and others are verified and read back through
 * the schema's accessors. The last test removes the recorder and lets the default route run
 * against a loopback server.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/Clock.h"
#include "engine/MainLoop.h"
#include "match/EventManager.h"
#include "match/GameEvents.h"
#include "match/MainThreadExecuter.h"
#include "net/LoopbackPeer.h"
#include "net/PacketHelper.h"
#include "net/UDPManager.h"
#include "net/UserManager.h"
#include "schema/Buffers.h"
#include "schema/WireLayout.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using E = UDPPackets::GameUDPEndpoints;

// One recorded send. The buffer is a copy, because the sender receives only a span and the bytes
// behind it need not outlive the call.
struct Request {
  E endpoint;
  Bytes buffer;
  bool reliable;
};

class PacketHelperTest : public testing::Test {
 protected:
  void SetUp() override {
    // SetSender returns the sender it replaces, which is kept so that TearDown can put it back.
    previous_ = net::PacketHelper::SetSender([this](E e, std::span<const std::uint8_t> b, bool r) {
      sent.push_back({e, Bytes(b.begin(), b.end()), r});
    });
    previousSink_ = Game::GameEvents::SetSink(
        [this](const Game::GameEvents::Entry& entry) { events.emplace_back(entry.key); });
  }
  void TearDown() override {
    // Both callbacks capture this fixture, so they must be taken out before it is destroyed;
    // otherwise a later send would write into a dead object.
    net::PacketHelper::SetSender(std::move(previous_));
    Game::GameEvents::SetSink(std::move(previousSink_));
  }
  // For tests that expect a single request. With several it records a failure and returns the last
  // one; it must not be called before something was sent, as back() needs an element.
  const Request& Only() {
    EXPECT_EQ(sent.size(), 1u);
    return sent.back();
  }

  std::vector<Request> sent;
  std::vector<std::string> events;

 private:
  net::PacketHelper::Sender previous_;
  Game::GameEvents::Sink previousSink_;
};

// Expected buffers written out byte by byte: root offset, vtable (size, table size, one offset
// per slot), then the table (its vtable back-offset, then the fields).
struct WireCase {
  const char* name;
  // Stored as a function, not a result: the cases are built before the fixture's SetUp, and the
  // send must run once the recorder is in place.
  std::function<void()> send;
  E endpoint;
  Bytes bytes;
  const char* event;  // nullptr: none
};

class WireBytesTest : public PacketHelperTest, public testing::WithParamInterface<WireCase> {};

// Comparing whole buffers catches changes that a read through the schema would hide, such as a
// moved slot or a default value that is suddenly written.
TEST_P(WireBytesTest, SendsTheExactTableReliablyAndLogsItsEvent) {
  GetParam().send();
  const auto& request = Only();
  EXPECT_EQ(request.endpoint, GetParam().endpoint);
  EXPECT_TRUE(request.reliable);
  EXPECT_EQ(request.buffer, GetParam().bytes);
  if (GetParam().event != nullptr) {
    EXPECT_EQ(events, std::vector<std::string>{GetParam().event});
  } else {
    EXPECT_TRUE(events.empty());
  }
}

// KillPlayer traced: the root offset 0x0c puts the table at byte 12, whose back-offset 6 leads to
// the vtable at byte 6. That gives its own size 6, table size 8 and slot 0 at offset 7, so the
// value 4 sits at byte 12 + 7 = 19, the last one.
INSTANTIATE_TEST_SUITE_P(
    Requests, WireBytesTest,
    testing::Values(
        // Slot 0 the code: a string at offset 20 (length 6, the
        // characters, the terminator and padding).
        WireCase{"JoinMatchWithRoomCode",
                 [] { net::PacketHelper::SendJoinMatch("ABC123"); },
                 E::JoinMatch,
                 {0x0c, 0, 0, 0, 0,    0, 0x06, 0, 0x08, 0,   0x04, 0,   0x06, 0,   0, 0,
                  0x04, 0, 0, 0, 0x06, 0, 0,    0, 'A',  'B', 'C',  '1', '2',  '3', 0, 0},
                 nullptr},
        WireCase{"JoinMatchWithoutArgument",
                 [] { net::PacketHelper::SendJoinMatch(); },
                 E::JoinMatch,
                 {0x08, 0, 0, 0, 0x04, 0, 0x04, 0, 0x04, 0, 0, 0},
                 nullptr},
        // Slot 0 ubyte 4 at table offset 7.
        WireCase{"KillPlayer",
                 [] { net::PacketHelper::SendKillPlayer(4); },
                 E::KillPlayer,
                 {0x0c, 0, 0, 0, 0, 0, 0x06, 0, 0x08, 0, 0x07, 0, 0x06, 0, 0, 0, 0, 0, 0, 0x04},
                 "kill_player_4"},
        // ID 0 is left off: an empty table.
        WireCase{"SabotageZero",
                 [] { net::PacketHelper::SendSabotage(0); },
                 E::Sabotage,
                 {0x08, 0, 0, 0, 0x04, 0, 0x04, 0, 0x04, 0, 0, 0},
                 "sabotage_start_0"},
        // Slot 0 voter 3 at table offset 6, slot 1 vote -1 (0xff) at 7.
        WireCase{
            "SkippedVote",
            [] { net::PacketHelper::SendVote(3, 255); },
            E::RegisterVote,
            {0x0c, 0, 0, 0, 0x08, 0, 0x08, 0, 0x06, 0, 0x07, 0, 0x08, 0, 0, 0, 0, 0, 0x03, 0xff},
            "meeting_votes"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IncomingTableTest, TablesAtTheirDefaultsAreEmptyOnTheWire) {
  // The smallest table, 12 bytes: root offset 8, a vtable at byte 4 with size 4, table size 4 and
  // no slots, then the table, which holds only its back-offset of 4.
  const Bytes empty{0x08, 0, 0, 0, 0x04, 0, 0x04, 0, 0x04, 0, 0, 0};
  flatbuffers::FlatBufferBuilder b;
  // False is the field's default, so the builder leaves it out and a failed answer looks the same
  // as an empty table. A reader gets false back from the missing field.
  b.Finish(UDPPackets::CreateTaskStartAck(b, false));
  EXPECT_EQ(Bytes(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize()), empty);
  // Success sits in slot 1 behind the reserved slot 0: vtable of 3 slots, the first empty.
  b.Clear();
  b.Finish(UDPPackets::CreateSabotageTaskStartAck(b, true));
  EXPECT_EQ(skarvel::testing::ReadRootLayout({b.GetBufferPointer(), b.GetSize()}).present,
            std::vector<int>{1});
}

TEST_F(PacketHelperTest, EmptyChatTextIsPresentAndTimeIsLeftOff) {
  net::PacketHelper::SendChatMessage(2, "");
  const auto& request = Only();
  EXPECT_EQ(request.endpoint, E::ChatMessage);
  // A string is stored through an offset, so an empty one still takes its slot and can be told
  // from a missing one. Only slots 0 and 1 are present, so no time is written.
  EXPECT_EQ(skarvel::testing::ReadRootLayout(request.buffer).present, (std::vector<int>{0, 1}));
  const auto* chat = skarvel::schema::Verify<UDPPackets::ChatMessage>(request.buffer);
  ASSERT_NE(chat, nullptr);
  ASSERT_NE(chat->Message(), nullptr);
  EXPECT_EQ(chat->Message()->size(), 0u);
  EXPECT_EQ(chat->PlayerNumber(), 2);
  EXPECT_EQ(events, std::vector<std::string>{"meeting_messages"});
}

// These requests have a buffer of zero length, which is not the same as SendJoinMatch() without an
// argument: that one sends a 12-byte empty table.
TEST_F(PacketHelperTest, AccessAndReleaseRequestsCarryNoBody) {
  net::PacketHelper::SendSensorsAccess();
  net::PacketHelper::SendCameraAccess();
  net::PacketHelper::SendCameraRelease();
  net::PacketHelper::SendSensorsRelease();
  ASSERT_EQ(sent.size(), 4u);
  // Listed in the order of the calls above, so the check also covers the order in which requests
  // go out.
  const E expected[] = {E::AccessSensors, E::AccessCamera, E::ReleaseCamera, E::ReleaseSensors};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(sent[i].endpoint, expected[i]);
    EXPECT_TRUE(sent[i].buffer.empty());
    EXPECT_TRUE(sent[i].reliable);
  }
  EXPECT_TRUE(events.empty());
}

// Reads the fields of a sent table back; empty when the buffer does not verify as that table.
template <typename Table, typename... Fields>
std::function<std::vector<int>(const Bytes&)> Read(Fields... fields) {
  // Captures by value, because the returned function outlives this call and needs its own copies
  // of the member pointers.
  return [=](const Bytes& buffer) {
    const Table* table = skarvel::schema::Verify<Table>(buffer);
    // Expands to one accessor call per field, in the order given. The cases below all expect at
    // least one value, so the empty result for a bad buffer cannot match by accident.
    return table == nullptr ? std::vector<int>{}
                            : std::vector<int>{static_cast<int>((table->*fields)())...};
  };
}

TEST_F(PacketHelperTest, SignedByteFieldsAndEventNames) {
  namespace P = UDPPackets;
  // One send call with what it must produce. Task ids read back signed, so 200 becomes 200 - 256 =
  // -56 and 130 becomes -126, while a vent index reads back unsigned and 250 stays 250.
  struct Case {
    std::function<void()> send;
    E endpoint;
    std::function<std::vector<int>(const Bytes&)> read;
    std::vector<int> fields;  // as read back; values over 127 travel as negative signed bytes
    const char* event;
  };
  // Every argument is distinct and non-zero, so a field left off, swapped or taken from the
  // wrong argument reads back wrong.
  const std::vector<Case> cases = {
      {[] { net::PacketHelper::SendEnterVent(3); },
       E::EnterVent,
       Read<P::EnterVent>(&P::EnterVent::VentIndex),
       {3},
       "enter_vent_3"},
      {[] { net::PacketHelper::SendNavigateToVent(5); },
       E::NavigateToVent,
       Read<P::NavigateToVent>(&P::NavigateToVent::VentIndex),
       {5},
       "navigate_to_vent_5"},
      {[] { net::PacketHelper::SendExitVent(250); },
       E::ExitVent,
       Read<P::ExitVent>(&P::ExitVent::VentIndex),
       {250},
       "exit_vent_250"},
      {[] { net::PacketHelper::SendEmergencyMeeting(2); },
       E::EmergencyMeeting,
       Read<P::EmergencyMeeting>(&P::EmergencyMeeting::PlayerNumber),
       {2},
       "meeting_call_emergency"},
      {[] { net::PacketHelper::SendReportDeadbody(6); },
       E::ReportBody,
       Read<P::ReportBody>(&P::ReportBody::PlayerNumber),
       {6},
       "meeting_call_report"},
      {[] { net::PacketHelper::SendStartTask(200); },
       E::TaskStart,
       Read<P::TaskStart>(&P::TaskStart::TaskID),
       {-56},
       nullptr},
      {[] { net::PacketHelper::SendEndTask(7); },
       E::TaskEnd,
       Read<P::TaskEnd>(&P::TaskEnd::TaskID),
       {7},
       nullptr},
      {[] { net::PacketHelper::SendPlayerCustomize(11); },
       E::PlayerCustomize,
       Read<P::PlayerCustomize>(&P::PlayerCustomize::Color),
       {11},
       nullptr},
      {[] { net::PacketHelper::SendSabotageStartTask(129); },
       E::SabotageTaskStart,
       Read<P::SabotageTaskStart>(&P::SabotageTaskStart::TaskId),
       {-127},
       nullptr},
      {[] { net::PacketHelper::SendSabotageEndTask(2, 130); }, E::SabotageTaskEnd,
       Read<P::SabotageTaskEnd>(&P::SabotageTaskEnd::SabotageId, &P::SabotageTaskEnd::TaskId),
       (std::vector<int>{2, -126}), nullptr},
  };
  for (const auto& c : cases) {
    // The cases share one test body, so a failure message needs the endpoint number to show which
    // of them it belongs to.
    SCOPED_TRACE(static_cast<int>(c.endpoint));
    // Both recorders are emptied for each case; otherwise the count of one request and the list of
    // events would include earlier cases.
    sent.clear();
    events.clear();
    c.send();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].endpoint, c.endpoint);
    EXPECT_TRUE(sent[0].reliable);
    EXPECT_EQ(c.read(sent[0].buffer), c.fields);
    // A null event means that the call must log nothing, so it is compared with an empty list
    // instead of being skipped.
    EXPECT_EQ(events, c.event ? std::vector<std::string>{c.event} : std::vector<std::string>{});
  }
}

// The default route, without the recorder: a request made while no UDPManager exists still logs
// its event but goes nowhere, neither then nor once a channel is made and connected later; the
// server's end of that channel sees only what was sent after it connected.
TEST_F(PacketHelperTest, NothingIsSentWithoutAChannel) {
  // The managers are shared by the whole process, so any left by another test are removed first.
  // The precondition that no UDPManager exists is asserted below.
  Game::EventManager::ResetForTests();
  net::UserManager::ResetForTests();
  net::UDPManager::ResetForTests();
  // Declared before the loop that runs on it, so it is destroyed after the loop.
  engine::ManualClock clock;
  engine::MainLoop loop{clock};
  // Empties both queues before the loop runs, so work left by earlier tests is not carried out in
  // this one.
  Game::MainThreadExecuter::FixedUpdateQueue().Drain();
  Game::MainThreadExecuter::EndOfFrameQueue().Drain();
  Game::MainThreadExecuter::Create();
  // An empty sender selects the default route. The recorder returned here is dropped, while the
  // sender saved in SetUp is untouched and is still restored by TearDown.
  net::PacketHelper::SetSender({});
  ASSERT_EQ(net::UDPManager::i(), nullptr);

  net::PacketHelper::SendKillPlayer(4);
  EXPECT_EQ(events, std::vector<std::string>{"kill_player_4"});

  channel_test::LoopbackPeer peer;
  ASSERT_TRUE(peer.Started()) << peer.error;
  auto* manager = net::UDPManager::Make();
  manager->ConnectToServer(peer.Token(), channel_test::LoopbackPeer::UnixNow());
  // Negative until the join has been sent. It serves both as the flag that keeps the join to a
  // single send and as the start of the extra second.
  double joinedAt = -1.0;
  // After the join went out, a second more: long enough for anything still held to go out.
  while (peer.Seconds() < 5.0 && (joinedAt < 0.0 || peer.Seconds() < joinedAt + 1.0)) {
    peer.Update();
    // Game time advances by 1/60 s per pass, however long the pass really takes; the sleep at the
    // end of the pass adds 2 ms of real time.
    clock.Advance(1.0 / 60.0);
    loop.RunFrame();
    if (joinedAt < 0.0 && manager->Channel()->Connected()) {
      net::PacketHelper::SendJoinMatch();
      joinedAt = peer.Seconds();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_GE(joinedAt, 0.0) << "the channel did not connect";
  std::vector<std::string> received;
  for (const E e : peer.requests) received.emplace_back(UDPPackets::EnumNameGameUDPEndpoints(e));
  // The kill request made before the channel existed would show up here as a second name if it had
  // been kept and sent on connecting.
  EXPECT_EQ(received, std::vector<std::string>{"JoinMatch"});

  // Taken down in order while the peer and the loop still exist: disconnect, destroy, then one
  // more frame before the resets, which leave no managers behind for the next test.
  manager->DisconnectFromServer();
  net::UDPManager::Destroy();
  clock.Advance(1.0 / 60.0);
  loop.RunFrame();
  net::UDPManager::ResetForTests();
  Game::EventManager::ResetForTests();
  net::UserManager::ResetForTests();
}

}  // namespace
