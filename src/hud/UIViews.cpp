// The HUD's openers of the map, the camera view and the wardrobe's popup.
#include "engine/GameObject.h"
#include "hud/SecurityCameraManager.h"
#include "hud/UI.h"
#include "hud/WorldMap.h"

namespace hud {

void UI::ToggleWorldMap(bool activeState, WorldMap::Mode viewMode) {
  WorldMap* map = _WorldMap.Get();
  if (map == nullptr) return;
  // The kill cooldown waits while a map other than the local player's own is shown, also when
  // one map turns into the other.
  const bool wasPausing =
      map->gameObject()->ActiveSelf() && map->ViewMode != WorldMap::Mode::CurrentPlayerOnly;
  map->gameObject()->SetActive(activeState);
  if (activeState) {
    map->ViewMode = viewMode;
    map->SetPlayersBasedOnMode();
  }
  const bool pausing = activeState && viewMode != WorldMap::Mode::CurrentPlayerOnly;
  if (pausing != wasPausing && pauseKillCooldown) pauseKillCooldown(pausing);
}

void UI::ToggleWorldMap() { ToggleWorldMap(true, WorldMap::Mode::CurrentPlayerOnly); }

void UI::ToggleSecurityCamera(bool activeState) {
  SecurityCameraManager* view = m_secCamera.Get();
  if (view == nullptr) return;
  const bool wasShown = view->gameObject()->ActiveSelf();
  view->gameObject()->SetActive(activeState);
  if (wasShown != activeState && pauseKillCooldown) pauseKillCooldown(activeState);
}

void UI::ToggleWardrobe() {
  if (openCustomization) openCustomization();
}

}  // namespace hud
