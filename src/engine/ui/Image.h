#pragma once
// A coloured sprite shape (rectangle when no sprite), optionally filled part-way: horizontally,
// vertically or radially (clockwise from the top), by fillAmount in [0, 1].
#include <memory>

#include "engine/gfx/Material.h"
#include "engine/gfx/Sprite.h"
#include "engine/ui/Graphic.h"

namespace engine {

class Image : public Graphic {
 public:
  enum class Type { Simple, Filled };
  enum class FillMethod { Horizontal, Vertical, Radial360 };

  std::shared_ptr<const Sprite> sprite;
  std::shared_ptr<Material> material;
  Type type = Type::Simple;
  FillMethod fillMethod = FillMethod::Horizontal;
  int fillOrigin = 0;  // horizontal: 0 left, 1 right; vertical: 0 bottom, 1 top
  bool fillClockwise = true;

  float fillAmount() const { return fillAmount_; }
  void SetFillAmount(float v);  // clamped to [0, 1]

  void Draw(UiDrawContext& ctx, const RectF& rect, Color tint) override;

 private:
  float fillAmount_ = 1;
};

}  // namespace engine
