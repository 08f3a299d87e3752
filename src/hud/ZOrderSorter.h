#pragma once

#include "engine/Component.h"
#include "engine/Handle.h"

namespace engine {
class SpriteRenderer;
}

namespace hud {

// Draw order by height on the station: what stands lower on the screen draws in front. After
// each frame's updates the object's sprite gets base - 100 × y - offset; a static object (update
// once, the default) is sorted in its first frame and the sorter then removes itself.
class ZOrderSorter final : public engine::Component {
 public:
  int m_BaseSortingOrder = 5000;
  int m_Offset = 0;
  bool m_UpdateOnlyOnce = true;

  // The order for height `y` (world units), truncated toward zero.
  static int OrderFor(float y, int base, int offset);

  void SetBaseSortingOrder(int base) { m_BaseSortingOrder = base; }

  void Awake() override;
  void LateUpdate() override;

 private:
  engine::Handle<engine::SpriteRenderer> renderer_;
};

}  // namespace hud
