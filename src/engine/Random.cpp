/*
 * Draws pseudo-random numbers from four words of state that each NextU64 call advances. The other
 * draws go through it, so the number and order of calls decide what later calls return.
 */
#include "engine/Random.h"

#include <random>

namespace engine {
namespace {

std::uint64_t SplitMix(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

Random& Random::Shared() {
  static Random shared([] {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
  }());
  return shared;
}

void Random::InitState(std::uint64_t seed) {
  // SplitMix advances `seed` on each call, so the four words differ; an all-zero state, which the
  // generator could never leave, cannot arise.
  for (auto& word : s_) word = SplitMix(seed);
}

std::uint64_t Random::NextU64() {
  const std::uint64_t result = Rotl(s_[1] * 5, 7) * 9;
  const std::uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = Rotl(s_[3], 45);
  return result;
}

float Random::value() {
  // 24 random bits over 2^24 - 1 so both ends are reachable.
  return static_cast<float>(NextU64() >> 40) / static_cast<float>((1U << 24) - 1U);
}

int Random::Range(int minInclusive, int maxExclusive) {
  // Draws nothing, so an empty range leaves the sequence where it was.
  if (maxExclusive <= minInclusive) return minInclusive;
  // Widened because the difference can exceed int. Range(-2, 3) has span 5, and a remainder of 4
  // gives 2.
  const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) -
                                               static_cast<std::int64_t>(minInclusive));
  // Rejection keeps every value equally likely.
  const std::uint64_t limit = UINT64_MAX - UINT64_MAX % span;
  std::uint64_t r = NextU64();
  while (r >= limit) r = NextU64();
  return static_cast<int>(static_cast<std::int64_t>(minInclusive) +
                          static_cast<std::int64_t>(r % span));
}

float Random::Range(float minInclusive, float maxInclusive) {
  return minInclusive + (maxInclusive - minInclusive) * value();
}

}  // namespace engine
