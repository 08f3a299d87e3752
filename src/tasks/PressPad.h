#pragma once

#include <functional>

#include "engine/Component.h"
#include "engine/ui/PointerHandler.h"

namespace tasks {

// A pointer target that hands on when it was pressed, released and tapped (scaled game time of
// the event), for the minigames that judge by time. Needs a graphic on its object to be hit.
class PressPad final : public engine::Component, public engine::PointerHandler {
 public:
  std::function<void(double)> onDown;
  std::function<void(double)> onUp;
  std::function<void(double)> onClick;
  bool interactable = true;

  void OnPointerDown(const engine::PointerEvent& e) override {
    if (interactable && e.interactable && onDown) onDown(e.time);
  }
  void OnPointerUp(const engine::PointerEvent& e) override {
    // A release always reaches its owner, so a hold never sticks.
    if (onUp) onUp(e.time);
  }
  void OnPointerClick(const engine::PointerEvent& e) override {
    if (interactable && e.interactable && onClick) onClick(e.time);
  }
};

}  // namespace tasks
