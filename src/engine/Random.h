#pragma once
// Seedable pseudo-random numbers (xoshiro256**), identical sequences on every platform for a
// given seed. Not for secrets.
#include <cstdint>

namespace engine {

class Random {
 public:
  explicit Random(std::uint64_t seed = 0x5eed5eedULL) { InitState(seed); }

  // The process's shared source (seeded from the system at start-up; reseed for tests).
  static Random& Shared();

  void InitState(std::uint64_t seed);
  std::uint64_t NextU64();
  // Uniform in [0, 1].
  float value();
  // Uniform integer in [minInclusive, maxExclusive); minInclusive when the range is empty.
  int Range(int minInclusive, int maxExclusive);
  // Uniform float in [minInclusive, maxInclusive].
  float Range(float minInclusive, float maxInclusive);

 private:
  std::uint64_t s_[4];
};

}  // namespace engine
