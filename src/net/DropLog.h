#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace net {

// Counted, rate-limited log of input dropped by the router connection (malformed envelopes,
// payloads that fail verification, messages from sockets no longer in use). Each reason keeps
// its own count; a line is written for the 1st, 2nd, 4th, 8th ... drop of a reason, so a
// hostile peer flooding bad data costs O(log n) lines. Lines carry the reason and the count,
// never the dropped bytes. Main thread only.
class DropLog {
 public:
  using Sink = std::function<void(std::string_view line)>;

  // Counts one drop of `reason` (a fixed, short text) and maybe writes a line.
  static void Drop(std::string_view reason);
  // Writes one informational line (no secrets: callers pass fixed texts and addresses only).
  static void Info(std::string_view line);
  static std::uint64_t Count(std::string_view reason);
  // Replaces where lines go (stderr by default); an empty sink restores stderr. Tests use it
  // to read every line written.
  static void SetSink(Sink sink);
  static void ResetCounts();
};

}  // namespace net
