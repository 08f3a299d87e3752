/*
 * Runs one button's press, cooldown and cover image. A press sends the request and disables the
 * button; a cooldown then counts down in Step, which ends it through DeactivateCooldown.
 */
#include "sabotage/SabotageButton.h"

#include "engine/GameObject.h"

namespace sabotage {

void SabotageButton::SetActive(bool active) { gameObject()->SetActive(active); }

void SabotageButton::Enable() {
  if (engine::Button* b = button.Get()) b->interactable = true;
  ShowCover(false, 0);
}

void SabotageButton::Disable() {
  if (engine::Button* b = button.Get()) b->interactable = false;
  ShowCover(true, 1);
}

bool SabotageButton::IsEnabled() const {
  const engine::Button* b = button.Get();
  return b != nullptr && b->interactable;
}

void SabotageButton::OnAction() {
  if (!IsEnabled()) return;
  if (onRequest) onRequest(SabotageId);
  Disable();
}

void SabotageButton::ActivateCooldown(float seconds) {
  m_UnderCooldown = true;
  CooldownTime = CurrentCooldownTime = seconds;
  Disable();
}

// The button becomes pressable again only if EnableAfterCooldown was set beforehand. The flag is
// used up here, so each cooldown that should end enabled must set it anew.
void SabotageButton::DeactivateCooldown() {
  m_UnderCooldown = false;
  CooldownTime = CurrentCooldownTime = 0;
  ShowCover(false, 0);
  if (m_EnableAfterCooldown) {
    m_EnableAfterCooldown = false;
    Enable();
  }
}

void SabotageButton::Step(float deltaTime) {
  if (!m_UnderCooldown || m_PauseCooldown) return;
  CurrentCooldownTime -= deltaTime;
  if (CurrentCooldownTime <= 0) {
    DeactivateCooldown();
  } else if (CooldownTime > 0) {
    // With 5 of 20 seconds left the cover is a quarter filled.
    ShowCover(true, CurrentCooldownTime / CooldownTime);
  }
}

void SabotageButton::ShowCover(bool show, float fill) {
  engine::Image* cover = InactiveSprite.Get();
  if (cover == nullptr) return;
  cover->gameObject()->SetActive(show);
  cover->SetFillAmount(fill);
}

}  // namespace sabotage
