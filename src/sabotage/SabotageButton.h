#pragma once

#include <functional>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"

namespace sabotage {

// One button of the sabotage map. Its object bears the name of the sabotage record it asks
// for; the cover image shows, by its radial fill, what is left of the cooldown.
class SabotageButton final : public engine::Component {
 public:
  engine::Handle<engine::Button> button;
  engine::Handle<engine::Image> InactiveSprite;
  // Sends the sabotage request; installed by the manager.
  std::function<void(int sabotageId)> onRequest;

  float CooldownTime = 0;
  float CurrentCooldownTime = 0;

  void SetActive(bool active);
  void Show() { SetActive(true); }
  void Hide() { SetActive(false); }
  void SetEnabled(bool enabled) { enabled ? Enable() : Disable(); }
  void Enable();
  void Disable();
  bool IsEnabled() const;
  void SetSabotageId(int id) { SabotageId = id; }
  int GetSabotageId() const { return SabotageId; }
  // The press: asks the server for the sabotage and waits disabled for its answer.
  void OnAction();

  void EnableAfterCooldown(bool enable) { m_EnableAfterCooldown = enable; }
  bool WillEnableAfterCooldown() const { return m_EnableAfterCooldown; }
  void ActivateCooldown(float seconds);
  void PauseCooldown() { m_PauseCooldown = true; }
  void UnpauseCooldown() { m_PauseCooldown = false; }
  bool IsCooldownPaused() const { return m_PauseCooldown; }
  bool IsCooldownActive() const { return m_UnderCooldown; }
  void DeactivateCooldown();
  // One frame of the cooldown; the manager steps every bound button each frame, also while the
  // map is closed.
  void Step(float deltaTime);

 private:
  void ShowCover(bool show, float fill);

  bool m_PauseCooldown = false;
  bool m_EnableAfterCooldown = false;
  bool m_UnderCooldown = false;
  int SabotageId = 0;
};

}  // namespace sabotage
