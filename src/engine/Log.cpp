/*
 * Formats printf-style messages and passes them to the installed sink, or to stderr when there is
 * none. Info, Warning and Error all funnel into Write; one mutex guards the sink and the per-level
 * counts.
 */
#include "engine/Log.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace engine {
namespace {

std::mutex& LogMutex() {
  static std::mutex m;
  return m;
}

Log::Sink& CurrentSink() {
  static Log::Sink sink;
  return sink;
}

std::array<std::uint64_t, 3>& Counts() {
  static std::array<std::uint64_t, 3> counts{};
  return counts;
}

// Formatting uses a local buffer before the lock is taken. At most 1023 characters survive; the
// rest of a longer message is cut. The level doubles as the index into the counts and kTags (Error
// is 2), so both arrays must follow the enum's order.
__attribute__((format(printf, 2, 0))) void Write(LogLevel level, const char* fmt, va_list args) {
  std::array<char, 1024> buf{};
  std::vsnprintf(buf.data(), buf.size(), fmt, args);
  const std::lock_guard lock(LogMutex());
  ++Counts()[static_cast<std::size_t>(level)];
  if (CurrentSink()) {
    CurrentSink()(level, std::string(buf.data()));
    return;
  }
  static constexpr std::array<const char*, 3> kTags{"info", "warning", "error"};
  std::fprintf(stderr, "skarvel %s: %s\n", kTags[static_cast<std::size_t>(level)], buf.data());
}

}  // namespace

void Log::Info(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  Write(LogLevel::Info, fmt, args);
  va_end(args);
}

void Log::Warning(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  Write(LogLevel::Warning, fmt, args);
  va_end(args);
}

void Log::Error(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  Write(LogLevel::Error, fmt, args);
  va_end(args);
}

Log::Sink Log::SetSink(Sink sink) {
  // Waits for a sink call in progress, so the old sink is no longer running once this returns.
  const std::lock_guard lock(LogMutex());
  Sink old = std::move(CurrentSink());
  CurrentSink() = std::move(sink);
  return old;
}

std::uint64_t Log::count(LogLevel level) {
  const std::lock_guard lock(LogMutex());
  return Counts()[static_cast<std::size_t>(level)];
}

}  // namespace engine
