/*
 * Sets a canvas's sorting order by the sprites' formula, so equal base, offset and height give
 * equal orders.
 */
#include "hud/ZOrderSorterUI.h"

#include "engine/Transform.h"
#include "engine/ui/Canvas.h"
#include "hud/ZOrderSorter.h"

namespace hud {

void ZOrderSorterUI::Awake() { canvas_ = GetComponent<engine::Canvas>(); }

void ZOrderSorterUI::LateUpdate() {
  if (engine::Canvas* c = canvas_.Get()) {
    c->sortingOrder =
        ZOrderSorter::OrderFor(transform()->position().y, m_BaseSortingOrder, m_Offset);
  }
  // Removes itself even when no canvas was found.
  if (m_UpdateOnlyOnce) Destroy(this);
}

}  // namespace hud
