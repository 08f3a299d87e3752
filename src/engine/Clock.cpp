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

}  // namespace engine
