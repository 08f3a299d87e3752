// Drawing into the off-screen target: draw order by sorting layer and order, material effects,
// and the screenshot of a chosen frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/Clock.h"
#include "engine/GameObject.h"
#include "engine/MainLoop.h"
#include "engine/gfx/Presentation.h"
#include "engine/gfx/Resources.h"
#include "engine/gfx/SoftRenderer.h"
#include "engine/gfx/SortingLayers.h"
#include "engine/gfx/SpriteRenderer.h"
#include "engine/light/Light2D.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

namespace enginetest {
namespace {

using engine::Color;
using engine::Rgba8;

// Draws into a 160 x 90 target whose middle is (80, 45). Most tests render directly; only the
// screenshot test attaches the presentation to the loop.
class OffscreenDrawingTest : public ::testing::Test {
 protected:
  static engine::Presentation::Options Small() {
    engine::Presentation::Options o;
    o.mode = engine::Presentation::Mode::Offscreen;
    o.width = 160;
    o.height = 90;
    return o;
  }
  // Leaves the position alone, so squares made here overlap at the origin and only the sorting
  // decides which one shows.
  engine::SpriteRenderer* Square(const char* name, Color c, int order) {
    auto* go = engine::GameObject::Create(name);
    auto* r = go->AddComponent<engine::SpriteRenderer>();
    r->color = c;
    r->sortingOrder = order;
    return r;
  }
  // Renders anew on every call, so a changed order or material shows at once. The cast relies on
  // the off-screen mode using the software renderer.
  Rgba8 Centre() {
    present.RenderFrame();
    return static_cast<engine::SoftRenderer&>(present.renderer()).At(80, 45);
  }

