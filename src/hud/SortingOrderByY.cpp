/*
 * Awake looks up the sprite renderer once; Update recomputes the order from the current height and
 * tolerates a missing renderer.
 */
#include "hud/SortingOrderByY.h"

#include "engine/Transform.h"
#include "engine/gfx/SpriteRenderer.h"

namespace hud {

void SortingOrderByY::Awake() { renderer_ = GetComponent<engine::SpriteRenderer>(); }

void SortingOrderByY::Update() {
  lastOrder_ = OrderFor(transform()->position().y);
  if (engine::SpriteRenderer* r = renderer_.Get()) r->sortingOrder = lastOrder_;
}

}  // namespace hud
