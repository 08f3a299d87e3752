/*
 * Counts drops and reports them through one process-wide sink, stderr by default, at most once per
 * interval for each counter, so a flood of drops does not flood the log.
 */
#include "server/DropCounter.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace server {
namespace {

std::mutex& SinkMutex() {
  static std::mutex mutex;
  return mutex;
}

DropCounter::Sink& GlobalSink() {
  static DropCounter::Sink sink = [](std::string_view line) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  };
  return sink;
}

}  // namespace

void DropCounter::SetSink(Sink sink) {
  const std::lock_guard lock(SinkMutex());
  GlobalSink() = std::move(sink);
}

void DropCounter::Drop(const char* reason, double time) {
  ++total_;
  ++sinceLastLine_;
  // Drops inside the interval are only counted and show up in the next line, which names just the
  // latest reason.
  if (time - lastLineTime_ < kLogInterval) {
    return;
  }
  lastLineTime_ = time;
  std::string line = std::string(owner_) + ": dropped " + std::to_string(sinceLastLine_) +
                     " (total " + std::to_string(total_) + "), latest: " + reason;
  sinceLastLine_ = 0;
  const std::lock_guard lock(SinkMutex());
  if (GlobalSink()) {
    GlobalSink()(line);
  }
}

}  // namespace server
