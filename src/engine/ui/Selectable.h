#pragma once
// Base of the interactive widgets: the interactable flag, the pressed state, and the colour tint
// that shows them (normal, pressed, disabled) on the target graphic.
#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Math.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/PointerHandler.h"

namespace engine {

class Selectable : public Component, public PointerHandler {
 public:
  bool interactable = true;
  Handle<Graphic> targetGraphic;  // tinted by the state; the graphic on this object if unset
  Color pressedColor{0.78f, 0.78f, 0.78f, 1};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

  // Interactable, and not inside a non-interactable canvas group (as of the latest event).
  bool IsInteractable() const { return interactable && groupAllows_; }
  bool pressed() const { return pressed_; }
  // The tint its target graphic draws with now.
  Color StateTint() const;
  // A copy made from a template points at the copy's own target graphic.
  void OnCloned(const CloneMap& map) override { targetGraphic = map.Remap(targetGraphic); }

  void OnPointerDown(const PointerEvent& e) override;
  void OnPointerUp(const PointerEvent& e) override;

 protected:
  bool Accepts(const PointerEvent& e) {
    groupAllows_ = e.interactable;
    return IsInteractable();
  }

 private:
  bool pressed_ = false;
  bool groupAllows_ = true;
};

}  // namespace engine
