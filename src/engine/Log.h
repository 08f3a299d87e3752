#pragma once
// Process log for the runtime: one line per call to stderr (or a sink set by tests).
// Safe to call from any thread. Never pass secrets (connect tokens, keys) or stored preference
// values to it.
#include <cstdint>
#include <functional>
#include <string>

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

// Counts events of one kind (e.g. malformed input) and lets a log line through at most once per
// `interval` seconds of the given clock, with the count of events since the last line.
class LogLimiter {
 public:
  explicit LogLimiter(double intervalSeconds = 1.0) : interval_(intervalSeconds) {}
  // Counts one event; true when a line should be written now. `suppressed` receives the number
  // of events folded into this line (including this one).
  bool Allow(double nowSeconds, std::uint64_t* suppressed = nullptr);
  std::uint64_t total() const { return total_; }

 private:
  double interval_;
  double last_ = -1.0e300;
  std::uint64_t total_ = 0;
  std::uint64_t sinceLast_ = 0;
};

}  // namespace engine
