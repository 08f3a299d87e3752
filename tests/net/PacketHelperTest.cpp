#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "match/GameEvents.h"
#include "net/PacketHelper.h"
#include "schema/Buffers.h"
#include "schema/WireLayout.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using E = UDPPackets::GameUDPEndpoints;

struct Request {
  E endpoint;
  Bytes buffer;
  bool reliable;
};

class PacketHelperTest : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = Game::PacketHelper::SetSender([this](E e, std::span<const std::uint8_t> b, bool r) {
      sent.push_back({e, Bytes(b.begin(), b.end()), r});
    });
    previousSink_ = Game::GameEvents::SetSink(
        [this](const Game::GameEvents::Entry& entry) { events.emplace_back(entry.key); });
  }
  void TearDown() override {
    Game::PacketHelper::SetSender(std::move(previous_));
    Game::GameEvents::SetSink(std::move(previousSink_));
  }
  const Request& Only() {
    EXPECT_EQ(sent.size(), 1u);
    return sent.back();
  }

  std::vector<Request> sent;
  std::vector<std::string> events;

 private:
  Game::PacketHelper::Sender previous_;
  Game::GameEvents::Sink previousSink_;
};

// Expected buffers written out byte by byte: root offset, vtable (size, table size, one offset
// per slot), then the table (its vtable back-offset, then the fields).
struct WireCase {
  const char* name;
  std::function<void()> send;
  E endpoint;
  Bytes bytes;
  const char* event;  // nullptr: none
};

class WireBytesTest : public PacketHelperTest, public testing::WithParamInterface<WireCase> {};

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

