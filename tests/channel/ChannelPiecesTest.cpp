// The channel's pure pieces: splitting, joining, and the ack bits of the outgoing window.
#include <gtest/gtest.h>

#include <algorithm>

#include "channel/Reassembler.h"
#include "channel/ReliableWindow.h"
#include "channel/Segmenter.h"
#include "schema/Buffers.h"
#include "schema/MessageFixtures.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using skarvel::fixtures::Segments;

// Tests the byte-level halves of a reliable channel over UDP. Segmenter cuts an envelope into
// datagrams, Reassembler joins such pieces back together, and ReliableWindow numbers outgoing
// messages and puts incoming ones in order. Split results are parsed back through the schema
// check, while the reassembly tests build pieces by hand so they can arrive late, twice or in
// conflict. The window tests feed sequences in a chosen order, often after thousands of ordinary
// ones, because the 16-bit wrap is reached only by counting up to it.
Bytes Pattern(std::size_t size) {
  Bytes out(size);
  // The byte values repeat every 256, and 900 is not a multiple of 256, so neighbouring pieces
  // differ: piece 0 starts with 3 and piece 1 with 159. Swapped pieces therefore show up in a
  // comparison.
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return out;
}

struct SplitCase {
  std::size_t size;
  // Expected piece sizes in sending order; their count is also the expected number of datagrams.
  // For 1801 bytes that is 900, 900 and 1.
  std::vector<std::size_t> pieces;
};

class SplitTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, CutsIntoNineHundredBytePiecesNumberedFromOne) {
  const Bytes data = Pattern(GetParam().size);
  std::vector<std::size_t> sizes;
  for (const auto piece : channel::Segmenter::SplitIntoSegments(data))
    sizes.push_back(piece.size());
  EXPECT_EQ(sizes, GetParam().pieces);

  // The argument is the number of the first piece, which is why piece i is expected to carry i + 1
  // below.
  channel::Segmenter segmenter(1);
  std::vector<Bytes> datagrams;
  // Each datagram is copied inside the callback because the checks run after Send has returned.
  ASSERT_TRUE(
      segmenter.Send(data, 9, true, [&](auto d) { datagrams.emplace_back(d.begin(), d.end()); }));
  // Must stop the test on a mismatch, since the loop takes the expected total from
  // datagrams.size().
  ASSERT_EQ(datagrams.size(), GetParam().pieces.size());
  Bytes joined;
  for (std::size_t i = 0; i < datagrams.size(); ++i) {
    const auto* s = skarvel::schema::Verify<UDPPackets::Segments>(datagrams[i]);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->SequenceID(), 9);
    EXPECT_EQ(s->SegmentNumber(), i + 1);
    EXPECT_EQ(s->TotalSegments(), datagrams.size());
    EXPECT_EQ(s->LastSegment(), i + 1 == datagrams.size());
    EXPECT_TRUE(s->Reliable());
    const auto part = skarvel::schema::Bytes(s->Data());
    joined.insert(joined.end(), part.begin(), part.end());
  }
  EXPECT_EQ(joined, data);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SplitTest,
                         testing::Values(SplitCase{900, {900}}, SplitCase{901, {900, 1}},
                                         SplitCase{1801, {900, 900, 1}}, SplitCase{1, {1}}));

TEST(SegmenterTest, RefusesEmptyAndOversizedEnvelopes) {
  channel::Segmenter segmenter(1);
  int emitted = 0;
  const auto count = [&](auto) { ++emitted; };
  EXPECT_FALSE(segmenter.Send({}, 0, true, count));
  EXPECT_FALSE(segmenter.Send(Pattern(255 * 900 + 1), 0, true, count));
  // 255 * 900 = 229500 bytes is the largest envelope accepted, and one byte more would need a
  // 256th piece.
  EXPECT_TRUE(segmenter.Send(Pattern(255 * 900), 0, true, count));
  // The counter is shared by all three calls, so exactly 255 also proves that the two refused
  // calls emitted nothing.
  EXPECT_EQ(emitted, 255);
}