  engine::Presentation present{Small()};  // outlives the loop
  engine::ManualClock clock;
  engine::MainLoop loop{clock};
};

TEST_F(OffscreenDrawingTest, LayerThenOrderDecidesWhatIsOnTopAndMaterialsApply) {
  present.camera().SetZoom(20);
  auto* red = Square("Red", {1, 0, 0, 1}, 5);
  auto* blue = Square("Blue", {0, 0, 1, 1}, 1);
  EXPECT_EQ(Centre(), (Rgba8{255, 0, 0, 255})) << "higher order on top";
  blue->sortingOrder = 9;
  EXPECT_EQ(Centre(), (Rgba8{0, 0, 255, 255}));
  // Red has order 5 against blue's 9, so it can win only through its layer.
  red->sortingLayerID = engine::SortingLayers::Add("Front");
  EXPECT_EQ(Centre(), (Rgba8{255, 0, 0, 255})) << "a later sorting layer beats any order";

  // A station's outline: a ring of the outline colour just outside the shape (the square is
  // 20 px wide at this zoom, so x = 91 is 1 px beyond its right edge).
  auto& soft = static_cast<engine::SoftRenderer&>(present.renderer());
  // The test keeps its own pointer to the material, so later edits to it show on the square
  // without assigning it again.
  auto mark = std::make_shared<engine::Material>();
  mark->SetColor("_OutlineColor", {1, 0.92f, 0.02f, 1});
  mark->SetFloat("_Thickness", 3);
  mark->SetFloat("_Tilt", 1);
  red->material = mark;
  present.RenderFrame();
  EXPECT_GT(soft.At(91, 45).g, 200) << "yellow outline";
  mark->SetFloat("_Thickness", 0);  // "no outline"
  present.RenderFrame();
  EXPECT_LT(soft.At(91, 45).g, 50) << "the background shows again";

  auto grey = std::make_shared<engine::Material>();
  grey->SetFloat("_EffectAmount", 1);
  red->material = grey;
  // Equal channels alone would also fit black, so the red channel is checked to be above zero too.
  const Rgba8 g = Centre();
  EXPECT_EQ(g.r, g.g);
  EXPECT_EQ(g.g, g.b);
  EXPECT_GT(g.r, 0);
  // A grey material greys the outline too (a marked station in the identity blackout).
  grey->SetColor("_OutlineColor", {1, 0.92f, 0.02f, 1});
  grey->SetFloat("_Thickness", 3);
  present.RenderFrame();
  const Rgba8 ring = soft.At(91, 45);
  // The bare background was below 50 in green here, so a value above 100 shows that the ring is
  // really drawn and not merely colourless.
  EXPECT_GT(ring.r, 100);
  EXPECT_EQ(ring.r, ring.g);
  EXPECT_EQ(ring.g, ring.b);
}

// The label is a world-space canvas at the same spot as the red body, so its order first puts it
// under the body and then over it.
TEST_F(OffscreenDrawingTest, WorldCanvasFollowsItsObjectAndSortsAmongSprites) {
  present.camera().SetZoom(20);
  Square("Body", {1, 0, 0, 1}, 5);
  auto* label = engine::GameObject::Create("NameLabel");
  label->AddComponent<engine::RectTransform>()->sizeDelta = {100, 100};  // 1 unit at 100 px/unit
  auto* canvas = label->AddComponent<engine::Canvas>();
  canvas->worldSpace = true;
  canvas->sortingOrder = 3;
  auto* back = engine::GameObject::Create("Back", label->GetTransform());
  back->AddComponent<engine::RectTransform>()->Stretch();
  back->AddComponent<engine::Image>()->color = {0, 1, 0, 1};
  EXPECT_EQ(Centre(), (Rgba8{255, 0, 0, 255})) << "under the body (order 3 < 5)";
  canvas->sortingOrder = 11;
  EXPECT_EQ(Centre(), (Rgba8{0, 255, 0, 255}));
  // One unit wide at 20 px per unit, the label now covers about x = 110 to 130, which leaves the
  // body visible in the middle again.
  label->GetTransform()->SetPosition({2, 0, 0});
  present.RenderFrame();
  auto& soft = static_cast<engine::SoftRenderer&>(present.renderer());
  EXPECT_EQ(soft.At(80 + 40, 45), (Rgba8{0, 255, 0, 255})) << "2 units right at 20 px/unit";
  EXPECT_EQ(soft.At(80, 45), (Rgba8{255, 0, 0, 255}));
}

// Measures the light by the brightness of a white floor at fixed distances from the centre, then
// swaps the sprite and shrinks the size to see the same spot get darker.
TEST_F(OffscreenDrawingTest, SwitchingTheLightSpriteAndSizeChangesWhatIsSeen) {
  engine::Resources::RegisterBuiltins();
  present.camera().SetZoom(4);  // the light's reach of 10 units is 40 pixels
  auto* floor = Square("Floor", {1, 1, 1, 1}, 0);
  // 100 units at zoom 4 are 400 pixels, more than the target, so every sample lands on the floor
  // and differences come from the light.
  floor->size = {100, 100};
  auto* light = engine::GameObject::Create("CharacterLight")->AddComponent<engine::Light2D>();
  light->sprite = engine::Resources::LoadSprite("Sprites/gfx_light");
  auto& soft = static_cast<engine::SoftRenderer&>(present.renderer());
  // Takes the pixel dx to the right of the centre. The floor is white, so one channel is enough.
  auto brightness = [&](int dx) {
    present.RenderFrame();
    return soft.At(80 + dx, 45).r;
  };
  // 16 pixels are 4 units, well within the reach of 10; the 60 pixels sampled below are 15 units,
  // outside it. This reading is the baseline for the dimmer sprite.
  const int normalMid = brightness(16);
  EXPECT_GT(brightness(0), 240) << "the centre is lit";
  EXPECT_LT(brightness(60), 40) << "beyond the reach is dark";
  light->sprite = engine::Resources::LoadSprite("Sprites/gfx_light2");
  EXPECT_LT(brightness(16), normalMid - 40) << "the sabotaged sprite is dimmer part-way out";
  light->sprite = engine::Resources::LoadSprite("Sprites/gfx_light");
  light->size = 1.5f;  // the lights sabotage's smallest vision
  EXPECT_LT(brightness(16), 40);
}

TEST_F(OffscreenDrawingTest, ScreenshotIsTheChosenFrameAsPng) {
  present.Attach(loop);
  Square("Red", {1, 0, 0, 1}, 0);
  const std::string path = std::string(SKARVEL_BINARY_DIR) + "/offscreen_shot.png";
  // A file left by an earlier run must not be mistaken for this one's.
  std::remove(path.c_str());
  // Frames count from 1: after two frames nothing is written, and the third writes the file.
  present.RequestScreenshot(path, 3);
  for (int i = 0; i < 2; ++i) {
    clock.Advance(1.0 / 60);
    loop.RunFrame();
  }
  EXPECT_FALSE(present.screenshotWritten());
  clock.Advance(1.0 / 60);
  loop.RunFrame();
  ASSERT_TRUE(present.screenshotWritten());
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The pixels are stored without compression, so the file is larger than the raw 160 x 90 x 4 =
  // 57600 bytes.
  ASSERT_GT(bytes.size(), 160u * 90u * 4u);
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
  // The width is a big-endian number at bytes 16 to 19, and 160 fits in the last of them.
  EXPECT_EQ(static_cast<unsigned char>(bytes[19]), 160) << "width in the header";
  std::remove(path.c_str());
}

}  // namespace
}  // namespace enginetest
