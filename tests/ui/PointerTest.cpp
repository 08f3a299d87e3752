// The arrow that leads the local player to a station: its place on the inner frame while the
// station is off screen, and above the station once it is on screen.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "UiFixture.h"
#include "engine/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "hud/Pointer.h"
#include "ui/UiFactory.h"

namespace uitest {
namespace {

using engine::Vector2;
using hud::Pointer;

struct PlaceCase {
  const char* what;
  Vector2 delta;   // world units from the camera to the target
  Vector2 screen;  // target's screen position, pixels, y up
  bool offScreen;
  Vector2 position;
  float rotation;
  float scale;
};

constexpr Vector2 kScreen{1280, 720};
constexpr Vector2 kFarAbove{640, 900};

class PointerPlaceTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PointerPlaceTest, PutsTheArrowWhereTheGeometrySays) {
  const PlaceCase& c = GetParam();
  const Pointer::Placement p = Pointer::Place(c.delta, c.screen, kScreen);
  EXPECT_EQ(p.offScreen, c.offScreen);
  EXPECT_NEAR(p.position.x, c.position.x, 0.01f);
  EXPECT_NEAR(p.position.y, c.position.y, 0.01f);
  EXPECT_NEAR(p.rotation, c.rotation, 0.01f);
  EXPECT_NEAR(p.scale, c.scale, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PointerPlaceTest,
    ::testing::Values(
        PlaceCase{"straight above", {0, 10}, kFarAbove, true, {0, 280}, -180, 1},
        PlaceCase{"straight below", {0, -10}, {640, -50}, true, {0, -280}, -360, 1},
        PlaceCase{"straight right", {10, 0}, {1500, 360}, true, {520, 0}, -270, 1},
        PlaceCase{"straight left", {-10, 0}, {-300, 360}, true, {-520, 0}, -90, 1},
        // Shallow: slid along the top past the side, so clamped to it with y kept.
        PlaceCase{"shallow right", {1, 0.5f}, {1500, 500}, true, {520, 140}, 15.0685f - 270, 1},
        // Steep: meets the top inside the sides.
        PlaceCase{"steep right", {1, 0.8f}, {1500, 900}, true, {350, 280}, 38.6598f - 270, 1},
        PlaceCase{
            "steep lower left", {-1, -0.8f}, {-10, -10}, true, {-350, -280}, -141.3402f - 270, 1},
        PlaceCase{"inside the left margin", {-0.5f, 0}, {20, 360}, true, {-520, 0}, -90, 1},
        PlaceCase{"inside the right margin", {0.5f, 0}, {1249, 360}, true, {520, 0}, -270, 1},
        PlaceCase{"inside the top margin", {0, 0.5f}, {640, 657}, true, {0, 280}, -180, 1},
        PlaceCase{"on the left margin", {3, 4}, {32, 360}, false, {32, 424}, 0, 0.5f},
        PlaceCase{"on the top margin", {3, 4}, {640, 656}, false, {640, 720}, 0, 0.5f},
        PlaceCase{"on screen", {6, 8}, {700, 400}, false, {700, 464}, 0, 1.0f},
        PlaceCase{"on the camera", {0, 0}, {640, 360}, false, {640, 424}, 0, 0}),
    [](const auto& info) {
      std::string name = info.param.what;
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

// The component reads the world camera and the target every frame and moves its own rectangle.
class PointerComponentTest : public UiFixture {
 protected:
  PointerComponentTest() {
    auto* canvas = ui::UiFactory::Canvas("Canvas", 10);
    arrow = ui::UiFactory::Rect("Arrow", canvas, {0.5f, 0.5f}, {0, 0}, {40, 40});
    pointer = arrow->AddComponent<Pointer>();
    target = engine::GameObject::Create("Station");
    present.camera().SetZoom(40);
    present.camera().SetCentre({10, 10});
  }
  engine::RectTransform* Rect() { return arrow->GetComponent<engine::RectTransform>(); }

  engine::GameObject* arrow = nullptr;
  Pointer* pointer = nullptr;
  engine::GameObject* target = nullptr;
};

TEST_F(PointerComponentTest, FollowsTheTargetAcrossTheScreenEdgeAndStopsWhenReset) {
  target->transform()->SetPosition({10, 40, 0});  // 30 units above: far off screen
  pointer->SetTask(target->transform());
  EXPECT_TRUE(pointer->IsEnable());
  Step();
  EXPECT_NEAR(Rect()->anchoredPosition.x, 0, 0.01f);
  EXPECT_NEAR(Rect()->anchoredPosition.y, 280, 0.01f);
  EXPECT_NEAR(arrow->transform()->localRotation(), -180, 0.01f);

  // 3 right and 4 up of the camera: on screen, 64 pixels above the station's own place, which
  // is 120 px right of and 160 px above the centre.
  target->transform()->SetPosition({13, 14, 0});
  Step();
  EXPECT_NEAR(Rect()->anchoredPosition.x, 120, 0.01f);
  EXPECT_NEAR(Rect()->anchoredPosition.y, 160 + 64, 0.01f);
  EXPECT_NEAR(arrow->transform()->localRotation(), 0, 0.01f);
  EXPECT_NEAR(arrow->transform()->localScale().x, 0.5f, 1e-5f);

  pointer->ResetTask();
  EXPECT_FALSE(pointer->IsEnable());
  EXPECT_EQ(pointer->GetTask(), target->transform()) << "the target stays set";
  target->transform()->SetPosition({10, 40, 0});
  Step();
  EXPECT_NEAR(Rect()->anchoredPosition.y, 160 + 64, 0.01f) << "a reset arrow stays put";
}

}  // namespace
}  // namespace uitest
