// Counts inputs that the server refuses (malformed, out of bounds, not allowed now) and logs them
// at most once every kLogInterval seconds per counter, with the reason of the latest one. Never
// logs the refused bytes.
#pragma once

#include <cstdint>
#include <string_view>

#include "util/DropLog.h"

namespace server {

// The server's name for Utils::DropLog: one owner's refusals, at most one line per five seconds,
// written to the process-wide drop-log sink.
class DropCounter : public Utils::DropLog {
 public:
  using Sink = Utils::DropLog::Sink;
  static constexpr double kLogInterval = 5.0;

  // `owner` names the log lines; it must outlive the counter.
  explicit DropCounter(const char* owner) : Utils::DropLog(owner, kLogInterval) {}

  // Counts one refusal at `time` (seconds) and may emit one summary line. `reason` must be a
  // string literal.
  void Drop(const char* reason, double time) { Utils::DropLog::Drop(reason, time); }

  // The process-wide drop-log sink (default: stderr). An empty sink silences the log (counts
  // continue).
  static void SetSink(Sink sink) { Utils::DropLog::SetProcessSink(std::move(sink)); }
};

}  // namespace server
