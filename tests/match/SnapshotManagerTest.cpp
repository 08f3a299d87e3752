/*
 * Tests the buffer that orders world states by a 16-bit sequence number and passes the accepted
 * ones on to the world. A sink that records sequence numbers takes the world's place, so its list
 * shows what was accepted, next to the buffer's own counters for received, lost and malformed
 * states. The earlier tests feed bytes straight into SaveSnapshot(); the last one also goes
 * through the match state, which shows where malformed bytes are stopped on either path.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MatchFixture.h"
#include "match/SnapshotManager.h"
#include "match/WorldStateSink.h"

namespace matchtest {
namespace {

using Game::SnapshotManager;

struct SeenStates : Game::WorldStateSink {
  std::vector<std::uint16_t> sequences;
  void OnWorldState(std::uint16_t sequenceID, const UDPPackets::WorldState&) override {
    sequences.push_back(sequenceID);
  }
};

class SnapshotManagerTest : public MatchFixture {
 protected:
  void SetUp() override {
    MatchFixture::SetUp();
    buffer = SnapshotManager::Make();
    buffer->SetWorld(&world);
  }
  void TearDown() override {
    SnapshotManager::Destroy();
    MatchFixture::TearDown();
  }
  void Feed(const std::vector<std::uint16_t>& sequences) {
    for (std::uint16_t s : sequences) buffer->SaveSnapshot(s, state);
  }

  SnapshotManager* buffer = nullptr;
  SeenStates world;
  // Player 0 sits between two kept players, so leaving it out must close the gap: 1 and 3 end up
  // at indices 0 and 1.
  fx::Bytes state = fx::WorldState({{1, 1.0, 2.0, 0}, {0, 9.0, 9.0, 0}, {3, -0.5, 4.25, 0}});
};

TEST_F(SnapshotManagerTest, OrderAndLossCounting) {
  // `lost` grows by one when an accepted state is not exactly one after the last, however wide the
  // gap, and a reset acts like a last number of 0. In {7, 5, 7} the first 7 does not follow 0, 5
  // is dropped uncounted, and the second 7 does not follow 7, which makes 2.
  struct Case {
    const char* what;
    std::vector<std::uint16_t> arrive;
    std::vector<std::uint16_t> reachWorld;
    std::uint64_t lost;
  } const cases[] = {
      {"a gap counts once", {1, 2, 4}, {1, 2, 4}, 1},
      {"older dropped, same again accepted", {7, 5, 7}, {7, 7}, 2},
      {"first after reset is lost unless 1", {3}, {3}, 1},
      {"first after reset may be anything", {40000, 40001}, {40000, 40001}, 1},
      {"through the wrap", {65534, 65535, 0, 1}, {65534, 65535, 0, 1}, 1},
      {"older across the wrap dropped", {2, 65530, 3}, {2, 3}, 1},
      {"half the space ahead is older",
       {100, static_cast<std::uint16_t>(100 + 0x8000), 101},
       {100, 101},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without the reset, 40000 would be compared with the 3 of the case before, and being 39997
    // ahead, more than half the space, it would be dropped as older.
    buffer->Reset();
    world.sequences.clear();
    Feed(c.arrive);
    EXPECT_EQ(world.sequences, c.reachWorld);
    EXPECT_EQ(buffer->PacketsReceived(), c.reachWorld.size());
    EXPECT_EQ(buffer->PacketsLost(), c.lost);
  }
}

TEST_F(SnapshotManagerTest, AWrappedCounterKeepsFeedingTheWorldForALongMatch) {
  std::uint16_t sequence = 1;
  // Steps of two visit the 32768 odd numbers and wrap from 65535 to 1, so 196608 states go round
  // six times.
  for (int i = 0; i < 3 * 65536; ++i, sequence = static_cast<std::uint16_t>(sequence + 2)) {
    ASSERT_TRUE(buffer->SaveSnapshot(sequence, state)) << "state " << i;
  }
}

TEST_F(SnapshotManagerTest, SnapshotsLeaveOutPlayerZeroAndTrimToTheNewestFour) {
  Feed({1});
  ASSERT_EQ(buffer->Snapshots().size(), 1u);
  const auto players = buffer->Snapshots()[0].PlayerData();
  ASSERT_EQ(players.size(), 2u);
  EXPECT_EQ(players[0].Number, 1);
  EXPECT_EQ(players[1].Number, 3);
  EXPECT_EQ(players[1].Position, (engine::Vector2{-0.5f, 4.25f}));

  for (std::uint16_t s = 2; s <= 200; ++s) Feed({s});
  EXPECT_EQ(buffer->Snapshots().size(), 200u);
  // Trimming starts past 200 entries and cuts straight down to four.
  Feed({201});
  ASSERT_EQ(buffer->Snapshots().size(), 4u);
  EXPECT_EQ(buffer->Snapshots().front().SequenceID, 198u);
  EXPECT_EQ(buffer->Snapshots().back().SequenceID, 201u);
}

TEST_F(SnapshotManagerTest, WorldStatesArriveThroughTheMatchStateAndMalformedOnesAreCounted) {
  Join(1, {{1, 0, false, "A"}});
  const fx::Bytes garbage = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_TRUE(Send(Endpoint::WorldState, state, 9));
  EXPECT_FALSE(Send(Endpoint::WorldState, garbage, 10)) << "stopped by the channel's verifier";
  EXPECT_FALSE(buffer->SaveSnapshot(11, garbage)) << "a direct caller's bytes are verified here";
  EXPECT_EQ(world.sequences, (std::vector<std::uint16_t>{9}));
  EXPECT_EQ(buffer->Malformed(), 1u);
  EXPECT_EQ(buffer->SequenceID(), 9u);

  SnapshotManager::Make();  // a new scene starts from a fresh buffer
  EXPECT_EQ(SnapshotManager::i()->PacketsReceived(), 0u);
  // Sequence 2 is older than the 9 saved before; the fresh buffer accepts it because it has no
  // earlier state to compare with.
  EXPECT_TRUE(Send(Endpoint::WorldState, state, 2));
  EXPECT_EQ(SnapshotManager::i()->PacketsReceived(), 1u) << "only the live buffer listens";
}

}  // namespace
}  // namespace matchtest
