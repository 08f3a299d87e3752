#pragma once
// The root of a UI tree drawn over the world at the logical screen resolution. Canvases draw
// in ascending sortingOrder; inside one, objects draw in tree order (later on top).
#include "engine/Component.h"

namespace engine {

class Canvas : public Component {
 public:
  int sortingOrder = 0;

  void OnEnable() override;
  void OnDisable() override;
};

// Multiplies the alpha of everything below it; can make the subtree non-interactable or let
// pointers pass through it.
class CanvasGroup : public Component {
 public:
  float alpha = 1;
  bool interactable = true;
  bool blocksRaycasts = true;
};

}  // namespace engine
