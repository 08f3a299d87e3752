/*
 * Checks the character colour table against known hex values and checks how the index lookup
 * treats values outside the table.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "match/Constants.h"

namespace {

using Game::Constants;

// Rounds each channel instead of truncating it, because a stored 51/255 multiplied by 255 can land
// just under 51 and would then read as 50.
std::uint32_t ToHex(const engine::Color& c) {
  auto byte = [](float v) { return static_cast<std::uint32_t>(std::lround(v * 255.0f)); };
  return byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

TEST(Constants, CharacterColorsMatchTheirHexValues) {
  const std::uint32_t hex[] = {0xFF3334, 0xFC6A03, 0xFFFF33, 0x0043FC, 0x6CFF01, 0xFE33FF,
                               0x33FFFE, 0x821FFF, 0x03AC00, 0x576EFF, 0xCEF2F4, 0x272C5E};
  ASSERT_EQ(Constants::CharacterColors.size(), std::size(hex));
  for (std::size_t i = 0; i < std::size(hex); ++i) {
    EXPECT_EQ(ToHex(Constants::CharacterColors[i]), hex[i]) << "index " << i;
    EXPECT_EQ(Constants::CharacterColors[i].a, 1.0f) << "index " << i;
  }
}

TEST(Constants, ColourIndexFromTheNetworkIsBounded) {
  // Comparing addresses proves which table entry is returned. The table has twelve entries, so 11
  // is the last valid index, and 12, 255 and -1 fall back to entry 0.
  EXPECT_EQ(&Constants::CharacterColor(11), &Constants::CharacterColors[11]);
  EXPECT_EQ(&Constants::CharacterColor(12), &Constants::CharacterColors[0]);
  EXPECT_EQ(&Constants::CharacterColor(255), &Constants::CharacterColors[0]);
  EXPECT_EQ(&Constants::CharacterColor(-1), &Constants::CharacterColors[0]);
}

}  // namespace
