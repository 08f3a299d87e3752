/*
 * Keeps a canvas registered with the current presentation's UI while enabled; without a
 * presentation nothing happens.
 */
#include "engine/ui/Canvas.h"

#include "engine/gfx/Presentation.h"

namespace engine {

void Canvas::OnEnable() {
  if (auto* p = Presentation::Current()) p->ui().Register(this);
}

void Canvas::OnDisable() {
  if (auto* p = Presentation::Current()) p->ui().Unregister(this);
}

}  // namespace engine
