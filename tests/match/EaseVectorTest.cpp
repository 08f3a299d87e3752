#include <gtest/gtest.h>

#include "engine/Math.h"
#include "util/Ease3.h"

namespace {

// The avatar's smoothed movement eases the engine's vectors through the table.
TEST(Ease3, EasesEngineVectorsComponentWise) {
  const auto quadInOut = Utils::Ease3<engine::Vector3>::Get(Utils::EaseType::QuadInOut);
  const engine::Vector3 mid = quadInOut({0, 10, -4}, {2, 20, 4}, 0.5f);
  EXPECT_EQ(mid, engine::Vector3(1, 15, 0));
  const auto linear = Utils::Ease3<engine::Vector3>::Types()[0];
  EXPECT_EQ(linear({0, 0, 0}, {4, 8, 12}, 2.0f), engine::Vector3(4, 8, 12)) << "clamped";
}

}  // namespace
