#pragma once

#include <array>
#include <cstddef>

#include "util/Ease.h"
#include "util/EaseType.h"

namespace Utils {

// Easing of three-component vectors, looked up by `EaseType`.
//
// `V` is any copyable type with float members `x`, `y` and `z` (the engine's `Vector3`). The
// table is built at compile time: `Linear` is the clamped linear interpolation of the two
// vectors, every other type applies the `Ease` curve of the same name to x, y and z separately.
template <class V>
class Ease3 {
 public:
  using Function = V (*)(const V& from, const V& to, float time);

  // Read-only table indexed by the `EaseType` value, all 32 types filled.
  static const std::array<Function, kEaseTypeCount>& Types() { return kTypes; }

  // The entry of `type`; a value outside the enumeration gives the `Linear` entry.
  static Function Get(EaseType type) {
    const auto index = static_cast<std::size_t>(type);
    return index < kTypes.size() ? kTypes[index] : kTypes[0];
  }

 private:
  template <Ease::Function F>
  static V Apply(const V& from, const V& to, float time) {
    V result = from;
    result.x = F(from.x, to.x, time);
    result.y = F(from.y, to.y, time);
    result.z = F(from.z, to.z, time);
    return result;
  }

  static constexpr std::array<Function, kEaseTypeCount> kTypes = {
      &Apply<&Ease::Lerp>,         &Apply<&Ease::SineIn>,    &Apply<&Ease::SineOut>,
      &Apply<&Ease::SineInOut>,    &Apply<&Ease::QuadIn>,    &Apply<&Ease::QuadOut>,
      &Apply<&Ease::QuadInOut>,    &Apply<&Ease::CubicIn>,   &Apply<&Ease::CubicOut>,
      &Apply<&Ease::CubicInOut>,   &Apply<&Ease::QuartIn>,   &Apply<&Ease::QuartOut>,
      &Apply<&Ease::QuartInOut>,   &Apply<&Ease::QuintIn>,   &Apply<&Ease::QuintOut>,
      &Apply<&Ease::QuintInOut>,   &Apply<&Ease::ExpoIn>,    &Apply<&Ease::ExpoOut>,
      &Apply<&Ease::ExpoInOut>,    &Apply<&Ease::CircIn>,    &Apply<&Ease::CircOut>,
      &Apply<&Ease::CircInOut>,    &Apply<&Ease::BackIn>,    &Apply<&Ease::BackOut>,
      &Apply<&Ease::BackInOut>,    &Apply<&Ease::ElasticIn>, &Apply<&Ease::ElasticOut>,
      &Apply<&Ease::ElasticInOut>, &Apply<&Ease::BounceIn>,  &Apply<&Ease::BounceOut>,
      &Apply<&Ease::BounceInOut>,  &Apply<&Ease::Spring>,
  };
};

}  // namespace Utils
