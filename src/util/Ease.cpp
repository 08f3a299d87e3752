/*
 * Computes scalar easing curves. Each curve turns time into a fraction, about 0 at the start and 1
 * at the end, and passes it to one of two blenders: Clamped for curves that must stay in range,
 * Unclamped for those that overshoot or rebound. The in-out forms, apart from the sine one, double
 * the time and join two half-height pieces at time 0.5. No state is kept between calls. Get maps
 * an enumeration value to its function through a table.
 */
#include "util/Ease.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace Utils {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// Makes the back curves overshoot by about 10% of the range.
constexpr float kBackOvershoot = 1.70158f;
// The in-out form halves its pieces, so it needs a larger constant (about 2.595) to keep the same
// 10%.
constexpr float kBackInOutOvershoot = kBackOvershoot * 1.525f;
constexpr float kElasticPeriod = 0.3f;
// A quarter of the period. It puts the sine at -1 where the exponential is 1, so ElasticIn ends
// and ElasticOut starts exactly on the endpoint. The in-out pair keeps the same ratio (0.45 / 4 =
// 0.1125); change period and shift together.
constexpr float kElasticShift = 0.075f;
constexpr float kElasticInOutPeriod = 0.45f;
constexpr float kElasticInOutShift = 0.1125f;

// First group: the fraction is clamped, so the result stays between from and to.
float Clamped(float from, float to, float fraction) {
  // Clamping the fraction instead of the result also works for descending ranges: 10 to 4 at 0.5
  // gives 7.
  return from + (to - from) * std::clamp(fraction, 0.0f, 1.0f);
}

// Second group: the fraction is used as it is, overshoot included.
float Unclamped(float from, float to, float fraction) { return from + (to - from) * fraction; }

// Square root that gives 0 where rounding or a time outside [0, 1] makes the argument negative,
// so the circular curves return a value in range instead of NaN.
float SafeSqrt(float x) { return std::sqrt(std::max(x, 0.0f)); }

// Four parabolas that touch 1 where they meet. Since k is d squared, the first reaches 1 at t =
// 1/d; the later ones dip to 0.75, 0.9375 and 0.984375, and the last is back at 1 when t = 1.
// Altering k or d alone breaks the joins.
float BounceOutFraction(float t) {
  constexpr float k = 7.5625f;
  constexpr float d = 2.75f;
  if (t < 1.0f / d) return k * t * t;
  if (t < 2.0f / d) {
    t -= 1.5f / d;
    return k * t * t + 0.75f;
  }
  if (t < 2.5f / d) {
    t -= 2.25f / d;
    return k * t * t + 0.9375f;
  }
  t -= 2.625f / d;
  return k * t * t + 0.984375f;
}

}  // namespace

float Ease::Lerp(float from, float to, float time) { return Clamped(from, to, time); }

float Ease::SineIn(float from, float to, float time) {
  return Clamped(from, to, 1.0f - std::cos(time * kPi / 2.0f));
}

float Ease::SineOut(float from, float to, float time) {
  return Clamped(from, to, std::sin(time * kPi / 2.0f));
}

float Ease::SineInOut(float from, float to, float time) {
  return Clamped(from, to, (1.0f - std::cos(time * kPi)) / 2.0f);
}

float Ease::QuadIn(float from, float to, float time) { return Clamped(from, to, time * time); }

float Ease::QuadOut(float from, float to, float time) {
  return Clamped(from, to, -time * (time - 2.0f));
}

float Ease::QuadInOut(float from, float to, float time) {
  const float u = time * 2.0f;
  if (u < 1.0f) return Clamped(from, to, u * u / 2.0f);
  const float v = u - 1.0f;
  // Here v runs from 0 to 1. Time 0.75 gives v = 0.5 and -(0.5 * -1.5 - 1) / 2 = 0.875.
  return Clamped(from, to, -(v * (v - 2.0f) - 1.0f) / 2.0f);
}

float Ease::CubicIn(float from, float to, float time) {
  return Clamped(from, to, time * time * time);
}

