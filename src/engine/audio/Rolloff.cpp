/*
 * Stateless maths that turns distance and sideways offset into gain and pan, replacing non-finite
 * inputs before they reach the device.
 */
#include "engine/audio/Rolloff.h"

#include <algorithm>
#include <cmath>

namespace engine {

float Rolloff::Gain(RolloffMode mode, float distance, float minDistance, float maxDistance) {
  if (!std::isfinite(distance)) return 0;
  distance = std::max(distance, 0.0f);
  minDistance = std::isfinite(minDistance) ? std::max(minDistance, 0.01f) : 1.0f;
  // Raising max to at least min, with the two early returns below, keeps the linear divisor
  // positive. With min 1 and max 500, distance 4 gives 0.25 logarithmic or about 0.994 linear.
  maxDistance = std::isfinite(maxDistance) ? std::max(maxDistance, minDistance) : minDistance;
  if (distance <= minDistance) return 1;
  if (distance >= maxDistance) return 0;
  if (mode == RolloffMode::Linear)
    return 1 - (distance - minDistance) / (maxDistance - minDistance);
  return minDistance / distance;
}

float Rolloff::Blend(float spatialBlend, float gain3d) {
  const float b = std::isfinite(spatialBlend) ? std::clamp(spatialBlend, 0.0f, 1.0f) : 0.0f;
  return (1 - b) + b * gain3d;
}

float Rolloff::Pan(float spatialBlend, float dx, float maxDistance) {
  // The negated test also rejects NaN.
  if (!std::isfinite(dx) || !(maxDistance > 0)) return 0;
  const float b = std::isfinite(spatialBlend) ? std::clamp(spatialBlend, 0.0f, 1.0f) : 0.0f;
  return b * std::clamp(dx / maxDistance, -1.0f, 1.0f);
}

}  // namespace engine