INSTANTIATE_TEST_SUITE_P(Requests, WireBytesTest,
                         testing::Values(
                             // An empty table: the room code is not sent.
                             WireCase{"JoinMatchWithRoomCode",
                                      [] { Game::PacketHelper::SendJoinMatch("ABC123"); },
                                      E::JoinMatch,
                                      {0x08, 0, 0, 0, 0x04, 0, 0x04, 0, 0x04, 0, 0, 0},
                                      nullptr},
                             WireCase{"JoinMatchWithoutArgument",
                                      [] { Game::PacketHelper::SendJoinMatch(); },
                                      E::JoinMatch,
                                      {0x08, 0, 0, 0, 0x04, 0, 0x04, 0, 0x04, 0, 0, 0},
                                      nullptr},
                             // Slot 0 ubyte 4 at table offset 7.
                             WireCase{"KillPlayer",
                                      [] { Game::PacketHelper::SendKillPlayer(4); },
                                      E::KillPlayer,
                                      {0x0c, 0, 0,    0, 0, 0, 0x06, 0, 0x08, 0,
                                       0x07, 0, 0x06, 0, 0, 0, 0,    0, 0,    0x04},
                                      "kill_player_4"},
                             // ID 0 is left off: an empty table.
                             WireCase{"SabotageZero",
                                      [] { Game::PacketHelper::SendSabotage(0); },
                                      E::Sabotage,
                                      {0x08, 0, 0, 0, 0x04, 0, 0x04, 0, 0x04, 0, 0, 0},
                                      "sabotage_start_0"},
                             // Slot 0 voter 3 at table offset 6, slot 1 vote -1 (0xff) at 7.
                             WireCase{"SkippedVote",
                                      [] { Game::PacketHelper::SendVote(3, 255); },
                                      E::RegisterVote,
                                      {0x0c, 0, 0,    0, 0x08, 0, 0x08, 0, 0x06, 0,
                                       0x07, 0, 0x08, 0, 0,    0, 0,    0, 0x03, 0xff},
                                      "meeting_votes"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IncomingTableTest, TablesAtTheirDefaultsAreEmptyOnTheWire) {
  const Bytes empty{0x08, 0, 0, 0, 0x04, 0, 0x04, 0, 0x04, 0, 0, 0};
  flatbuffers::FlatBufferBuilder b;
  b.Finish(UDPPackets::CreateTaskStartAck(b, false));
  EXPECT_EQ(Bytes(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize()), empty);
  // Success sits in slot 1 behind the reserved slot 0: vtable of 3 slots, the first empty.
  b.Clear();
  b.Finish(UDPPackets::CreateSabotageTaskStartAck(b, true));
  EXPECT_EQ(skarvel::testing::ReadRootLayout({b.GetBufferPointer(), b.GetSize()}).present,
            std::vector<int>{1});
}

TEST_F(PacketHelperTest, EmptyChatTextIsPresentAndTimeIsLeftOff) {
  Game::PacketHelper::SendChatMessage(2, "");
  const auto& request = Only();
  EXPECT_EQ(request.endpoint, E::ChatMessage);
  EXPECT_EQ(skarvel::testing::ReadRootLayout(request.buffer).present, (std::vector<int>{0, 1}));
  const auto* chat = skarvel::schema::Verify<UDPPackets::ChatMessage>(request.buffer);
  ASSERT_NE(chat, nullptr);
  ASSERT_NE(chat->Message(), nullptr);
  EXPECT_EQ(chat->Message()->size(), 0u);
  EXPECT_EQ(chat->PlayerNumber(), 2);
  EXPECT_EQ(events, std::vector<std::string>{"meeting_messages"});
}

TEST_F(PacketHelperTest, AccessAndReleaseRequestsCarryNoBody) {
  Game::PacketHelper::SendSensorsAccess();
  Game::PacketHelper::SendCameraAccess();
  Game::PacketHelper::SendCameraRelease();
  Game::PacketHelper::SendSensorsRelease();
  ASSERT_EQ(sent.size(), 4u);
  const E expected[] = {E::AccessSensors, E::AccessCamera, E::ReleaseCamera, E::ReleaseSensors};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(sent[i].endpoint, expected[i]);
    EXPECT_TRUE(sent[i].buffer.empty());
    EXPECT_TRUE(sent[i].reliable);
  }
  EXPECT_TRUE(events.empty());
}

TEST_F(PacketHelperTest, SignedByteFieldsAndEventNames) {
  struct Case {
    std::function<void()> send;
    E endpoint;
    const char* event;
  };
  const std::vector<Case> cases = {
      {[] { Game::PacketHelper::SendEnterVent(3); }, E::EnterVent, "enter_vent_3"},
      {[] { Game::PacketHelper::SendNavigateToVent(5); }, E::NavigateToVent, "navigate_to_vent_5"},
      {[] { Game::PacketHelper::SendExitVent(0); }, E::ExitVent, "exit_vent_0"},
      {[] { Game::PacketHelper::SendEmergencyMeeting(2); }, E::EmergencyMeeting,
       "meeting_call_emergency"},
      {[] { Game::PacketHelper::SendReportDeadbody(6); }, E::ReportBody, "meeting_call_report"},
      {[] { Game::PacketHelper::SendStartTask(200); }, E::TaskStart, nullptr},
      {[] { Game::PacketHelper::SendEndTask(7); }, E::TaskEnd, nullptr},
      {[] { Game::PacketHelper::SendPlayerCustomize(11); }, E::PlayerCustomize, nullptr},
      {[] { Game::PacketHelper::SendSabotageStartTask(9); }, E::SabotageTaskStart, nullptr},
      {[] { Game::PacketHelper::SendSabotageEndTask(2, 130); }, E::SabotageTaskEnd, nullptr},
  };
  for (const auto& c : cases) {
    sent.clear();
    events.clear();
    c.send();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].endpoint, c.endpoint);
    EXPECT_EQ(events, c.event ? std::vector<std::string>{c.event} : std::vector<std::string>{})
        << static_cast<int>(c.endpoint);
  }
  sent.clear();
  Game::PacketHelper::SendStartTask(200);
  EXPECT_EQ(skarvel::schema::Verify<UDPPackets::TaskStart>(sent[0].buffer)->TaskID(), -56);
  sent.clear();
  Game::PacketHelper::SendSabotageEndTask(2, 130);
  const auto* end = skarvel::schema::Verify<UDPPackets::SabotageTaskEnd>(sent[0].buffer);
  EXPECT_EQ(end->SabotageId(), 2);
  EXPECT_EQ(end->TaskId(), -126);
}

TEST_F(PacketHelperTest, NothingIsSentWithoutAChannel) {
  Game::PacketHelper::SetSender({});
  Game::PacketHelper::SendKillPlayer(4);  // no UDPManager exists in this process
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(events, std::vector<std::string>{"kill_player_4"});
}

}  // namespace
