/*
 * Start notes the unscaled clock, and Update measures the object's age against it each frame.
 */
#include "hud/DestroyTimer.h"

#include "engine/GameObject.h"
#include "engine/Time.h"

namespace hud {

void DestroyTimer::Start() { startedAt_ = engine::Time::unscaledTime(); }

void DestroyTimer::Update() {
  if (engine::Time::unscaledTime() - startedAt_ > kLifetimeSeconds) Destroy(gameObject());
}

}  // namespace hud
