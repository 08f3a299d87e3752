// Draw order by height and the two-second removal timer.
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/GameObject.h"
#include "engine/gfx/SpriteRenderer.h"
#include "engine/ui/Canvas.h"
#include "hud/DestroyTimer.h"
#include "hud/SortingOrderByY.h"
#include "hud/ZOrderSorter.h"
#include "hud/ZOrderSorterUI.h"

namespace uitest {
namespace {

// One expected result of ZOrderSorter::OrderFor: height, base order and offset go in, `order` must
// come out.
struct SorterCase {
  float y;
  int base;
  int offset;
  int order;
};

// Lower things draw in front, so the order rises as y falls: y 2.5 on base 5000 gives 5000 - 250 =
// 4750. The fraction is cut towards zero, which the two cases on base 0 pin down: -55.5 gives -55,
// where rounding down would give -56, and 55.5 gives 55.
TEST(ZOrderSorterOrder, IsBaseMinusAHundredTimesHeightMinusOffsetTruncated) {
  const SorterCase cases[] = {
      {2.5f, 5000, 0, 4750},    {-1.234f, 5000, 0, 5123}, {0, 5000, 30, 4970},
      {0.555f, 0, 0, -55},      {-0.555f, 0, 0, 55},      {1, 10000, 0, 9900},
      {-3.0f, 11000, 7, 11293},
  };
  for (const SorterCase& c : cases) {
    EXPECT_EQ(hud::ZOrderSorter::OrderFor(c.y, c.base, c.offset), c.order)
        << "y " << c.y << " base " << c.base << " offset " << c.offset;
  }
}

// A coarser scale with no base: y -1.234 gives 12.34, cut to 12. Heights within a tenth of zero on
// either side share order 0.
TEST(SortingOrderByYOrder, IsMinusTheWholeTenthsOfHeight) {
  const std::pair<float, int> cases[] = {
      {-1.234f, 12}, {2.5f, -25}, {0.05f, 0}, {-0.09f, 0}, {10.0f, -100}};
  for (const auto& [y, order] : cases) {
    EXPECT_EQ(hud::SortingOrderByY::OrderFor(y), order) << "y " << y;
  }
}

class DrawOrderSceneTest : public UiFixture {
 protected:
  engine::SpriteRenderer* Sprite(const char* name, float y) {
    auto* go = engine::GameObject::Create(name);
    // The height is set before a test adds a sorter, so the first sort already sees it.
    go->transform()->SetPosition({0, y, 0});
    return go->AddComponent<engine::SpriteRenderer>();
  }
};

TEST_F(DrawOrderSceneTest, AStaticSorterSortsOnceAndAMovingOneEveryFrame) {
  engine::SpriteRenderer* still = Sprite("Crate", 2.5f);
  engine::SpriteRenderer* moving = Sprite("Figure", 2.5f);
  engine::SpriteRenderer* byY = Sprite("Prop", -1.234f);
  auto* label = engine::GameObject::Create("NameLabel");
  label->transform()->SetPosition({0, 2.5f, 0});
  auto* canvas = label->AddComponent<engine::Canvas>();
  canvas->worldSpace = true;
  // A negative offset raises the order: 5000 - 250 + 1000 = 5750, against 4750 for a figure at the
  // same height.
  label->AddComponent<hud::ZOrderSorterUI>()->m_Offset = -1000;  // above the figures
  still->gameObject()->AddComponent<hud::ZOrderSorter>();
  // Clearing the flag also keeps the component on the object; the base change further down needs
  // it there.
  moving->gameObject()->AddComponent<hud::ZOrderSorter>()->m_UpdateOnlyOnce = false;
  byY->gameObject()->AddComponent<hud::SortingOrderByY>();
  Step();
  EXPECT_EQ(still->sortingOrder, 4750);
  EXPECT_EQ(moving->sortingOrder, 4750);
  EXPECT_EQ(byY->sortingOrder, 12);
  EXPECT_EQ(canvas->sortingOrder, 5750);
  EXPECT_EQ(still->GetComponent<hud::ZOrderSorter>(), nullptr) << "removed after sorting";

  // All three move alike, so the one order that stays put belongs to the sorter that removed
  // itself.
  for (auto* r : {still, moving, byY}) r->transform()->SetPosition({0, -1, 0});
  Step();
  EXPECT_EQ(still->sortingOrder, 4750) << "static: sorted once";
  EXPECT_EQ(moving->sortingOrder, 5100);
  EXPECT_EQ(byY->sortingOrder, 10);

  // A ghost's figure draws above the living from its new base on.
  moving->GetComponent<hud::ZOrderSorter>()->SetBaseSortingOrder(10000);
  // The new base shows at the next frame's sort: 10000 + 100 at y -1.
  Step();
  EXPECT_EQ(moving->sortingOrder, 10100);
}

TEST_F(DrawOrderSceneTest, ATimedObjectGoesOnceTwoSecondsHavePassed) {
  auto* go = engine::GameObject::Create("Splash");
  go->AddComponent<hud::DestroyTimer>();
  // The handle turns false once the object is destroyed, where the raw pointer would dangle.
  engine::Handle<engine::GameObject> handle = go;
  Step();
  RunFor(1.95);
  EXPECT_TRUE(handle) << "still there before two seconds";
  // Brings the time run to 2.05 s, just past the limit.
  RunFor(0.1);
  EXPECT_FALSE(handle);
}

}  // namespace
}  // namespace uitest
