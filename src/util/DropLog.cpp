/*
 * Counts dropped input and reports it in occasional summary lines. Drop tallies the reason, asks
 * Allow whether the interval has passed, and only then lets Write build the text and hand it to
 * the log's own sink or the process-wide one. The locked wrapper takes its mutex around each call,
 * so several threads can share one log.
 */
#include "util/DropLog.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace Utils {
namespace {

std::mutex& ProcessSinkMutex() {
  static std::mutex mutex;
  return mutex;
}

DropLog::Sink& ProcessSink() {
  static DropLog::Sink sink = [](std::string_view line) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  };
  return sink;
}

}  // namespace

DropLog::DropLog(const char* owner, double intervalSeconds, const char* unit)
    : owner_(owner), unit_(unit), interval_(intervalSeconds) {}

bool DropLog::Allow(double now, std::uint64_t* folded) {
  ++total_;
  ++sinceLastLine_;
  // The far-past start value of lastLine_ lets the first drop through. With an interval of 1,
  // drops at 0.0, 0.4 and 1.0 give a line, nothing, then a line with folded 2.
  if (now - lastLine_ < interval_) return false;
  lastLine_ = now;
  if (folded != nullptr) *folded = sinceLastLine_;
  sinceLastLine_ = 0;
  return true;
}

bool DropLog::Drop(std::string_view reason, double now) {
  std::size_t i = 0;
  while (i < reasonCount_ && reasons_[i].text != reason) ++i;
  // With the table full, i stays equal to reasonCount_, so a new reason gets neither a slot nor a
  // count.
  if (i == reasonCount_ && reasonCount_ < kMaxReasons) reasons_[reasonCount_++].text = reason;
  if (i < reasonCount_) ++reasons_[i].count;
  std::uint64_t folded = 0;
  if (!Allow(now, &folded)) return false;
  Write(reason, folded);
  return true;
}

std::uint64_t DropLog::Count(std::string_view reason) const {
  for (std::size_t i = 0; i < reasonCount_; ++i) {
    if (reasons_[i].text == reason) return reasons_[i].count;
  }
  return 0;
}

void DropLog::Reset() {
  lastLine_ = -1.0e300;
  total_ = 0;
  sinceLastLine_ = 0;
  reasons_ = {};
  reasonCount_ = 0;
}

void DropLog::SetSink(Sink sink) {
  ownSink_ = true;
  sink_ = std::move(sink);
}

void DropLog::UseProcessSink() {
  ownSink_ = false;
  sink_ = nullptr;
}

void DropLog::SetProcessSink(Sink sink) {
  const std::lock_guard lock(ProcessSinkMutex());
  ProcessSink() = std::move(sink);
}

double DropLog::SteadySeconds() {
  using Seconds = std::chrono::duration<double>;
  return std::chrono::duration_cast<Seconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void DropLog::Write(std::string_view reason, std::uint64_t folded) const {
  if (ownSink_ && !sink_) return;
  std::string line;
  line.reserve(96);
  line.append(owner_).append(": dropped ").append(std::to_string(folded)).append(" ");
  line.append(unit_).append(" (").append(std::to_string(total_)).append(" in all), last: ");
  line.append(reason);
  if (ownSink_) {
    sink_(line);
    return;
  }
  // Held while the sink runs, so SetProcessSink cannot replace it mid-call and lines from
  // different logs do not overlap.
  const std::lock_guard lock(ProcessSinkMutex());
  if (ProcessSink()) ProcessSink()(line);
}

void LockedDropLog::Drop(std::string_view reason) {
  const std::lock_guard lock(mutex_);
  // The clock is read under the lock, so times reach the log in order.
  log_.Drop(reason, DropLog::SteadySeconds());
}

std::uint64_t LockedDropLog::Total() const {
  const std::lock_guard lock(mutex_);
  return log_.Total();
}

std::uint64_t LockedDropLog::Count(std::string_view reason) const {
  const std::lock_guard lock(mutex_);
  return log_.Count(reason);
}

}  // namespace Utils
