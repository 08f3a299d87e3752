/*
 * Switches the scaled clock between frame and physics-step values; the real-time clock reads 0
 * until one is set.
 */
#include "engine/Time.h"

namespace engine {

Time::State Time::s_{};

float Time::deltaTime() { return s_.inFixedStep ? kFixedDeltaTime : static_cast<float>(s_.delta); }

double Time::timeAsDouble() { return s_.inFixedStep ? s_.fixedTime : s_.time; }

double Time::realtimeSinceStartup() {
  return s_.realtime != nullptr ? s_.realtime(s_.realtimeContext) : 0.0;
}

}  // namespace engine