class ReassemblerTest : public testing::Test {
 protected:
  channel::Reassembler::Result Add(const Bytes& datagram) {
    const auto* s = skarvel::schema::Verify<UDPPackets::Segments>(datagram);
    EXPECT_NE(s, nullptr);
    return reassembler.Add(*s);
  }
  // Pieces are counted from 0 here, so a total of 3 allows the numbers 0, 1 and 2.
  channel::Reassembler reassembler{0};
  const Bytes data = Pattern(2000);
  Bytes Piece(int i) const {
    // The end is clamped to the data: pieces 0 and 1 have 900 bytes, and piece 2 covers 1800 to
    // 1999, which is 200 bytes.
    return Bytes(data.begin() + i * 900, data.begin() + std::min<std::size_t>(2000, (i + 1) * 900));
  }
};

TEST_F(ReassemblerTest, JoinsServerPiecesZeroToTotalInOrderWhateverTheArrivalOrder) {
  using R = channel::Reassembler::Result;
  EXPECT_EQ(Add(Segments(4, 2, 3, false, true, Piece(2))), R::Incomplete);
  EXPECT_EQ(Add(Segments(4, 0, 3, false, true, Piece(0))), R::Incomplete);
  EXPECT_EQ(Add(Segments(4, 0, 3, false, true, Piece(0))), R::Incomplete) << "exact repeat";
  // Reliable and unreliable envelopes are kept apart even under the same sequence. This piece
  // opens an unreliable entry of its own, which is the one still pending at the end.
  EXPECT_EQ(Add(Segments(4, 1, 3, false, false, Piece(1))), R::Incomplete) << "other kind";
  EXPECT_EQ(Add(Segments(4, 1, 3, false, true, Piece(1))), R::Complete);
  const auto joined = reassembler.Joined();
  EXPECT_EQ(Bytes(joined.begin(), joined.end()), data);
  EXPECT_TRUE(skarvel::schema::IsAligned(joined));
  EXPECT_EQ(reassembler.Pending(true), 0u);
  EXPECT_EQ(reassembler.Pending(false), 1u);
}

TEST_F(ReassemblerTest, PieceNumberedTotalDropsItsEnvelope) {
  using R = channel::Reassembler::Result;
  EXPECT_EQ(Add(Segments(4, 0, 3, false, true, Piece(0))), R::Incomplete);
  // The bad number costs more than its own piece: the entry begun by piece 0 is discarded too, so
  // nothing stays pending.
  EXPECT_EQ(Add(Segments(4, 3, 3, true, true, Piece(2))), R::Dropped);
  EXPECT_EQ(reassembler.Pending(true), 0u);
  EXPECT_EQ(Add(Segments(4, 0, 0, false, true, Piece(0))), R::Dropped) << "no pieces at all";
  EXPECT_EQ(Add(Segments(4, 0, 1, false, true, Pattern(901))), R::Dropped) << "oversized";
}

TEST_F(ReassemblerTest, DisagreeingPieceStartsTheEntryOver) {
  using R = channel::Reassembler::Result;
  const Bytes other = Pattern(900);
  // Two envelopes sent under one sequence: never join their pieces.
  EXPECT_EQ(Add(Segments(4, 0, 3, false, true, Piece(0))), R::Incomplete);
  EXPECT_EQ(Add(Segments(4, 1, 3, false, true, Piece(1))), R::Incomplete);
  // Same sequence, number and total as the piece before, but different bytes. The entry restarts
  // holding only this new piece 1, so adding piece 2 still leaves piece 0 absent.
  EXPECT_EQ(Add(Segments(4, 1, 3, false, true, Bytes(other.rbegin(), other.rend()))),
            R::Incomplete);
  EXPECT_EQ(Add(Segments(4, 2, 3, false, true, Piece(2))), R::Incomplete)
      << "piece 0 belonged to the other envelope";
  // A changed total is the second restart. The piece that causes it is kept, which is why piece 1
  // alone then completes the envelope.
  EXPECT_EQ(Add(Segments(4, 0, 2, false, true, Piece(0))), R::Incomplete) << "other total";
  EXPECT_EQ(Add(Segments(4, 1, 2, false, true, Piece(1))), R::Complete);
  EXPECT_EQ(reassembler.Restarted(), 2u);
}

