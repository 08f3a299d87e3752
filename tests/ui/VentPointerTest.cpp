#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "ui/UiFixture.h"
#include "ui/VentPointer.h"

namespace {

using ui::VentPointer;

// The vent arrows are world objects, not widgets: a press must reach the arrow it lands on and no
// other. (The frame loop's own input step starts each frame afresh, so the press is handed to the
// arrow directly, as the loop does while the arrow is shown.)
class VentPointerTest : public uitest::UiFixture {
 protected:
  VentPointerTest() {
    VentPointer::Navigate = [this](int from, int to) { asked.emplace_back(from, to); };
    auto* pointers = engine::GameObject::Create("Pointers");
    auto* arrow = engine::GameObject::Create("Pointer7", pointers->GetTransform());
    arrow->GetTransform()->SetPosition({12.0f, -3.0f, 0.0f});
    pointer = arrow->AddComponent<VentPointer>();
    pointer->From = 4;
    pointer->To = 7;
    present.camera().SetZoom(40.0f);
    present.camera().SetCentre({10.0f, -2.0f});
    Step();
  }
  ~VentPointerTest() override { VentPointer::Navigate = nullptr; }

  void PressAtWorld(float x, float y) {
    const engine::PointF screen = present.camera().WorldToScreen({x, y});
    present.input().BeginFrame();
    present.input().PointerDown(screen);
    pointer->Update();
    present.input().BeginFrame();
    present.input().PointerUp(screen);
    pointer->Update();
  }

  std::vector<std::pair<int, int>> asked;
  VentPointer* pointer = nullptr;
};

TEST_F(VentPointerTest, APressOnTheArrowAsksForItsVent) {
  PressAtWorld(12.1f, -2.9f);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], std::make_pair(4, 7));
}

TEST_F(VentPointerTest, APressBesideTheArrowDoesNothing) {
  PressAtWorld(12.6f, -3.0f);
  EXPECT_TRUE(asked.empty()) << "beside the arrow is another place on the station";
}

}  // namespace
