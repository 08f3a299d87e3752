#pragma once
// Where the main loop reads time (seconds, monotonic) and how it waits for the next frame.
// Tests use ManualClock so frames step deterministically and waiting costs nothing.
#include <chrono>
#include <optional>

namespace engine {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual double Now() const = 0;
  // Waits until Now() >= `seconds` (returns at once when already past).
  virtual void SleepUntil(double seconds) = 0;
  // The steady-clock moment of `seconds`, for a wait that other threads may end early; nullopt
  // for a clock that is not the wall clock (such a wait is then SleepUntil, never ended early).
  virtual std::optional<std::chrono::steady_clock::time_point> SteadyTime(double) const {
    return std::nullopt;
  }
};

class SteadyClock final : public Clock {
 public:
  double Now() const override;
  void SleepUntil(double seconds) override;
  std::optional<std::chrono::steady_clock::time_point> SteadyTime(double seconds) const override;

 private:
  std::chrono::steady_clock::time_point origin_ = std::chrono::steady_clock::now();
};

class ManualClock final : public Clock {
 public:
  double Now() const override { return now_; }
  // Jumps to the wake-up time: a paced loop on a manual clock advances it frame by frame.
  void SleepUntil(double seconds) override {
    if (seconds > now_) now_ = seconds;
  }
  void Advance(double seconds) { now_ += seconds; }
  void Set(double seconds) { now_ = seconds; }

 private:
  double now_ = 0.0;
};

}  // namespace engine
