// The simulated network does what its conditions say, so the end-to-end tests mean something.
#include <gtest/gtest.h>

#include <bit>

#include "TestSupport.h"

namespace netcode::test {
namespace {

// Checks the simulated link between two fixed endpoints, with kA sending and kB receiving. Each
// test builds its own network, sets the conditions before sending, moves the clock with SetTime
// where delay matters, and looks at what arrives through Drain. Most conditions are tested at 0 or
// 100 percent, where the outcome does not hang on chance.
const Address kA = Address::IPv4(10, 0, 0, 1, 1);
const Address kB = Address::IPv4(10, 0, 0, 2, 2);

// Reads until nothing more is due at the network's current time. The buffer is reused, so each
// datagram is copied out at its real length.
std::vector<std::vector<std::uint8_t>> Drain(Transport& t) {
  std::vector<std::vector<std::uint8_t>> out;
  std::array<std::uint8_t, kReceiveBufferBytes> buffer{};
  Address from;
  while (auto size = t.ReceiveFrom(from, buffer)) {
    EXPECT_EQ(from, kA);
    out.emplace_back(buffer.begin(), buffer.begin() + static_cast<long>(*size));
  }
  return out;
}

TEST(SimulatedNetwork, AppliesEachCondition) {
  const std::vector<std::uint8_t> datagram(64, 0x3c);
  struct Case {
    const char* what;
    NetworkConditions conditions;
    std::size_t arrive;
    int flippedBits;  // per arriving copy
  };
  const Case cases[] = {
      {"clean", {}, 1, 0},
      {"lost", {.lossPercent = 100}, 0, 0},
      {"duplicated", {.duplicatePercent = 100}, 2, 0},
      {"corrupted", {.corruptPercent = 100}, 1, 1},
  };
  for (const Case& c : cases) {
    // A new network for each case keeps conditions and leftover datagrams from carrying over.
    SimulatedNetwork network(3);
    auto a = network.CreateEndpoint(kA);
    auto b = network.CreateEndpoint(kB);
    network.SetConditions(c.conditions);
    // Sent and read at time 0: without latency a datagram is due at once, so the clock need not
    // move.
    a->SendTo(kB, datagram);
    const auto got = Drain(*b);
    ASSERT_EQ(got.size(), c.arrive) << c.what;
    for (const auto& g : got) {
      int flipped = 0;
      // XOR leaves a 1 for each differing bit: 0x3c against 0x3d gives 0x01, one flip. The cast is
      // needed because XOR of bytes yields int and std::popcount takes only unsigned types.
      for (std::size_t i = 0; i < g.size(); ++i)
        flipped += std::popcount(unsigned(g[i] ^ datagram[i]));
      EXPECT_EQ(flipped, c.flippedBits) << c.what;
    }
  }
}

TEST(SimulatedNetwork, HoldsDatagramsUntilDueAndKeepsSendOrderOnTies) {
  SimulatedNetwork network(3);
  auto a = network.CreateEndpoint(kA);
  auto b = network.CreateEndpoint(kB);
  network.SetConditions({.latencySeconds = 0.1});
  // All five are due at the same instant, so only the order of sending can decide between them.
  for (std::uint8_t i = 0; i < 5; ++i) a->SendTo(kB, std::span(&i, 1));
  network.SetTime(0.099);
  EXPECT_TRUE(Drain(*b).empty());
  // Delivery is inclusive: a datagram due at 0.1 arrives when the clock reads exactly 0.1.
  network.SetTime(0.1);
  const auto got = Drain(*b);
  ASSERT_EQ(got.size(), 5u);
  for (std::uint8_t i = 0; i < 5; ++i) EXPECT_EQ(got[i][0], i);
}

TEST(SimulatedNetwork, ReorderingChangesOrderButLosesNothing) {
  SimulatedNetwork network(9);
  auto a = network.CreateEndpoint(kA);
  auto b = network.CreateEndpoint(kB);
  network.SetConditions({.reorderPercent = 50, .reorderSeconds = 0.05});
  // Each datagram carries its own index, which makes the order of arrival visible.
  for (std::uint8_t i = 0; i < 100; ++i) a->SendTo(kB, std::span(&i, 1));
  // Far past the 0.05 second delay, so nothing is still held back.
  network.SetTime(1.0);
  const auto got = Drain(*b);
  ASSERT_EQ(got.size(), 100u);
  bool reordered = false;
  // One index lower than its predecessor is enough to prove a change of order.
  for (std::size_t i = 1; i < got.size(); ++i) reordered |= got[i][0] < got[i - 1][0];
  EXPECT_TRUE(reordered);
}

TEST(SimulatedNetwork, FullLinkDropsAndCountsAndFreesOnEndpointRemoval) {
  // The second argument is the capacity: of six datagrams four stay in flight and two are dropped
  // and counted.
  SimulatedNetwork network(1, 4);
  auto a = network.CreateEndpoint(kA);
  auto b = network.CreateEndpoint(kB);
  const std::uint8_t byte = 7;
  for (int i = 0; i < 6; ++i) a->SendTo(kB, std::span(&byte, 1));
  EXPECT_EQ(network.DroppedForCapacity(), 2u);
  EXPECT_EQ(network.InFlight(), 4u);
  // Destroying the receiver discards what was queued for it, so undelivered datagrams stop taking
  // up capacity.
  b.reset();
  EXPECT_EQ(network.InFlight(), 0u);
  EXPECT_FALSE(network.CreateEndpoint(kA));  // one endpoint per address
}

}  // namespace
}  // namespace netcode::test
