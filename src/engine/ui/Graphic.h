#pragma once
// A visible UI element: a colour, whether it catches the pointer, and how it draws into its
// laid-out rectangle.
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/anim/AnimatorController.h"
#include "engine/gfx/Geometry.h"

namespace engine {

class Renderer;
class ShapeBatch;

struct UiDrawContext {
  Renderer& renderer;
  ShapeBatch& batch;  // shapes collected in order; flush before drawing textures
  float alpha = 1;    // accumulated canvas-group alpha
  float scale = 1;    // accumulated transform scale (the smaller axis); text lays out unscaled
};

class Graphic : public Component {
 public:
  Color color = Color::White();
  bool raycastTarget = true;
  // Set by an Animator: offset (pixels, y up), alpha, scale and rotation on top of the above.
  AnimationPose pose;

  // Draws into `rect` (screen pixels); tint is the selectable state's colour multiplier.
  virtual void Draw(UiDrawContext& ctx, const RectF& rect, Color tint) = 0;
};

}  // namespace engine