float Ease::CubicOut(float from, float to, float time) {
  const float u = time - 1.0f;
  return Clamped(from, to, u * u * u + 1.0f);
}

float Ease::CubicInOut(float from, float to, float time) {
  const float u = time * 2.0f;
  if (u < 1.0f) return Clamped(from, to, u * u * u / 2.0f);
  // Subtracting 2 makes v run from -1 to 0, measured back from the end: time 0.75 gives v = -0.5
  // and (-0.125 + 2) / 2 = 0.9375.
  const float v = u - 2.0f;
  return Clamped(from, to, (v * v * v + 2.0f) / 2.0f);
}

float Ease::QuartIn(float from, float to, float time) {
  return Clamped(from, to, time * time * time * time);
}

float Ease::QuartOut(float from, float to, float time) {
  const float u = time - 1.0f;
  // An even power loses the sign of u, so it is subtracted from 1, where the cubic and quintic
  // forms add theirs.
  return Clamped(from, to, -(u * u * u * u - 1.0f));
}

float Ease::QuartInOut(float from, float to, float time) {
  const float u = time * 2.0f;
  if (u < 1.0f) return Clamped(from, to, u * u * u * u / 2.0f);
  const float v = u - 2.0f;
  return Clamped(from, to, -(v * v * v * v - 2.0f) / 2.0f);
}

float Ease::QuintIn(float from, float to, float time) {
  return Clamped(from, to, time * time * time * time * time);
}

float Ease::QuintOut(float from, float to, float time) {
  const float u = time - 1.0f;
  return Clamped(from, to, u * u * u * u * u + 1.0f);
}

float Ease::QuintInOut(float from, float to, float time) {
  const float u = time * 2.0f;
  if (u < 1.0f) return Clamped(from, to, u * u * u * u * u / 2.0f);
  const float v = u - 2.0f;
  return Clamped(from, to, (v * v * v * v * v + 2.0f) / 2.0f);
}

float Ease::ExpoIn(float from, float to, float time) {
  return Clamped(from, to, std::exp2(10.0f * (time - 1.0f)));
}

float Ease::ExpoOut(float from, float to, float time) {
  return Clamped(from, to, 1.0f - std::exp2(-10.0f * time));
}

float Ease::ExpoInOut(float from, float to, float time) {
  const float u = time * 2.0f;
  // Both halves give 0.5 at the middle. The ends miss by 2^-11, half the error of the one-sided
  // curves, because each half is scaled by 1/2.
  if (u < 1.0f) return Clamped(from, to, std::exp2(10.0f * (u - 1.0f)) / 2.0f);
  return Clamped(from, to, (2.0f - std::exp2(-10.0f * (u - 1.0f))) / 2.0f);
}

float Ease::CircIn(float from, float to, float time) {
  // A quarter circle: time 0.6 gives 1 - sqrt(1 - 0.36) = 0.2.
  return Clamped(from, to, -(SafeSqrt(1.0f - time * time) - 1.0f));
}

float Ease::CircOut(float from, float to, float time) {
  const float u = time - 1.0f;
  return Clamped(from, to, SafeSqrt(1.0f - u * u));
}

float Ease::CircInOut(float from, float to, float time) {
  const float u = time * 2.0f;
  if (u < 1.0f) return Clamped(from, to, -(SafeSqrt(1.0f - u * u) - 1.0f) / 2.0f);
  const float v = u - 2.0f;
  return Clamped(from, to, (SafeSqrt(1.0f - v * v) + 1.0f) / 2.0f);
}

float Ease::BackIn(float from, float to, float time) {
  // Negative until time passes s / (s + 1), about 0.63, so the value first moves away from the
  // target.
  return Unclamped(from, to, time * time * ((kBackOvershoot + 1.0f) * time - kBackOvershoot));
}

float Ease::BackOut(float from, float to, float time) {
  const float u = time - 1.0f;
  return Unclamped(from, to, u * u * ((kBackOvershoot + 1.0f) * u + kBackOvershoot) + 1.0f);
}

