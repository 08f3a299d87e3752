#pragma once
// Where the main loop reads time (seconds, monotonic) and how it waits for the next frame.
// Tests use ManualClock so frames step deterministically and waiting costs nothing.
#include <chrono>

namespace engine {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual double Now() const = 0;
  // Waits until Now() >= `seconds` (returns at once when already past).
  virtual void SleepUntil(double seconds) = 0;
};

class SteadyClock final : public Clock {
 public:
  double Now() const override;
  void SleepUntil(double seconds) override;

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
