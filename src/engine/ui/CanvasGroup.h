#pragma once
#include "engine/Component.h"

namespace engine {

// Multiplies the alpha of everything below it; can make the subtree non-interactable or let
// pointers pass through it.
class CanvasGroup : public Component {
 public:
  float alpha = 1;
  bool interactable = true;
  bool blocksRaycasts = true;
};

}  // namespace engine
