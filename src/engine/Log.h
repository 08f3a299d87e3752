#pragma once
// Process log for the runtime: one line per call to stderr (or a sink set by tests).
// Safe to call from any thread. Never pass secrets (connect tokens, keys) or stored preference
// values to it.
#include <cstdint>
#include <functional>
#include <string>

#include "util/DropLog.h"

namespace engine {

enum class LogLevel { Info, Warning, Error };

class Log {
 public:
  using Sink = std::function<void(LogLevel, const std::string&)>;

  static void Info(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
  static void Warning(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
  static void Error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

  // Replaces the output (nullptr restores stderr). Returns the previous sink. The sink is
  // called under the log's lock: it must not log itself.
  static Sink SetSink(Sink sink);
  static std::uint64_t count(LogLevel level);
};

// The rate limit of the one drop log, for engine-side owners that write their own line through
// Log: counts events of one kind and lets a line through at most once per `interval` seconds of
// the given clock, with the count of events since the last line.
class LogLimiter : public Utils::DropLog {
 public:
  explicit LogLimiter(double intervalSeconds = 1.0) : Utils::DropLog("", intervalSeconds) {}
  std::uint64_t total() const { return Total(); }
};

}  // namespace engine