TEST_F(ReassemblerTest, IncompleteEnvelopeIsDroppedAfterSixtyFourNewerOnes) {
  for (std::uint16_t s = 0; s < 200; ++s) {
    Add(Segments(s, 0, 2, false, true, Piece(0)));
    EXPECT_LE(reassembler.Pending(true), 64u);
  }
  // Sequences 136 to 199 remain, and the 136 before them were evicted.
  EXPECT_EQ(reassembler.Evicted(), 200u - 64u);
  // The newest 64 can still complete; an evicted one starts afresh.
  EXPECT_EQ(Add(Segments(199, 1, 2, false, true, Piece(1))),
            channel::Reassembler::Result::Complete);
  EXPECT_EQ(Add(Segments(100, 1, 2, false, true, Piece(1))),
            channel::Reassembler::Result::Incomplete);
}

TEST(ReassemblerLimitsTest, TighterLimitsBoundPiecesAndUnfinishedEnvelopes) {
  using R = channel::Reassembler::Result;
  // A receiver of client pieces (numbered from 1) that holds little.
  channel::Reassembler reassembler(1, {.maxPieces = 4, .maxNewer = 3});
  const auto add = [&](const Bytes& datagram) {
    return reassembler.Add(*skarvel::schema::Verify<UDPPackets::Segments>(datagram));
  };
  const Bytes piece = Pattern(900);
  EXPECT_EQ(add(Segments(1, 1, 5, false, true, piece)), R::Dropped) << "above the piece limit";
  EXPECT_EQ(add(Segments(1, 0, 4, false, true, piece)), R::Dropped) << "numbered from 0";
  // A total of 4 sits exactly on the limit and is accepted, where 5 was refused.
  EXPECT_EQ(add(Segments(1, 1, 4, false, true, piece)), R::Incomplete);
  EXPECT_EQ(add(Segments(2, 1, 2, false, true, piece)), R::Incomplete);
  EXPECT_EQ(add(Segments(3, 1, 2, false, true, piece)), R::Incomplete);
  EXPECT_EQ(reassembler.Pending(true), 3u);
  // Sequences 2, 3 and 4 are now newer than 1, which reaches maxNewer and evicts it. One in and
  // one out leaves three pending.
  EXPECT_EQ(add(Segments(4, 1, 2, false, true, piece)), R::Incomplete);
  EXPECT_EQ(reassembler.Pending(true), 3u) << "sequence 1 was overtaken by three newer ones";
  EXPECT_EQ(reassembler.Evicted(), 1u);
  // Sequence 2 has only two newer ones, so it survived and completes with 900 + 10 bytes.
  EXPECT_EQ(add(Segments(2, 2, 2, true, true, Pattern(10))), R::Complete);
  EXPECT_EQ(reassembler.Joined().size(), 910u);
}

TEST(ReliableWindowTest, CountsTheHeldUnacknowledgedMessages) {
  channel::ReliableWindow window;
  EXPECT_EQ(window.Unacknowledged(), 0u);
  // Sequences 0 to 39 go through 32 slots, so 8 to 39 are still held.
  for (int i = 0; i < 40; ++i) window.Store(UDPPackets::GameUDPEndpoints::KillPlayer, {});
  EXPECT_EQ(window.Unacknowledged(), 32u) << "only one window is held";
  window.Acknowledge(39);
  window.Acknowledge(3);  // overwritten by 35: no effect
  EXPECT_EQ(window.Unacknowledged(), 31u);
}

