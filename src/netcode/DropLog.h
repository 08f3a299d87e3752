// Counts datagrams a client or server drops, by reason, and logs them at most once a second
// (per log) so a flood of junk cannot flood the log. Never logs packet contents.
#pragma once

#include <cstdint>
#include <string_view>

#include "util/DropLog.h"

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

// The datagram drops of one client or server: Utils::DropLog counted by DropReason, at most
// one line a second.
class DropLog {
 public:
  using Sink = Utils::DropLog::Sink;

  // `owner` names the log lines ("netcode client", "netcode server"); it must outlive the log.
  explicit DropLog(const char* owner) : log_(owner, 1.0, "datagram(s)") {}

  // Counts one drop at `time` (seconds, the owner's clock) and may emit one summary line.
  void Drop(DropReason reason, double time) { log_.Drop(ToString(reason), time); }
  std::uint64_t Dropped(DropReason reason) const { return log_.Count(ToString(reason)); }
  std::uint64_t TotalDropped() const { return log_.Total(); }

  // Default: the process-wide drop-log sink (stderr). An empty sink silences the log (counts
  // continue).
  void SetSink(Sink sink) { log_.SetSink(std::move(sink)); }

 private:
  Utils::DropLog log_;
};

}  // namespace netcode
