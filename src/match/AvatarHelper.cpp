/*
 * Hides the mask and gloves when a figure becomes a ghost and shows them when it is human again,
 * remembering the state so a repeated call changes nothing.
 */
#include "match/AvatarHelper.h"

#include "engine/GameObject.h"

namespace Game {

void AvatarHelper::ToGhost() {
  if (state_ == CurrentState::Ghost) return;
  ShowMask(false);
  ShowGloves(false);
  state_ = CurrentState::Ghost;
}

void AvatarHelper::ToHuman() {
  if (state_ == CurrentState::Human) return;
  ShowMask(true);
  ShowGloves(true);
  state_ = CurrentState::Human;
}

void AvatarHelper::ShowMask(bool show) { ShowChild("Mask", show); }
void AvatarHelper::ShowGloves(bool show) { ShowChild("Gloves", show); }

void AvatarHelper::ShowChild(const char* name, bool show) {
  // A figure without a child of this name is left as it is.
  if (engine::GameObject* child = gameObject()->Find(name)) child->SetActive(show);
}

}  // namespace Game
