/*
 * Keeps the light registered with the current Presentation while enabled; without one, both calls
 * do nothing.
 */
#include "engine/light/Light2D.h"

#include "engine/gfx/Presentation.h"

namespace engine {

void Light2D::OnEnable() {
  if (auto* p = Presentation::Current()) p->Register(this);
}

void Light2D::OnDisable() {
  if (auto* p = Presentation::Current()) p->Unregister(this);
}

}  // namespace engine
