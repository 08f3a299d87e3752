#pragma once

#include <functional>

#include "engine/Component.h"

namespace ui {

// One arrow of a vent's "Pointers" child: pressing it asks to glide from vent From to vent To.
// The arrows are world objects, not widgets, so the arrow itself watches for a press that lands
// within `Reach` world units of it (the arrow is drawn 0.5 units wide). The world controller sets
// Navigate when the match scene loads.
class VentPointer final : public engine::Component {
 public:
  int From = 0;
  int To = 0;
  float Reach = 0.35f;

  static inline std::function<void(int from, int to)> Navigate;

  void OnClick() const {
    if (Navigate) Navigate(From, To);
  }
  // Runs only while the arrow is shown, i.e. while the local player is inside its vent.
  void Update() override;
};

}  // namespace ui
