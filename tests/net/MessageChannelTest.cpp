/*
 * Drives the client's message channel through a harness that plays the server, and checks what
 * goes out, what is handed on and what is counted. A table of reliable arrivals covers ordering,
 * repeats and the 32-sequence receive window. Separate tests follow outgoing reliable messages
 * from envelope through resend to acknowledgement, then cover the join answer, malformed input,
 * timeout and reconnecting. Tests connect first and then alternate between injecting server
 * traffic and stepping, because results are read from the harness's records only after the steps
 * have run.
 */
#include <gtest/gtest.h>

#include "net/ChannelHarness.h"
#include "net/MessageChannel.h"

namespace channel_test {
namespace {

using skarvel::fixtures::PacketFields;

// Reliable envelopes from the server, each followed by what must have been handed on so far.
struct Arrival {
  std::vector<std::uint16_t> sequences;  // one envelope, in this order
  std::vector<std::uint16_t> delivered;  // every sequence handed on so far, in order
};
// The name becomes the suffix of the generated test, so it must be unique and use only letters and
// digits.
struct DeliveryCase {
  const char* name;
  std::vector<Arrival> arrivals;
  std::vector<std::uint16_t> acks;  // every acknowledgement sent, in order
};

// Both ends are included. The counter is an int so that Range(65504, 65535) ends; a 16-bit counter
// would wrap to 0 and never pass the limit.
std::vector<std::uint16_t> Range(int from, int to) {
  std::vector<std::uint16_t> out;
  for (int i = from; i <= to; ++i) out.push_back(static_cast<std::uint16_t>(i));
  return out;
}

// One envelope per sequence, with a cumulative expectation that starts at 0: OneByOne(0, 2)
// expects {0}, then {0, 1}, then {0, 1, 2}. It therefore suits only an in-order run in which
// everything below `from` has already been delivered.
std::vector<Arrival> OneByOne(int from, int to) {
  std::vector<Arrival> out;
  for (int i = from; i <= to; ++i) {
    out.push_back({{static_cast<std::uint16_t>(i)}, Range(0, i)});
  }
  return out;
}

// The fold over the comma operator appends the parts from left to right, which keeps the arrivals
// in the order they are written.
template <typename... Parts>
std::vector<Arrival> Join(std::vector<Arrival> first, Parts... rest) {
  (first.insert(first.end(), rest.begin(), rest.end()), ...);
  return first;
}

// Appends without sorting, since acknowledgements follow arrival order: Seq(Range(0, 3), {5, 4})
// is 0, 1, 2, 3, 5, 4.
std::vector<std::uint16_t> Seq(std::vector<std::uint16_t> first,
                               std::initializer_list<std::uint16_t> rest) {
  first.insert(first.end(), rest.begin(), rest.end());
  return first;
}

class ReliableDeliveryTest : public testing::TestWithParam<DeliveryCase> {};

// Deliveries are compared after each envelope, so a failure points at the arrival that caused it,
// and the assert stops there because later expectations build on earlier ones. Acknowledgements
// are compared once, over the whole case.
TEST_P(ReliableDeliveryTest, AcknowledgesAndDeliversInOrder) {
  const auto& param = GetParam();
  ChannelHarness h;
  ASSERT_TRUE(h.Connect());
  for (const auto& arrival : param.arrivals) {
    h.ServerReliable(arrival.sequences);
    h.Step();
    h.Step();
    ASSERT_EQ(h.links.Sequences(), arrival.delivered)
        << "after the envelope starting with " << arrival.sequences.front();
  }
  EXPECT_EQ(h.Acks(), param.acks);
  for (const auto& m : h.links.messages) {
    EXPECT_EQ(m.endpoint, Endpoint::ChatMessage);
    EXPECT_EQ(m.payload, skarvel::fixtures::ChatMessage());
  }
}

// Acknowledgement and delivery are separate: 5 is acknowledged on arrival but held until 4 fills
// the gap. The window spans 32 sequences ending at the newest one. After 35 it covers 4 to 35, so
// a late 3 is dropped without an acknowledgement. After 42 it covers 11 to 42, so the missing 10
// is given up and the stored 11 goes out, while 42 waits for 12.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReliableDeliveryTest,
    testing::Values(
        DeliveryCase{
            "FiveBeforeFour",
            Join(OneByOne(0, 3), std::vector<Arrival>{{{5}, Range(0, 3)}, {{4}, Range(0, 5)}}),
            Seq(Range(0, 3), {5, 4})},
        DeliveryCase{"RepeatOfSevenIsAcknowledgedNotDelivered",
                     Join(OneByOne(0, 7), std::vector<Arrival>{{{7}, Range(0, 7)}}),
                     Seq(Range(0, 7), {7})},
        DeliveryCase{
            "ThreeAfterThirtyFiveIsDroppedUnacknowledged",
            Join(OneByOne(0, 2), std::vector<Arrival>{{{35}, Range(0, 2)}, {{3}, Range(0, 2)}}),
            Seq(Range(0, 2), {35})},
        DeliveryCase{"FortyTwoGivesUpTen",
                     Join(OneByOne(0, 9), std::vector<Arrival>{{{11}, Range(0, 9)},
                                                               {{42}, Seq(Range(0, 9), {11})}}),
                     Seq(Range(0, 9), {11, 42})},
        DeliveryCase{"EmptySlotIsNotSequenceZero", {{{1}, {}}, {{0}, {0, 1}}}, {1, 0}},
        DeliveryCase{"NewestFirstEnvelopeDeliversOldestFirst", {{{2, 1, 0}, {0, 1, 2}}}, {2, 1, 0}},
        // Right behind the first sequence (the slots 65504 .. 65535 would take), then far ahead
        // of it: neither is stored or acknowledged, and delivery neither spins nor stalls.
        DeliveryCase{"BelowTheWrapOrFarAheadTakesNoSlot",
                     {{Range(65504, 65535), {}}, {{33, 1000, 32767}, {}}, {{0}, {0}}},
                     {0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MessageChannelTest, RepeatedPacketIsAcknowledgedAndDeliveredOnce) {
  ChannelHarness h;
  ASSERT_TRUE(h.Connect());
  // 3,000 offsets to one packet table: one acknowledgement, one hand-over.
  flatbuffers::FlatBufferBuilder b;
  // The packet is serialised once and the vector merely points at it 3,000 times, so a small
  // envelope claims a very large number of messages.
  const auto packet = skarvel::fixtures::AddPacket(
      b, PacketFields(Endpoint::ChatMessage, skarvel::fixtures::ChatMessage(), 0));
  std::vector<flatbuffers::Offset<UDPPackets::Packet>> offsets(3000, packet);
  b.Finish(UDPPackets::CreateUDPPacket(b, true, b.CreateVector(offsets)));
  h.ServerEnvelope(true, 0, skarvel::fixtures::Finish(b));
  h.Step();
  h.Step();
  EXPECT_EQ(h.Acks(), std::vector<std::uint16_t>{0});
  EXPECT_EQ(h.links.Sequences(), std::vector<std::uint16_t>{0});
}

TEST(MessageChannelTest, ReliableEnvelopesCarryUnacknowledgedNewestFirst) {
  ChannelHarness h;
  ASSERT_TRUE(h.Connect());
  h.channel.SetUserId("u-1");
  const auto body = skarvel::fixtures::KillPlayer();
  for (int i = 0; i < 3; ++i) h.channel.Send(Endpoint::KillPlayer, body, true);
  h.Step();
  h.ServerAck(1);
  h.Step();
  h.Step();
  h.channel.Send(Endpoint::KillPlayer, body, true);
  h.Step();

  auto sequences = [](const SentEnvelope& e) {
    std::vector<std::uint16_t> out;
    for (const auto& m : e.messages) out.push_back(m.sequence);
    return out;
  };
  const auto reliable = h.ReliableEnvelopes();
  // Resend passes may add envelopes of their own, so the count is a minimum and the last check
  // looks at back() instead of a fixed index. The first three sends happen before any step, which
  // makes index 2 the third envelope.
  ASSERT_GE(reliable.size(), 4u);
  EXPECT_EQ(sequences(reliable[2]), (std::vector<std::uint16_t>{2, 1, 0}));
  EXPECT_EQ(reliable[2].sequence, 2);
  EXPECT_EQ(sequences(reliable.back()), (std::vector<std::uint16_t>{3, 2, 0}));
  EXPECT_EQ(reliable.back().messages[0].userId, "u-1");
  EXPECT_EQ(reliable.back().messages[0].payload, body);
  // Bits count down from the top: acknowledging 0 sets bit 31 and acknowledging 1 sets bit 30.
  // Sequences 0, 2 and 3 are still open, so no other bit is set.
  EXPECT_EQ(h.channel.AckBits(), 1u << 30);
}

TEST(MessageChannelTest, ResendPassRepeatsTheNewestEnvelopeBytesUntilAcknowledged) {
  ChannelHarness h;
  ASSERT_TRUE(h.Connect());
  std::vector<Bytes> raw;
  // Installed after connecting, so raw starts with the first chat piece. Passing each datagram on
  // to the reader keeps the harness's decoded view complete.
  h.onServerPayload = [&](std::span<const std::uint8_t> d) {
    raw.emplace_back(d.begin(), d.end());
    h.reader.Add(d);
  };
  const auto chat = skarvel::fixtures::ChatMessage(1, std::string(1500, 'x'));  // two pieces
  h.channel.Send(Endpoint::ChatMessage, chat, true);
  h.channel.Send(Endpoint::ChatMessage, chat, true);
  h.Step();
  const std::size_t firstSent = raw.size();
  ASSERT_EQ(firstSent, 6u) << "envelope 0: 2 pieces, envelope 1: 4 pieces";
  const auto passesBefore = h.channel.Stats().resends;
  for (int i = 0; i < 30; ++i) h.Step();  // 0.48 s: two or three resend passes
  const auto passes = h.channel.Stats().resends - passesBefore;
  EXPECT_GE(passes, 2u);
  ASSERT_EQ(raw.size(), firstSent + 4 * passes);
  for (std::size_t i = firstSent; i < raw.size(); ++i) {
    // The first two entries belong to envelope 0, so the pattern starts at raw[2] and repeats
    // every four pieces: entry 6 equals 2, entry 9 equals 5, and entry 10 equals 2 again.
    EXPECT_EQ(raw[i], raw[2 + (i - firstSent) % 4]) << "a resend repeats the bytes of sequence 1";
  }
  // Envelope 1 carries both messages, so both must be acknowledged before the resends can stop.
  h.ServerAck(1);
  h.ServerAck(0);
  h.Step();
  const std::size_t acked = raw.size();
  for (int i = 0; i < 30; ++i) h.Step();
  EXPECT_EQ(raw.size(), acked) << "nothing left to resend";
}

TEST(MessageChannelTest, NothingLeavesWhileDisconnectedAndReliableWaitsForTheNextEnvelope) {
  ChannelHarness h;
  const auto body = skarvel::fixtures::KillPlayer();
  h.channel.Send(Endpoint::InputState, skarvel::fixtures::InputState(), false);
  h.channel.Send(Endpoint::KillPlayer, body, true);
  h.channel.DisconnectFromServer();  // not connected: changes nothing
  // The reliable message has taken sequence 0 even though nothing could be sent. A disconnect that
  // reset the counters here would bring this back to 0, as it does on a live connection.
  EXPECT_EQ(h.channel.NextReliableSequence(), 1);
  ASSERT_TRUE(h.Connect());
  EXPECT_EQ(h.links.calls.front(), "ServerAccepted");
  for (int i = 0; i < 10; ++i) h.Step();  // the first resend pass at 0.1 s
  const auto reliable = h.ReliableEnvelopes();
  ASSERT_FALSE(reliable.empty());
  EXPECT_EQ(reliable[0].messages.size(), 1u);
  EXPECT_EQ(reliable[0].messages[0].sequence, 0);
  for (const auto& env : h.reader.envelopes) {
    EXPECT_NE(env.messages[0].endpoint, Endpoint::InputState) << "lost while disconnected";
  }
}

TEST(MessageChannelTest, DisconnectResetsCountersButKeepsAckBits) {
  ChannelHarness h;
  ASSERT_TRUE(h.Connect());
  h.channel.Send(Endpoint::KillPlayer, skarvel::fixtures::KillPlayer(), true);
  h.Step();
  h.ServerAck(0);
  h.Step();
  h.Step();
  EXPECT_EQ(h.channel.AckBits(), 1u << 31);
  h.ServerReliable({0});
  h.Step();
  h.Step();
  h.channel.DisconnectFromServer();
  EXPECT_FALSE(h.channel.Connected());
  EXPECT_EQ(h.channel.NextReliableSequence(), 0);
  // The bit set by the acknowledgement of 0 outlives the disconnect although numbering restarts at
  // 0. Clearing it along with the counters would break this expectation.
  EXPECT_EQ(h.channel.AckBits(), 1u << 31);
}

TEST(MessageChannelTest, JoinAnswerGoesOnWholeOrAsTheRefusal) {
  ChannelHarness h;
  ASSERT_TRUE(h.Connect());
  // Connecting has already recorded ServerAccepted; clearing leaves only the join answer to
  // compare.
  h.links.calls.clear();
  h.ServerEnvelope(true, 0,
                   skarvel::fixtures::UDPPacket(
                       true, {{Endpoint::JoinMatch, skarvel::fixtures::JoinMatchAck(), 0}}));
  h.Step();
  h.Step();
  EXPECT_EQ(h.links.calls, std::vector<std::string>{"JoinAccepted(2,QWERTY,3)"});
  EXPECT_TRUE(h.links.messages.empty()) << "the join answer is the channel's own";

  h.links.calls.clear();
  // The refusal needs sequence 1, because a second 0 would be acknowledged as a repeat and never
  // handed on.
  h.ServerEnvelope(
      true, 1,
      skarvel::fixtures::UDPPacket(
          true, {{Endpoint::JoinMatch, skarvel::fixtures::JoinMatchRefused("full"), 1}}));
  h.Step();
  h.Step();
  EXPECT_EQ(h.links.calls, std::vector<std::string>{"JoinRefused(full)"});
}

TEST(MessageChannelTest, MalformedInputIsDroppedAndCountedWhileTheConnectionStays) {
  ChannelHarness h;
  ASSERT_TRUE(h.Connect());
  const Bytes garbage{1, 2, 3, 4, 5, 6, 7, 8, 9};
  h.ServerDatagram(garbage);           // not a Segments table
  h.ServerEnvelope(true, 0, garbage);  // pieces fine, envelope unreadable
  h.ServerDatagram(skarvel::fixtures::Segments(5, 3, 3, false, true, garbage));  // numbered 0..2
  // A body that is not the endpoint's table, and an endpoint the client never handles.
  h.ServerEnvelope(false, 1,
                   skarvel::fixtures::UDPPacket(false, {{Endpoint::GameStart, garbage, 1}}));
  h.ServerEnvelope(false, 2, skarvel::fixtures::UDPPacket(false, {{Endpoint::Ping, {}, 2}}));
  h.Step();
  h.Step();
  // Each bad input lands in one counter: the raw garbage in segments, the unreadable envelope in
  // envelopes, and piece 3 of 3 in dropped pieces. The GameStart body and the unhandled Ping both
  // count as payloads, hence 2.
  const auto stats = h.channel.Stats();
  EXPECT_EQ(stats.malformedSegments, 1u);
  EXPECT_EQ(stats.malformedEnvelopes, 1u);
  EXPECT_EQ(stats.droppedPieces, 1u);
  EXPECT_EQ(stats.malformedPayloads, 2u);
  EXPECT_TRUE(h.links.messages.empty());
  EXPECT_TRUE(h.channel.Connected());

  h.ServerEnvelope(false, 3,
                   skarvel::fixtures::UDPPacket(
                       false, {{Endpoint::WorldState, skarvel::fixtures::WorldState(), 3}}));
  h.Step();
  h.Step();
  ASSERT_EQ(h.links.messages.size(), 1u);
  EXPECT_EQ(h.links.messages[0].endpoint, Endpoint::WorldState);
  EXPECT_EQ(h.links.messages[0].sequence, 3);
}

}  // namespace
}  // namespace channel_test

namespace channel_test {
namespace {

// The unacknowledged KillPlayer gives the resend timer something to repeat; without it the final
// check would pass even with the timer still running. The 400 ticks simulate 6.4 seconds, and the
// exact list of calls proves that the popup appears just once.
TEST(MessageChannelLifecycleTest, TimeoutShowsTheDisconnectedPopupOnce) {
  ChannelHarness h;
  ASSERT_TRUE(h.Connect());
  h.channel.Send(Endpoint::KillPlayer, skarvel::fixtures::KillPlayer(), true);
  // The server goes silent: only the client ticks.
  for (int i = 0; i < 400; ++i) {
    h.channel.Tick(0.016);
    h.poster.Drain();
  }
  EXPECT_FALSE(h.channel.Connected());
  EXPECT_EQ(
      h.links.calls,
      (std::vector<std::string>{
          "ServerAccepted",
          "ShowDisconnected(" +
              std::to_string(static_cast<int>(netcode::ClientState::ConnectionTimedOut)) + ")"}));
  const auto resends = h.channel.Stats().resends;
  // These ticks span 0.48 seconds, long enough for at least two resend passes on a live
  // connection.
  for (int i = 0; i < 30; ++i) h.channel.Tick(0.016);
  EXPECT_EQ(h.channel.Stats().resends, resends) << "the resend timer stopped";
}

TEST(MessageChannelLifecycleTest, SecondConnectWhileConnectedStartsOver) {
  ChannelHarness h;
  ASSERT_TRUE(h.Connect());
  h.channel.ConnectToServer(MakeToken(), kNow);
  h.Step();
  EXPECT_FALSE(h.channel.Connected());
  for (int i = 0; i < 200 && !h.channel.Connected(); ++i) h.Step();
  h.Step();
  EXPECT_TRUE(h.channel.Connected());
  // Two acceptances and nothing else: replacing a live connection must not show the disconnected
  // popup.
  EXPECT_EQ(h.links.calls, (std::vector<std::string>{"ServerAccepted", "ServerAccepted"}));
}

}  // namespace
}  // namespace channel_test
