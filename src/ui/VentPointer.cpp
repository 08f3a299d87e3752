/*
 * Turns a pointer press into a click on the arrow when it lands close enough in world space.
 */
#include "ui/VentPointer.h"

#include "engine/Transform.h"
#include "engine/gfx/Presentation.h"

namespace ui {

void VentPointer::Update() {
  auto* present = engine::Presentation::Current();
  if (present == nullptr || !present->input().PointerPressed()) return;
  const engine::PointF at = present->camera().ScreenToWorld(present->input().Pointer());
  const engine::Vector3 here = transform()->position();
  const float dx = at.x - here.x;
  const float dy = at.y - here.y;
  // Comparing squares avoids a square root; exactly Reach still counts.
  if (dx * dx + dy * dy <= Reach * Reach) OnClick();
}

}  // namespace ui
