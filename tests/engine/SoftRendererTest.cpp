/*
 * Draws into small frames in memory and reads single pixels back with At, covering triangles,
 * clipped rectangles, tinted textures and a light mask. The draws build on one another within a
 * test: a pixel shows the clear colour until something covers it, and a clip stays in force for
 * the calls after it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/gfx/SoftRenderer.h"

namespace engine {
namespace {

constexpr Rgba8 kBlack{0, 0, 0, 255};
constexpr Rgba8 kRed{255, 0, 0, 255};

TEST(SoftRendererTest, TrianglesCoverPixelCentresOnceAndBlend) {
  SoftRenderer r(8, 8);
  r.Clear(kBlack);
  // Two triangles of the square (2,2)-(6,6) share an edge: every pixel inside exactly once.
  const Rgba8 half{255, 0, 0, 128};
  const Vertex v[] = {{{2, 2}, half, {}}, {{6, 2}, half, {}}, {{6, 6}, half, {}},
                      {{2, 2}, half, {}}, {{6, 6}, half, {}}, {{2, 6}, half, {}}};
  r.FillTriangles(v, 0);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool inside = x >= 2 && x < 6 && y >= 2 && y < 6;
      SCOPED_TRACE(::testing::Message() << x << "," << y);
      // One layer of half-transparent red over black gives 255 * 128 / 255 = 128. A pixel drawn
      // twice would come to about 192.
      EXPECT_NEAR(r.At(x, y).r, inside ? 128 : 0, 1) << "the shared edge is not drawn twice";
    }
  }
  r.SetClip({0, 0, 3, 8});
  r.FillRect({0, 0, 8, 8}, kRed);
  // The clip ends before x = 3, so column 2 is the last one painted.
  EXPECT_EQ(r.At(2, 7), kRed);
  EXPECT_EQ(r.At(3, 7), kBlack) << "clipped";
}

TEST(SoftRendererTest, TexturesAreTintedAndTheLightMaskDarkensOnlyOutside) {
  SoftRenderer r(40, 40);
  r.Clear({255, 255, 255, 255});
  const std::vector<std::uint8_t> px = {255, 255, 255, 255, 0, 0, 0, 0};  // opaque, clear
  const TextureId t = r.CreateTexture(2, 1, px);
  // Two texels stretched over four pixels: x 0 and 1 show the opaque one, x 2 and 3 the clear one.
  r.DrawTexture(t, {0, 0, 4, 2}, {0, 255, 0, 255});
  EXPECT_EQ(r.At(0, 0), (Rgba8{0, 255, 0, 255}));
  EXPECT_EQ(r.At(3, 0), (Rgba8{255, 255, 255, 255})) << "a clear texel leaves the frame";
  r.DestroyTexture(t);
  r.DrawTexture(t, {0, 0, 40, 40}, kRed);  // a destroyed texture draws nothing
  EXPECT_EQ(r.At(10, 10), (Rgba8{255, 255, 255, 255}));

  // A square of sight around (20, 20); no falloff inside.
  const std::vector<PointF> sight = {{10, 10}, {30, 10}, {30, 30}, {10, 30}};
  const std::vector<Rgba8> clear = {{0, 0, 0, 0}};
  ASSERT_TRUE(r.DrawLightMask({20, 20}, sight, kBlack, 10, clear));
  // The cover inside has zero alpha, so points within the square keep their white.
  EXPECT_EQ(r.At(20, 20), (Rgba8{255, 255, 255, 255}));
  EXPECT_EQ(r.At(12, 28), (Rgba8{255, 255, 255, 255}));
  EXPECT_EQ(r.At(5, 20), kBlack);
  EXPECT_EQ(r.At(35, 35), kBlack);
}

}  // namespace
}  // namespace engine
