#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>

namespace Utils {

// The one counted, rate-limited log of dropped input (malformed datagrams and envelopes,
// refused requests, full queues). Every drop is counted, in all and by reason; a line goes out
// at most once per `interval` seconds of the owner's clock and folds in the drops since the
// last line, so a peer flooding bad data costs a bounded number of lines. Lines carry the owner,
// the counts and the reason of the latest drop, never the dropped bytes.
//
// A line reads "<owner>: dropped <n> <unit> (<total> in all), last: <reason>".
//
// One thread uses a log at a time (LockedDropLog shares one between threads). Counting never
// allocates: reasons are kept by pointer in a fixed table (reasons must outlive the log, e.g.
// string literals), and a line is formatted only when it goes out.
class DropLog {
 public:
  using Sink = std::function<void(std::string_view line)>;
  // Distinct reasons counted one by one; further ones are counted in the total only.
  static constexpr std::size_t kMaxReasons = 32;

  // `owner` names the lines and `unit` what is dropped ("datagram(s)"); both must outlive the
  // log. `intervalSeconds`: the least time between two lines.
  explicit DropLog(const char* owner, double intervalSeconds = 1.0, const char* unit = "input(s)");

  // Counts one drop of `reason` at `now` (seconds, the owner's clock) and writes a line when one
  // is due. Returns whether it wrote.
  bool Drop(std::string_view reason, double now);
  // The rate limit alone, for owners that write their own line: counts one drop and returns
  // whether a line is due now; `folded` receives the drops since the last line, this one
  // included.
  bool Allow(double now, std::uint64_t* folded = nullptr);

  std::uint64_t Total() const { return total_; }
  // Drops of `reason` so far (compared by text).
  std::uint64_t Count(std::string_view reason) const;
  // Forgets all counts and the time of the last line.
  void Reset();

  // This log's own output; an empty sink silences it (counts continue).
  void SetSink(Sink sink);
  // Back to the process-wide sink.
  void UseProcessSink();
  // Output of every log without its own sink. Default: one line to stderr. An empty sink
  // silences them. Safe from any thread; the sink runs under a lock and must not log itself.
  static void SetProcessSink(Sink sink);

  // Seconds on the steady clock, for owners without a clock of their own.
  static double SteadySeconds();

 private:
  struct Reason {
    std::string_view text;
    std::uint64_t count = 0;
  };

  void Write(std::string_view reason, std::uint64_t folded) const;

  const char* owner_;
  const char* unit_;
  double interval_;
  double lastLine_ = -1.0e300;
  std::uint64_t total_ = 0;
  std::uint64_t sinceLastLine_ = 0;
  std::array<Reason, kMaxReasons> reasons_{};
  std::size_t reasonCount_ = 0;
  bool ownSink_ = false;
  Sink sink_;
};

// A DropLog shared between threads (an I/O worker and the thread that polls it).
class LockedDropLog {
 public:
  explicit LockedDropLog(const char* owner, double intervalSeconds = 1.0,
                         const char* unit = "input(s)")
      : log_(owner, intervalSeconds, unit) {}

  // Counts one drop now (steady clock).
  void Drop(std::string_view reason);
  std::uint64_t Total() const;
  std::uint64_t Count(std::string_view reason) const;

 private:
  mutable std::mutex mutex_;
  DropLog log_;
};

}  // namespace Utils
