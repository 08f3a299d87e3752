// The settings a lobby host may change before the start, and the range of each: the server
// applies a request only when every value lies in its range, and the lobby panel steps within
// the same ranges. Shared by client and server; no engine, no I/O.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace skarvel::sim {

enum class HostSetting : std::uint8_t {
  Imposters,
  KillCooldown,  // seconds
  Speed,         // world units per second
  Meetings,      // emergency meetings per player
  Discussion,    // seconds before the vote opens
  Voting,        // seconds of the vote
  Tasks,         // tasks per player
};
inline constexpr std::size_t kHostSettingCount = 7;

struct HostSettingRange {
  std::string_view label;  // as the lobby panel shows it
  std::uint8_t min = 0;
  std::uint8_t max = 0;
  std::uint8_t step = 1;  // the panel's step
};

inline constexpr std::array<HostSettingRange, kHostSettingCount> kHostSettingRanges = {{
    {"Skarvels", 1, 3, 1},
    {"Kill cooldown", 10, 60, 5},
    {"Speed", 2, 10, 1},
    {"Meetings", 0, 9, 1},
    {"Discussion", 0, 120, 15},
    {"Voting", 15, 120, 15},
    {"Tasks", 1, 10, 1},
}};

// One value per setting, in the order of HostSetting.
using HostSettingValues = std::array<std::uint8_t, kHostSettingCount>;

constexpr const HostSettingRange& RangeOf(HostSetting s) {
  return kHostSettingRanges[static_cast<std::size_t>(s)];
}

// Imposters a room of `maxPlayers` may start with: fewer than its Agents, and within the range.
constexpr int MaxImposters(int maxPlayers) {
  return std::clamp((maxPlayers - 1) / 2, static_cast<int>(RangeOf(HostSetting::Imposters).min),
                    static_cast<int>(RangeOf(HostSetting::Imposters).max));
}

// The highest value `s` may take in a room of `maxPlayers`.
constexpr int MaxOf(HostSetting s, int maxPlayers) {
  return s == HostSetting::Imposters ? MaxImposters(maxPlayers) : RangeOf(s).max;
}

// The first setting whose value lies outside its range, or none (kHostSettingCount).
constexpr std::size_t FirstOutOfRange(const HostSettingValues& values, int maxPlayers) {
  for (std::size_t i = 0; i < kHostSettingCount; ++i) {
    const auto s = static_cast<HostSetting>(i);
    if (values[i] < RangeOf(s).min || values[i] > MaxOf(s, maxPlayers)) return i;
  }
  return kHostSettingCount;
}

// `values` with setting `s` moved `steps` of its step (negative: down), held within its range.
constexpr HostSettingValues Stepped(HostSettingValues values, HostSetting s, int steps,
                                    int maxPlayers) {
  const auto i = static_cast<std::size_t>(s);
  const int next = values[i] + steps * RangeOf(s).step;
  values[i] = static_cast<std::uint8_t>(
      std::clamp(next, static_cast<int>(RangeOf(s).min), std::max(MaxOf(s, maxPlayers), 0)));
  return values;
}

}  // namespace skarvel::sim
