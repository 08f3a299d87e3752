/*
 * Registers the renderer with the current Presentation while enabled, keeping the serial that
 * registering returns.
 */
#include "engine/gfx/SpriteRenderer.h"

#include "engine/gfx/Presentation.h"

namespace engine {

void SpriteRenderer::OnEnable() {
  if (auto* p = Presentation::Current()) serial_ = p->Register(this);
}

void SpriteRenderer::OnDisable() {
  if (auto* p = Presentation::Current()) p->Unregister(this);
}

}  // namespace engine
