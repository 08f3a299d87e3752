#include "netcode/ReplayProtection.h"

namespace netcode {

void ReplayProtection::Reset() {
  mostRecent_ = 0;
  received_.fill(kEmpty);
}

bool ReplayProtection::AlreadyReceived(std::uint64_t sequence) const {
  // The all-ones value marks an empty slot, so it can never be recorded; no honest peer gets there.
  if (sequence == kEmpty) return true;
  // s + 256 <= M, written so it cannot overflow near the top of the range.
  if (mostRecent_ >= kReplayWindow && sequence <= mostRecent_ - kReplayWindow) return true;
  const std::uint64_t slot = received_[sequence % kReplayWindow];
  if (slot == kEmpty) return false;
  return slot >= sequence;
}

void ReplayProtection::Advance(std::uint64_t sequence) {
  if (sequence > mostRecent_) mostRecent_ = sequence;
  received_[sequence % kReplayWindow] = sequence;
}

}  // namespace netcode
