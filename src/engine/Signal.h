#pragma once
// A list of callbacks raised together (scene notices, low-memory notice). Main thread only.
// Callbacks may add or remove subscriptions while the signal is being raised: a callback added
// during a raise is first called on the next raise; a removed one is not called again.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace engine {

using SubscriptionId = std::uint64_t;

template <class... Args>
class Signal {
 public:
  SubscriptionId Add(std::function<void(Args...)> fn) {
    const SubscriptionId id = ++lastId_;
    slots_.push_back({id, std::move(fn)});
    return id;
  }

  void Remove(SubscriptionId id) {
    for (auto& s : slots_) {
      if (s.id == id) s.id = 0;
    }
    dirty_ = true;
    if (depth_ == 0) Compact();
  }

  void Invoke(Args... args) {
    ++depth_;
    const std::size_t n = slots_.size();
    for (std::size_t i = 0; i < n; ++i) {
      if (slots_[i].id == 0) continue;
      auto fn = slots_[i].fn;  // a copy: the callback may grow the list
      fn(args...);
    }
    --depth_;
    if (depth_ == 0 && dirty_) Compact();
  }

  std::size_t size() const {
    std::size_t n = 0;
    for (const auto& s : slots_) n += s.id != 0 ? 1U : 0U;
    return n;
  }

 private:
  struct Slot {
    SubscriptionId id;
    std::function<void(Args...)> fn;
  };
  void Compact() {
    std::erase_if(slots_, [](const Slot& s) { return s.id == 0; });
    dirty_ = false;
  }
  std::vector<Slot> slots_;
  SubscriptionId lastId_ = 0;
  int depth_ = 0;
  bool dirty_ = false;
};

}  // namespace engine