TEST(ReliableWindowTest, AckBitOfASequenceFollowsItsSlotOccupant) {
  channel::ReliableWindow window;
  for (int i = 0; i <= 40; ++i) window.Store(UDPPackets::GameUDPEndpoints::KillPlayer, {});
  EXPECT_TRUE(window.Acknowledge(40));
  // Sequence 40 sits in slot 40 mod 32 = 8, and its bit is 23, which is 31 - 8.
  EXPECT_EQ(window.AckBits(), 1u << 23);
  EXPECT_FALSE(window.Acknowledge(8)) << "slot 8 holds 40";
  EXPECT_EQ(window.AckBits(), 1u << 23);
  EXPECT_EQ(window.NewestUnacknowledged(), 39);
  // A span, not a count of unacknowledged messages: from the oldest one still unacknowledged, 9,
  // up to the next sequence, 41. The acknowledged 40 lies inside it and is included.
  EXPECT_EQ(window.InFlight(), 41 - 9);
  window.Store(UDPPackets::GameUDPEndpoints::KillPlayer, {});  // 41 clears its slot's bit
  EXPECT_EQ(window.AckBits(), 1u << 23);
  window.Reset();
  EXPECT_EQ(window.AckBits(), 1u << 23) << "the ack bits survive a reset";
  EXPECT_FALSE(window.NewestUnacknowledged());
}

// ---- the incoming window across the 16-bit wrap

using Received = channel::ReliableWindow::Received;
constexpr auto kChat = UDPPackets::GameUDPEndpoints::ChatMessage;

// A receiving window fed one envelope at a time, recording what it hands on.
class IncomingWindow : public testing::Test {
 protected:
  // One envelope holding `sequences` in that order; returns what Receive said for each.
  std::vector<Received> Envelope(const std::vector<std::uint16_t>& sequences) {
    std::vector<Received> out;
    // The whole envelope is received before Deliver runs once, so the order inside an envelope
    // cannot affect the order of delivery.
    for (const auto s : sequences) out.push_back(window.Receive(kChat, {}, s));
    window.Deliver(
        [&](const channel::ReliableWindow::Message& m) { delivered.push_back(m.sequence); });
    return out;
  }
  // Delivers 0 .. count-1 one envelope each, so the next one awaited is count mod 2^16.
  void DeliverFirst(int count) {
    for (int s = 0; s < count; ++s) Envelope({static_cast<std::uint16_t>(s)});
    ASSERT_EQ(delivered.size(), static_cast<std::size_t>(count));
    // Forgets the warm-up so that each test compares only its own deliveries.
    delivered.clear();
  }
  static std::vector<std::uint16_t> Run(int from, int count) {
    std::vector<std::uint16_t> out;
    // The cast wraps the sequence: Run(65534, 12) gives 65534, 65535 and then 0 to 9.
    for (int i = 0; i < count; ++i) out.push_back(static_cast<std::uint16_t>(from + i));
    return out;
  }

  channel::ReliableWindow window;
  std::vector<std::uint16_t> delivered;
};

TEST_F(IncomingWindow, DeliversOnceInOrderThroughTheWrapWhateverTheArrivalOrder) {
  DeliverFirst(65530);
  // 65530 .. 65535 and 0 .. 9, arriving newest first in two envelopes and with 65533 late.
  auto late = Run(65534, 12);
  std::reverse(late.begin(), late.end());
  Envelope(late);
  Envelope({65532, 65531, 65530});
  EXPECT_EQ(delivered, Run(65530, 3)) << "65533 holds back everything after it";
  Envelope({65533});
  EXPECT_EQ(delivered, Run(65530, 16));
  EXPECT_EQ(window.NextToDeliver(), 10);
  // Repeats from just below the wrap are acknowledged again and not handed on again.
  EXPECT_EQ(Envelope({65535, 0, 9}), std::vector<Received>(3, Received::Stored));
  EXPECT_EQ(delivered.size(), 16u);
  EXPECT_EQ(window.GivenUp(), 0u);
}

TEST_F(IncomingWindow, SequenceMoreThanThirtyTwoAheadIsDroppedAndPoisonsNothing) {
  DeliverFirst(65470);
  // One envelope of 65504 .. 65535 (34 to 65 ahead): it must neither loop nor take the slots.
  EXPECT_EQ(Envelope(Run(65504, 32)), std::vector<Received>(32, Received::TooFarAhead));
  // These are 33, 1066 and 32767 ahead of 65470. The last is the largest forward distance a signed
  // 16-bit difference can hold.
  EXPECT_EQ(Envelope({65503, 1000, 65470 + 0x7FFF - 65536}),
            std::vector<Received>(3, Received::TooFarAhead));
  EXPECT_EQ(window.TooFarAhead(), 35u);
  EXPECT_TRUE(delivered.empty());
  // Each run starts at the sequence awaited next, so nothing is more than 19 ahead, and the third
  // run crosses the wrap.
  for (int from = 65470; from < 65470 + 80; from += 20) {
    EXPECT_EQ(Envelope(Run(from, 20)), std::vector<Received>(20, Received::Stored)) << from;
  }
  EXPECT_EQ(delivered, Run(65470, 80));
  EXPECT_EQ(window.GivenUp(), 0u);
  // Long behind, or never held: stale rather than stored under a slot.
  EXPECT_EQ(Envelope({65470, 40000}), std::vector<Received>(2, Received::Stale));
}

