// Counts inputs that the server refuses (malformed, out of bounds, not allowed now) and logs them
// at most once every kLogInterval seconds per counter, with the reason of the latest one. Never
// logs the refused bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace server {

class DropCounter {
 public:
  using Sink = std::function<void(std::string_view line)>;
  static constexpr double kLogInterval = 5.0;

  // `owner` names the log lines; it must outlive the counter.
  explicit DropCounter(const char* owner) : owner_(owner) {}

  // Counts one refusal at `time` (seconds) and may emit one summary line. `reason` must be a
  // string literal.
  void Drop(const char* reason, double time);
  std::uint64_t Total() const { return total_; }

  // Default sink: stderr. An empty sink silences the log (counts continue).
  static void SetSink(Sink sink);

 private:
  const char* owner_;
  std::uint64_t total_ = 0;
  std::uint64_t sinceLastLine_ = 0;
  double lastLineTime_ = -1e300;
};

}  // namespace server
