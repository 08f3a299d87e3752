#pragma once

#include "engine/Component.h"

namespace Game {

// One figure of the start and end screens' avatar rows: a living figure with its "Mask" and
// "Gloves" children, or a ghost without them.
class AvatarHelper final : public engine::Component {
 public:
  enum class CurrentState : int { Ghost = 0, Human = 1 };

  void ToGhost();
  void ToHuman();
  void ShowMask(bool show);
  void ShowGloves(bool show);

  CurrentState State() const { return state_; }
  // The sprite shown: the ghost sprite or the normal one.
  bool ShowsGhostSprite() const { return state_ == CurrentState::Ghost; }

 private:
  void ShowChild(const char* name, bool show);
  CurrentState state_ = CurrentState::Human;
};

}  // namespace Game
