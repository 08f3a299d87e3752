#include "util/MainThreadQueue.h"

#include <utility>

namespace Utils {

MainThreadQueue::MainThreadQueue(std::size_t capacity) : capacity_(capacity) {}

bool MainThreadQueue::Post(Action action) {
  if (!action) return false;
  {
    std::lock_guard lock(mutex_);
    if (queued_.size() < capacity_) {
      queued_.push_back(std::move(action));
      empty_.store(false, std::memory_order_release);
      return true;
    }
  }
  refused_.fetch_add(1, std::memory_order_relaxed);
  return false;
}

std::size_t MainThreadQueue::Drain() {
  if (draining_ || empty_.load(std::memory_order_acquire)) return 0;
  running_.clear();
  {
    std::lock_guard lock(mutex_);
    running_.swap(queued_);
    empty_.store(true, std::memory_order_release);
  }
  // The private list is cleared before every swap (above), so the leftovers of a throwing action
  // are dropped by the next drain, never run twice.
  // Cleared also when an action throws, so the queue keeps draining afterwards.
  draining_ = true;
  struct Guard {
    bool& flag;
    ~Guard() { flag = false; }
  } guard{draining_};
  for (Action& action : running_) action();
  const std::size_t ran = running_.size();
  running_.clear();
  return ran;
}

}  // namespace Utils