float Ease::BackInOut(float from, float to, float time) {
  constexpr float s = kBackInOutOvershoot;
  const float u = time * 2.0f;
  if (u < 1.0f) return Unclamped(from, to, u * u * ((s + 1.0f) * u - s) / 2.0f);
  const float v = u - 2.0f;
  return Unclamped(from, to, (v * v * ((s + 1.0f) * v + s) + 2.0f) / 2.0f);
}

float Ease::ElasticIn(float from, float to, float time) {
  const float u = time - 1.0f;
  return Unclamped(
      from, to,
      -std::exp2(10.0f * u) * std::sin((u - kElasticShift) * (2.0f * kPi) / kElasticPeriod));
}

float Ease::ElasticOut(float from, float to, float time) {
  return Unclamped(
      from, to,
      std::exp2(-10.0f * time) * std::sin((time - kElasticShift) * (2.0f * kPi) / kElasticPeriod) +
          1.0f);
}

float Ease::ElasticInOut(float from, float to, float time) {
  const float u = time * 2.0f;
  const float v = u - 1.0f;
  // The wave is shared by both halves. At the middle it is -1, which makes each half 0.5 there.
  const float wave = std::sin((v - kElasticInOutShift) * (2.0f * kPi) / kElasticInOutPeriod);
  if (u < 1.0f) return Unclamped(from, to, -std::exp2(10.0f * v) * wave / 2.0f);
  return Unclamped(from, to, std::exp2(-10.0f * v) * wave / 2.0f + 1.0f);
}

float Ease::BounceIn(float from, float to, float time) {
  // BounceOut run backwards and flipped, so the small rebounds come first.
  return Unclamped(from, to, 1.0f - BounceOutFraction(1.0f - time));
}

float Ease::BounceOut(float from, float to, float time) {
  return Unclamped(from, to, BounceOutFraction(time));
}

float Ease::BounceInOut(float from, float to, float time) {
  if (time < 0.5f)
    return Unclamped(from, to, (1.0f - BounceOutFraction(1.0f - 2.0f * time)) / 2.0f);
  return Unclamped(from, to, BounceOutFraction(2.0f * time - 1.0f) / 2.0f + 0.5f);
}

float Ease::Spring(float from, float to, float time) {
  // Clamped before use because pow with a negative base and the exponent 2.2 would give NaN once
  // time passed 1.
  const float t = std::clamp(time, 0.0f, 1.0f);
  // A sine of rising frequency fades out as (1 - t)^2.2 on top of linear progress, and the last
  // factor shrinks from 2.2 to 1. At t = 0 the first factor is 0; at t = 1 the sine term vanishes,
  // leaving 1.
  const float fraction =
      (std::sin(t * kPi * (0.2f + 2.5f * t * t * t)) * std::pow(1.0f - t, 2.2f) + t) *
      (1.0f + 1.2f * (1.0f - t));
  return Unclamped(from, to, fraction);
}

Ease::Function Ease::Get(EaseType type) {
  // Entries must stay in the numeric order of EaseType, as the value is the index. Raising
  // kEaseTypeCount without adding a curve here would leave a null pointer at the end.
  static constexpr std::array<Function, kEaseTypeCount> kCurves = {
      &Lerp,      &SineIn,     &SineOut,     &SineInOut, &QuadIn,    &QuadOut,    &QuadInOut,
      &CubicIn,   &CubicOut,   &CubicInOut,  &QuartIn,   &QuartOut,  &QuartInOut, &QuintIn,
      &QuintOut,  &QuintInOut, &ExpoIn,      &ExpoOut,   &ExpoInOut, &CircIn,     &CircOut,
      &CircInOut, &BackIn,     &BackOut,     &BackInOut, &ElasticIn, &ElasticOut, &ElasticInOut,
      &BounceIn,  &BounceOut,  &BounceInOut, &Spring,
  };
  const auto index = static_cast<std::size_t>(type);
  return index < kCurves.size() ? kCurves[index] : &Lerp;
}

}  // namespace Utils
