#pragma once

#include <functional>

#include "engine/Component.h"

namespace Game {

// One arrow of a vent's "Pointers" child: pressing it asks to glide from vent From to vent To.
// The world controller sets Navigate when the match scene loads.
class VentPointer final : public engine::Component {
 public:
  int From = 0;
  int To = 0;

  static inline std::function<void(int from, int to)> Navigate;

  void OnClick() const {
    if (Navigate) Navigate(From, To);
  }
};

}  // namespace Game
