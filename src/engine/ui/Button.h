#pragma once
// A pressable widget: onClick is raised on a click (press and release over it without a drag)
// while it is interactable.
#include "engine/Signal.h"
#include "engine/ui/Selectable.h"

namespace engine {

class Button : public Selectable {
 public:
  Signal<> onClick;

  Button() = default;
  // A copy keeps the settings; listeners belong to the original.
  Button(const Button& o) : Selectable(o) {}

  void OnPointerClick(const PointerEvent& e) override {
    if (Accepts(e)) onClick.Invoke();
  }
};

}  // namespace engine
