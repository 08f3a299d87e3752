// Received world states in a running match allocate nothing once the buffers are warm: the
// channel's receive path, its hand-over to the main thread, the connector, the match state's
// router, the bus, the snapshot buffer and the world, as the program wires them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <optional>
#include <vector>

#include "UiFixture.h"
#include "channel/Segmenter.h"
#include "match/GameplayManager.h"
#include "match/World.h"
#include "net/MessageChannel.h"
#include "netcode/SimulatedNetwork.h"
#include "netcode/Transport.h"
#include "schema/Buffers.h"
#include "schema/MessageFixtures.h"
#include "sim/AssetsDir.h"
#include "sim/Station.h"
#include "ui/GameScene.h"
#include "ui/MatchConnector.h"
#include "util/MainThreadQueue.h"

namespace {
// Counts the allocations of this test binary while `g_counting` is set.
std::atomic<bool> g_counting{false};
// Atomic because operator new can be called from any thread of the binary. Relaxed order is enough
// for the count, as nothing else is published through it.
std::atomic<std::uint64_t> g_allocations{0};
}  // namespace

// Every form of new and delete, so that each allocation is counted and each block is freed the
// way it was taken.
namespace {
// Counts the request before it is tried, so failed ones are included. An alignment of 0 stands for
// the ordinary forms of new and ends up at malloc.
void* Take(std::size_t size, std::size_t alignment) {
  if (g_counting.load(std::memory_order_relaxed)) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
  }
  // malloc(0) may return null, which TakeOrThrow would take for exhausted memory, while new has to
  // return a valid pointer even for size 0.
  if (size == 0) size = 1;
  if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
  // aligned_alloc expects a size that is a multiple of the alignment, so it is rounded up: 100
  // bytes at alignment 64 become (100 + 63) / 64 * 64 = 128.
  return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}
// Ordinary new may not return null, so failure becomes bad_alloc here. The nothrow forms call Take
// directly and pass the null on.
void* TakeOrThrow(std::size_t size, std::size_t alignment) {
  if (void* p = Take(size, alignment)) return p;
  throw std::bad_alloc();
}
}  // namespace

// These replacements hold for the whole test binary, not just this file, so they must work
// properly even when counting is off.
void* operator new(std::size_t n) { return TakeOrThrow(n, 0); }
void* operator new[](std::size_t n) { return TakeOrThrow(n, 0); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Take(n, 0); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Take(n, 0); }
void* operator new(std::size_t n, std::align_val_t a) {
  return TakeOrThrow(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
  return TakeOrThrow(n, static_cast<std::size_t>(a));
}
// free takes back blocks from malloc and aligned_alloc alike, so the forms of delete can ignore
// size and alignment.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace uitest {
namespace {

namespace fx = skarvel::fixtures;
using Endpoint = UDPPackets::GameUDPEndpoints;

// Stands in for the main thread's two hand-over points. Posted actions wait in their queue until
// the test drains it, which keeps the whole path on the test's own thread and in a fixed order.
class Poster final : public net::MainThreadPoster {
 public:
  bool PostFixedUpdate(Utils::MainThreadQueue::Action a) override {
    return fixed.Post(std::move(a));
  }
  bool PostEndOfFrame(Utils::MainThreadQueue::Action a) override { return late.Post(std::move(a)); }
  Utils::MainThreadQueue fixed;
  Utils::MainThreadQueue late;
};

class SteadyAllocationTest : public UiFixture {};

TEST_F(SteadyAllocationTest, ReceivedWorldStatesAllocateNothingOnceWarm) {
  auto load = skarvel::sim::Station::LoadFile(skarvel::sim::AssetsDir() / "station.json");
  ASSERT_TRUE(load.station) << load.error;
  const skarvel::sim::Station station = std::move(*load.station);
  Game::EventManager::Make();
  Game::GameplayManager::ResetForTests();
  const std::vector<fx::PlayerFields> roster = {
      {1, 0, false, "Pilot"}, {2, 1, false, "Bo"}, {3, 5, false, "Cy"}, {4, 9, false, "Dee"}};
  const fx::Bytes ack = fx::JoinMatchAck(true, "welcome", 1, "ROOM", {}, roster);
  const auto* table = skarvel::schema::Verify<UDPPackets::JoinMatchAck>(ack);
  ASSERT_NE(table, nullptr);
  ASSERT_TRUE(Game::GameplayManager::Make()->ApplyJoinMatchAck(*table, "Pilot"));
  loop->scenes().Register("Game",
                          [&station](engine::Scene& s) { ui::GameScene::Build(s, station, 10); });
  loop->scenes().LoadScene("Game");
  Step();
  ASSERT_NE(Game::World::i(), nullptr);

  netcode::SimulatedNetwork net{1};
  std::unique_ptr<netcode::Transport> socket =
      net.CreateEndpoint(netcode::Address::IPv4(127, 0, 0, 1, 50000));
  Poster poster;
  // The channel is given references to the socket and the poster, so both are declared before it
  // and outlive it. The test feeds datagrams in by hand and asks for no thread of the channel's
  // own.
  net::MessageChannel channel(*socket, ui::MatchConnector::Instance(), poster,
                              {.ownThread = false});

  // Unreliable world states, each cut into its pieces as the server sends them.
  constexpr int kWarm = 400;
  constexpr int kCounted = 400;
  // Every datagram is built before counting begins, because building and cutting them allocates.
  std::vector<std::vector<fx::Bytes>> datagrams;
  channel::Segmenter segmenter(0);
  for (int i = 0; i < kWarm + kCounted; ++i) {
    // Repeats every 50 states and runs from 0.0 to 4.9, so player 2 moves between x 10.0 and 14.9
    // and consecutive states always differ.
    const double f = (i % 50) * 0.1;
    const fx::Bytes state =
        fx::WorldState({{2, 10.0 + f, 5.0, 0}, {3, 12.0, 6.0 - f, 0}, {4, 8.0, 4.0, 0}});
    // Sequence numbers run from 1 to 800, well inside 16 bits, so no wrap-around takes part in the
    // measurement.
    const auto seq = static_cast<std::uint16_t>(i + 1);
    const fx::Bytes envelope = fx::UDPPacket(false, {{Endpoint::WorldState, state, seq}});
    std::vector<fx::Bytes>& pieces = datagrams.emplace_back();
    segmenter.Send(envelope, seq, false, [&](std::span<const std::uint8_t> piece) {
      pieces.emplace_back(piece.begin(), piece.end());
    });
  }
  // One round of the program: all pieces of a state go in, then the fixed-update queue is drained,
  // then the end-of-frame queue.
  const auto receive = [&](int i) {
    for (const fx::Bytes& piece : datagrams[static_cast<std::size_t>(i)]) {
      channel.ReceiveDatagram(piece);
    }
    poster.fixed.Drain();
    poster.late.Drain();
  };
  for (int i = 0; i < kWarm; ++i) receive(i);
  const std::uint64_t receivedBefore = Game::SnapshotManager::i()->PacketsReceived();

  g_allocations = 0;
  // Switched on last and off first, so that only the receive calls are counted and not the checks
  // that follow, which may allocate themselves.
  g_counting = true;
  for (int i = kWarm; i < kWarm + kCounted; ++i) receive(i);
  g_counting = false;

  // Without this check a channel that dropped every state would also pass with zero allocations.
  EXPECT_EQ(Game::SnapshotManager::i()->PacketsReceived() - receivedBefore,
            static_cast<std::uint64_t>(kCounted))
      << "every state reached the snapshot buffer";
  EXPECT_EQ(g_allocations.load(), 0u);
}

}  // namespace
}  // namespace uitest
