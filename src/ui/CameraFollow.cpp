/*
 * Hands the camera the current player's position, then advances its follow by unscaled time, so
 * the time scale does not affect it; with no current player the camera is left alone.
 */
#include "ui/CameraFollow.h"

#include "engine/Time.h"
#include "engine/gfx/Presentation.h"
#include "match/World.h"

namespace ui {

void CameraFollow::LateUpdate() {
  engine::Presentation* present = engine::Presentation::Current();
  Game::World* world = Game::World::i();
  if (present == nullptr || world == nullptr || world->CurrentPlayer() == nullptr) return;
  const engine::Vector3 p = world->CurrentPlayer()->transform()->position();
  present->camera().SetFollowTarget({p.x, p.y});
  present->camera().Follow(engine::Time::unscaledDeltaTime());
}

}  // namespace ui
