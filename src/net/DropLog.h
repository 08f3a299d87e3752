#pragma once

#include <cstdint>
#include <string_view>

namespace net {

// The router connection's drop log (malformed envelopes, answers that fail verification,
// messages from sockets no longer in use): one process-wide Utils::DropLog named "router",
// writing through engine::Log as warnings, at most one line per five seconds. Each reason keeps
// its own count. Main thread only.
class DropLog {
 public:
  // Counts one drop of `reason` (a fixed, short text that outlives the log) and maybe writes a
  // line.
  static void Drop(std::string_view reason);
  static std::uint64_t Count(std::string_view reason);
  static void ResetCounts();
};

}  // namespace net
