/*
 * Counts seconds from the clock's own construction, the origin that reading, sleeping and
 * converting to a time point all share.
 */
#include "engine/Clock.h"

#include <thread>

namespace engine {

double SteadyClock::Now() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin_).count();
}

void SteadyClock::SleepUntil(double seconds) {
  const double wait = seconds - Now();
  if (wait > 0.0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
}

std::optional<std::chrono::steady_clock::time_point> SteadyClock::SteadyTime(double seconds) const {
  // With `seconds` 2.5 this is the moment 2.5 seconds after construction, cut to the clock's tick.
  return origin_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                       std::chrono::duration<double>(seconds));
}

}  // namespace engine
