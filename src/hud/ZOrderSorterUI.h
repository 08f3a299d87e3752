#pragma once

#include "engine/Component.h"
#include "engine/Handle.h"

namespace engine {
class Canvas;
}

namespace hud {

// The draw order by height of a world canvas (a name label above a figure): the same order as
// ZOrderSorter's, set on the canvas.
class ZOrderSorterUI final : public engine::Component {
 public:
  int m_BaseSortingOrder = 5000;
  int m_Offset = 0;
  bool m_UpdateOnlyOnce = true;

  void SetBaseSortingOrder(int base) { m_BaseSortingOrder = base; }

  void Awake() override;
  void LateUpdate() override;

 private:
  engine::Handle<engine::Canvas> canvas_;
};

}  // namespace hud
