/*
 * Checks a queue that takes actions from several threads and runs them when the main thread drains
 * it. The tests fix its contract: posting runs nothing, a drain runs what was queued before it in
 * posting order, and an action posted meanwhile waits for the next drain. Further tests cover
 * refusal at capacity, an action that throws, and four producers posting while the main thread
 * drains.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string_view>
#include <thread>
#include <vector>

#include "util/MainThreadQueue.h"

namespace {

using Utils::MainThreadQueue;

TEST(MainThreadQueue, RunsInPostingOrderAndSetsTheEmptyFlag) {
  MainThreadQueue queue;
  EXPECT_TRUE(queue.IsEmpty());
  EXPECT_EQ(queue.Drain(), 0u);

  std::vector<int> ran;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(queue.Post([&ran, i] { ran.push_back(i); }));
  EXPECT_FALSE(queue.IsEmpty());
  EXPECT_TRUE(ran.empty()) << "posting must not run anything";

  EXPECT_EQ(queue.Drain(), 5u);
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(queue.IsEmpty());
  EXPECT_EQ(queue.Drain(), 0u) << "a drained action must not run again";
  EXPECT_EQ(ran.size(), 5u);
}

TEST(MainThreadQueue, ActionPostedDuringADrainWaitsForTheNextDrain) {
  MainThreadQueue queue;
  std::vector<const char*> ran;
  queue.Post([&] {
    ran.push_back("first");
    queue.Post([&] { ran.push_back("posted while draining"); });
    // The nested call has to return at once with 0; otherwise "second" could run before the first
    // action had finished.
    EXPECT_EQ(queue.Drain(), 0u) << "a drain from inside an action must not run anything";
  });
  queue.Post([&] { ran.push_back("second"); });

  EXPECT_EQ(queue.Drain(), 2u);
  EXPECT_EQ(ran, (std::vector<const char*>{"first", "second"}));
  EXPECT_FALSE(queue.IsEmpty()) << "the new action must clear the flag set by the drain";

  EXPECT_EQ(queue.Drain(), 1u);
  EXPECT_EQ(ran.back(), std::string_view("posted while draining"));
}

TEST(MainThreadQueue, RefusesAndCountsPostsBeyondItsCapacity) {
  MainThreadQueue queue(2);
  int ran = 0;
  EXPECT_TRUE(queue.Post([&] { ++ran; }));
  EXPECT_TRUE(queue.Post([&] { ++ran; }));
  EXPECT_FALSE(queue.Post([&] { ++ran; }));
  EXPECT_FALSE(queue.Post(nullptr)) << "an empty action would throw when run";
  // One, not two: the post over capacity is counted, while the empty action is refused without
  // being counted.
  EXPECT_EQ(queue.RefusedCount(), 1u);

  queue.Drain();
  EXPECT_EQ(ran, 2);
  EXPECT_TRUE(queue.Post([&] { ++ran; })) << "a drain frees the room again";
}

TEST(MainThreadQueue, ThrowingActionDoesNotRunItsNeighboursTwice) {
  MainThreadQueue queue;
  int before = 0, after = 0;
  queue.Post([&] { ++before; });
  queue.Post([] { throw 7; });
  queue.Post([&] { ++after; });
  // The exception leaves Drain, and the action queued behind the throwing one is discarded with
  // that batch, so `after` ends at 1 and not 2.
  EXPECT_THROW(queue.Drain(), int);
  queue.Post([&] { ++after; });
  queue.Drain();
  EXPECT_EQ(before, 1);
  EXPECT_EQ(after, 1) << "only the action posted after the failure runs";
}

// Producers post numbered actions while the main thread drains; every action must run exactly
// once, in each producer's posting order, and actions posted during a drain must not run in it.
TEST(MainThreadQueue, ConcurrentPostersWhileTheMainThreadDrains) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 20000;
  // Room for all 80000 numbered actions even if no drain keeps up, plus 16 for the markers, so a
  // refusal means an error.
  MainThreadQueue queue(kThreads * kPerThread + 16);

  std::vector<std::vector<int>> seen(kThreads);  // written by actions, i.e. on the main thread
  std::atomic<bool> go{false};
  std::atomic<int> refused{0};
  std::vector<std::thread> producers;
  for (int p = 0; p < kThreads; ++p) {
    producers.emplace_back([&, p] {
      while (!go.load()) std::this_thread::yield();
      for (int n = 0; n < kPerThread; ++n) {
        if (!queue.Post([&seen, p, n] { seen[p].push_back(n); })) refused.fetch_add(1);
      }
    });
  }
  // Needs no lock: the actions that fill `seen` run inside Drain on this same thread.
  auto seenCount = [&] {
    std::size_t total = 0;
    for (const auto& s : seen) total += s.size();
    return total;
  };

  // Each drain runs one action that posts a marker; the marker must run in a later drain.
  int drainNumber = 0;
  int markersPosted = 0;
  int markersRun = 0;
  auto drain = [&] {
    // Counted up before the drain, so actions running in it see its own number and a marker can
    // compare that with the number it was posted in.
    ++drainNumber;
    queue.Drain();
  };
  bool markerRanInItsOwnDrain = false;
  go.store(true);
  // The refused check ends the loop after a failed post; a lost action would otherwise keep the
  // total short forever.
  while (seenCount() < static_cast<std::size_t>(kThreads * kPerThread) && refused.load() == 0) {
    queue.Post([&] {
      ++markersPosted;
      queue.Post([&, postedIn = drainNumber] {
        ++markersRun;
        markerRanInItsOwnDrain |= (drainNumber == postedIn);
      });
    });
    drain();
  }
  for (auto& t : producers) t.join();
  // The last pass of the loop ran an action that queued a marker, so at least one more drain is
  // needed before the counts can match.
  drain();
  drain();

  ASSERT_EQ(refused.load(), 0);
  EXPECT_FALSE(markerRanInItsOwnDrain);
  EXPECT_EQ(markersRun, markersPosted);
  EXPECT_GT(markersRun, 0);
  EXPECT_TRUE(queue.IsEmpty());
  for (int p = 0; p < kThreads; ++p) {
    ASSERT_EQ(seen[p].size(), static_cast<std::size_t>(kPerThread)) << "producer " << p;
    for (int n = 0; n < kPerThread; ++n) ASSERT_EQ(seen[p][n], n) << "producer " << p;
  }
}

}  // namespace
