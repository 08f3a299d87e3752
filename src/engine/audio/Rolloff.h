#pragma once
// How a 3D sound fades with distance from the listener.
namespace engine {

enum class RolloffMode { Logarithmic, Linear };

struct Rolloff {
  // Gain in [0, 1] at `distance` (world units). Logarithmic: full up to minDistance, then
  // minDistance / distance, and silent beyond maxDistance. Linear: falls evenly from 1 at
  // minDistance to 0 at maxDistance. Bad or inverted ranges are repaired, never divide by 0.
  static float Gain(RolloffMode mode, float distance, float minDistance, float maxDistance);

  // Mixes the flat (2D) gain 1 with the distance gain by spatialBlend in [0, 1] (0: 2D, 1: 3D).
  static float Blend(float spatialBlend, float gain3d);

  // Stereo position in [-1, 1] from the sideways offset to the listener, faded out by blend.
  static float Pan(float spatialBlend, float dx, float maxDistance);
};

}  // namespace engine