TEST_F(IncomingWindow, ThirtyTwoAheadGivesUpTheAwaitedOneAcrossTheWrap) {
  DeliverFirst(65530);  // waiting for 65530, as waiting for 10 when 42 arrives
  Envelope(Run(65531, 31));
  EXPECT_TRUE(delivered.empty());
  // Both 26 and 65530 fall in slot 26, so taking the new one means giving up the awaited one. That
  // frees the 31 held behind it, and 26 follows them.
  EXPECT_EQ(Envelope({26}), std::vector<Received>{Received::Stored});  // 65530 + 32
  EXPECT_EQ(delivered, Run(65531, 32));
  EXPECT_EQ(window.GivenUp(), 1u);
  EXPECT_EQ(Envelope({65530}), std::vector<Received>{Received::Stale}) << "given up";
}

TEST_F(IncomingWindow, SenderThatMovedOnIsFollowedAfterAFewEnvelopes) {
  DeliverFirst(65530);
  // 65530 .. 65534 are lost for good; 65535 .. 4 arrive; the sender has moved on to 40 .. 60.
  Envelope(Run(65535, 6));
  // Sequence 40 is 46 ahead of 65530, so these envelopes are all refused. The loop stops one short
  // of the number that makes the window move.
  for (int i = 1; i < channel::ReliableWindow::kStalledEnvelopes; ++i) Envelope(Run(40, 21));
  EXPECT_TRUE(delivered.empty()) << "a few envelopes from far ahead prove nothing yet";
  Envelope(Run(40, 21));
  EXPECT_EQ(delivered, Run(65535, 6)) << "what was held is handed on first";
  EXPECT_EQ(window.NextToDeliver(), 40);
  // The envelope that moved the window was not itself handed on, so 40 to 60 arrive only with this
  // repeat.
  Envelope(Run(40, 21));
  EXPECT_EQ(delivered.size(), 6u + 21u);
  EXPECT_EQ(delivered.back(), 60);
  // Five were lost before 65535, and 5 to 39 were skipped by the jump, 40 in all.
  EXPECT_EQ(window.GivenUp(), 5u + (40u - 5u));
}

TEST(ReliableWindowTest, OutgoingWindowResendsAndOrdersAcrossTheWrap) {
  channel::ReliableWindow window;
  // Acknowledging each message at once leaves nothing in flight when the counter reaches 65530.
  for (int i = 0; i < 65530; ++i) window.Acknowledge(window.Store(kChat, {}));
  for (int i = 0; i < 10; ++i) window.Store(kChat, {});  // 65530 .. 65535, 0 .. 3
  std::vector<std::uint16_t> visited;
  // Visits run from newest to oldest by distance, not by value, so 65535 comes after 0.
  window.ForEachUnacknowledged(3, [&](const auto& m) { visited.push_back(m.sequence); });
  EXPECT_EQ(visited,
            (std::vector<std::uint16_t>{3, 2, 1, 0, 65535, 65534, 65533, 65532, 65531, 65530}));
  EXPECT_EQ(window.NewestUnacknowledged(), 3);
  EXPECT_EQ(window.InFlight(), 10);
  window.Acknowledge(3);
  window.Acknowledge(65530);
  EXPECT_EQ(window.NewestUnacknowledged(), 2);
  // The span now runs from 65531 to 3, five before the wrap and four after it. The acknowledged 3
  // still counts, although only eight messages await an answer.
  EXPECT_EQ(window.InFlight(), 9);
}

}  // namespace
