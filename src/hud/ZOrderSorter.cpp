/*
 * Turns an object's height into its sprite's sorting order, once or after each frame's updates.
 */
#include "hud/ZOrderSorter.h"

#include "engine/Transform.h"
#include "engine/gfx/SpriteRenderer.h"

namespace hud {

int ZOrderSorter::OrderFor(float y, int base, int offset) {
  // With base 5000 and no offset, y = 1.5 gives 4850 and y = -2 gives 5200, in front.
  return static_cast<int>(static_cast<float>(base) + y * -100.0f - static_cast<float>(offset));
}

void ZOrderSorter::Awake() { renderer_ = GetComponent<engine::SpriteRenderer>(); }

void ZOrderSorter::LateUpdate() {
  if (engine::SpriteRenderer* r = renderer_.Get()) {
    r->sortingOrder = OrderFor(transform()->position().y, m_BaseSortingOrder, m_Offset);
  }
  if (m_UpdateOnlyOnce) Destroy(this);
}

}  // namespace hud
