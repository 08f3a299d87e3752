// Rejects sequences already seen or older than the last 256 of one sender. Callers test with
// AlreadyReceived before decrypting and Advance only once the tag verified, so a forged packet
// can never move the window.
#pragma once

#include <array>
#include <cstdint>

#include "netcode/Constants.h"

namespace netcode {

class ReplayProtection {
 public:
  ReplayProtection() { Reset(); }

  void Reset();
  bool AlreadyReceived(std::uint64_t sequence) const;
  void Advance(std::uint64_t sequence);
  std::uint64_t MostRecent() const { return mostRecent_; }

 private:
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};
  std::uint64_t mostRecent_ = 0;
  std::array<std::uint64_t, kReplayWindow> received_{};
};

}  // namespace netcode
