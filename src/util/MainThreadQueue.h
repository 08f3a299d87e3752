#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "util/InlineAction.h"

namespace Utils {

// A list of actions posted from any thread and run on the main thread, under its own lock.
//
// `Post` appends under the lock and clears the empty flag. `Drain` (main thread only) returns at
// once while the flag is set; otherwise it moves every queued action into a private list under
// the lock, sets the flag, releases the lock and runs the moved actions in posting order. An
// action posted while a drain runs (by another thread or by one of the actions) waits for the
// next drain, so one drain always ends.
//
// The queue is bounded: the network thread feeds it, and a main thread that stalls must not turn
// that into unbounded memory. A post beyond the capacity is refused and counted; the poster
// decides what a refusal means. Both lists keep their capacity across drains, so a queue in
// steady use allocates nothing; an action whose captures exceed InlineAction::kInlineSize costs
// one allocation.
class MainThreadQueue {
 public:
  using Action = InlineAction;

  // Far above what a frame ever sees (a few dozen messages), low enough to bound a stall.
  static constexpr std::size_t kDefaultCapacity = 1u << 16;

  explicit MainThreadQueue(std::size_t capacity = kDefaultCapacity);

  MainThreadQueue(const MainThreadQueue&) = delete;
  MainThreadQueue& operator=(const MainThreadQueue&) = delete;

  // Any thread. Returns false, and drops the action, when the queue already holds `Capacity()`
  // actions or the action is empty.
  bool Post(Action action);

  // Main thread only. Returns the number of actions run. Called from inside one of this queue's
  // own actions it does nothing and returns 0 (the outer drain is still running). An action that
  // throws is not caught: the queue stays usable, and the actions moved with it that had not run
  // yet are dropped.
  std::size_t Drain();

  // True while the queue is known to hold nothing (a hint from any thread; exact on the main
  // thread between drains when no other thread posts).
  bool IsEmpty() const { return empty_.load(std::memory_order_acquire); }

  std::size_t Capacity() const { return capacity_; }

  // Number of actions refused because the queue was full, since construction.
  std::uint64_t RefusedCount() const { return refused_.load(std::memory_order_relaxed); }

 private:
  const std::size_t capacity_;
  std::mutex mutex_;
  std::vector<Action> queued_;   // guarded by mutex_
  std::vector<Action> running_;  // main thread only: the private copy list
  bool draining_ = false;        // main thread only
  std::atomic<bool> empty_{true};
  std::atomic<std::uint64_t> refused_{0};
};

}  // namespace Utils
