/*
 * Checks that a non-empty SKARVEL_ASSETS is returned as the asset folder, and that without it a
 * folder holding the station and config files is found.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "sim/AssetsDir.h"

namespace skarvel::sim {
namespace {

TEST(AssetsDir, EnvironmentOverridesAndTheBuildTreeIsFound) {
  ASSERT_EQ(unsetenv("SKARVEL_ASSETS"), 0);
  // Kept for the empty-variable case below, which must give the same folder.
  const std::filesystem::path found = AssetsDir();
  EXPECT_TRUE(std::filesystem::exists(found / "station.json")) << found;
  EXPECT_TRUE(std::filesystem::exists(found / "Configs" / "SabotagesConfig.bin")) << found;
  ASSERT_EQ(setenv("SKARVEL_ASSETS", "/opt/skarvel/data", 1), 0);
  EXPECT_EQ(AssetsDir(), std::filesystem::path("/opt/skarvel/data"));
  ASSERT_EQ(setenv("SKARVEL_ASSETS", "", 1), 0);  // empty counts as unset
  EXPECT_EQ(AssetsDir(), found);
  unsetenv("SKARVEL_ASSETS");
}

}  // namespace
}  // namespace skarvel::sim
