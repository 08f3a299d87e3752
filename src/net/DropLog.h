#pragma once

#include <cstdint>
#include <string_view>

namespace net {

// Counted, rate-limited log of input dropped by the router connection (malformed envelopes,
// answers that fail verification, messages from sockets no longer in use). Each reason keeps
// its own count; a line goes to the process log for the 1st, 2nd, 4th, 8th ... drop of a
// reason, so a peer flooding bad data costs O(log n) lines. Lines carry the reason and the
// count, never the dropped bytes. Main thread only.
class DropLog {
 public:
  // Counts one drop of `reason` (a fixed, short text) and maybe writes a line.
  static void Drop(std::string_view reason);
  static std::uint64_t Count(std::string_view reason);
  static void ResetCounts();
};

}  // namespace net
