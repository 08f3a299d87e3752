// Reliable traffic of the client's channel and the game server well past the 16-bit sequence
// wrap, on the simulated network with loss.
#include <gtest/gtest.h>

#include <cstdio>

#include "net/ColourExchange.h"

namespace channel_test {
namespace {

// Past the wrap at 65,536 in the sanitizer build, which runs ~10x slower; the full 200,000 in
// an optimised build and in the channel benchmark.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::uint64_t kMessages = 70'000;
#else
constexpr std::uint64_t kMessages = 200'000;
#endif

TEST(ChannelWrapTest, ReliableMessagesEachWayCrossTheWrapExactlyOnceInOrderAtTenPercentLoss) {
  ColourExchange x(10.0, 20261225);
  ASSERT_TRUE(x.Join());
  const int steps = x.Run(kMessages, 16, 400'000);
  const auto& t = x.tally();
  const auto stats = x.channel().Stats();
  std::printf(
      "%llu asks and answers in %d steps (%.0f s simulated); client resends %llu, "
      "acks sent %llu\n",
      static_cast<unsigned long long>(t.answers), steps, steps * ColourExchange::kStep,
      static_cast<unsigned long long>(stats.resends),
      static_cast<unsigned long long>(stats.acksSent));
  // Every ask reached the room once and in order, and every answer came back once and in order.
  EXPECT_EQ(x.asked(), kMessages);
  EXPECT_EQ(t.answers, kMessages);
  EXPECT_EQ(t.misordered, 0u);
  EXPECT_EQ(stats.givenUp, 0u);
  EXPECT_EQ(stats.farAheadReliable, 0u);
  EXPECT_EQ(stats.malformedEnvelopes, 0u);
  // The join took sequence 0; the asks went once around the 16-bit counter and beyond.
  EXPECT_EQ(x.channel().NextReliableSequence(), static_cast<std::uint16_t>(kMessages + 1));
  EXPECT_GT(kMessages, 65'536u);
}

}  // namespace
}  // namespace channel_test
