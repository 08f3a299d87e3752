// Counts datagrams a client or server drops, by reason, and logs them at most once a second
// (per log) so a flood of junk cannot flood the log. Never logs packet contents.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

namespace netcode {

enum class DropReason : std::uint8_t {
  TooSmall,          // shorter than any packet of its kind
  UnknownType,       // type number 7..15
  TypeNotAllowed,    // a kind this side never accepts
  BadSequenceBytes,  // sequence byte count outside 1..8 or past the end
  Replayed,          // sequence seen before or older than the window
  BadTag,            // authentication failed (wrong key, corruption, forgery)
  BadBodySize,       // decrypted body of the wrong size for its kind
  BadRequest,        // connection request: size, version, protocol id, expiry or contents
  UnknownSender,     // no key for this address, or not the server we talk to
  Unexpected,        // valid, but not in the current state
  Rejected,          // refused by the server's rules (duplicate, token reuse, table full)
  QueueFull,         // simulated network capacity exceeded
  Count
};

std::string_view ToString(DropReason reason);

class DropLog {
 public:
  using Sink = std::function<void(std::string_view line)>;

  // `owner` names the log lines ("netcode client", "netcode server"); it must outlive the log.
  explicit DropLog(const char* owner);

  // Counts one drop at `time` (seconds, the owner's clock) and may emit one summary line.
  void Drop(DropReason reason, double time);
  std::uint64_t Dropped(DropReason reason) const {
    return counts_[static_cast<std::size_t>(reason)];
  }
  std::uint64_t TotalDropped() const { return total_; }

  // Default sink: stderr. An empty sink silences the log (counts continue).
  void SetSink(Sink sink) { sink_ = std::move(sink); }

 private:
  const char* owner_;
  std::array<std::uint64_t, static_cast<std::size_t>(DropReason::Count)> counts_{};
  std::uint64_t total_ = 0;
  std::uint64_t sinceLastLine_ = 0;
  double lastLineTime_ = -1e300;
  Sink sink_;
};

}  // namespace netcode
