#pragma once

#include "util/EaseType.h"

namespace Utils {

// Scalar easing curves (Robert Penner's equations over t in [0, 1], plus a spring).
//
// Every curve maps (from, to, time) to a value that is `from` at time 0 and `to` at time 1
// (the exponential curves land within 2^-10 of either end, as their equations give).
// Sine, Quad, Cubic, Quart, Quint, Expo and Circ clamp their fraction to [0, 1], so they never
// leave the range from..to, whatever the time; Back, Elastic and Bounce do not clamp and overshoot
// or rebound as designed; Spring clamps its time to [0, 1] first and overshoots inside it.
// Each call is a handful of float operations and allocates nothing.
class Ease {
 public:
  using Function = float (*)(float from, float to, float time);

  // Clamped linear interpolation: the curve that `EaseType::Linear` names.
  static float Lerp(float from, float to, float time);

  static float SineIn(float from, float to, float time);
  static float SineOut(float from, float to, float time);
  static float SineInOut(float from, float to, float time);
  static float QuadIn(float from, float to, float time);
  static float QuadOut(float from, float to, float time);
  static float QuadInOut(float from, float to, float time);
  static float CubicIn(float from, float to, float time);
  static float CubicOut(float from, float to, float time);
  static float CubicInOut(float from, float to, float time);
  static float QuartIn(float from, float to, float time);
  static float QuartOut(float from, float to, float time);
  static float QuartInOut(float from, float to, float time);
  static float QuintIn(float from, float to, float time);
  static float QuintOut(float from, float to, float time);
  static float QuintInOut(float from, float to, float time);
  static float ExpoIn(float from, float to, float time);
  static float ExpoOut(float from, float to, float time);
  static float ExpoInOut(float from, float to, float time);
  static float CircIn(float from, float to, float time);
  static float CircOut(float from, float to, float time);
  static float CircInOut(float from, float to, float time);
  static float BackIn(float from, float to, float time);
  static float BackOut(float from, float to, float time);
  static float BackInOut(float from, float to, float time);
  static float ElasticIn(float from, float to, float time);
  static float ElasticOut(float from, float to, float time);
  static float ElasticInOut(float from, float to, float time);
  static float BounceIn(float from, float to, float time);
  static float BounceOut(float from, float to, float time);
  static float BounceInOut(float from, float to, float time);
  static float Spring(float from, float to, float time);

  // The curve of a type (`Lerp` for `Linear`); a value outside the enumeration gives `Lerp`.
  static Function Get(EaseType type);
};

}  // namespace Utils
