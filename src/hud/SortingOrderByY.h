#pragma once

#include "engine/Component.h"
#include "engine/Handle.h"

namespace engine {
class SpriteRenderer;
}

namespace hud {

// Every frame, the object's sprite draws at order -(whole tenths of its height y): lower on the
// screen, further in front.
class SortingOrderByY final : public engine::Component {
 public:
  static int OrderFor(float y) { return -static_cast<int>(y * 10.0f); }

  int LastOrder() const { return lastOrder_; }

  void Awake() override;
  void Update() override;

 private:
  engine::Handle<engine::SpriteRenderer> renderer_;
  int lastOrder_ = 0;
};

}  // namespace hud
