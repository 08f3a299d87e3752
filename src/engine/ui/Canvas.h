#pragma once
// The root of a UI tree. A screen canvas covers the logical screen and draws over the world;
// screen canvases draw in ascending sortingOrder. A world canvas (name labels above figures)
// hangs at its object's world position with the size of its RectTransform in canvas pixels,
// `pixelsPerUnit` of them to a world unit, and draws among the sprites by sorting layer and
// order. Inside a canvas, objects draw in tree order (later on top).
#include "engine/Component.h"
#include "engine/ui/CanvasGroup.h"

namespace engine {

class Canvas : public Component {
 public:
  int sortingOrder = 0;
  int sortingLayerID = 0;  // world canvases
  bool worldSpace = false;
  float pixelsPerUnit = 100;

  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace engine
