#pragma once
#include "engine/Signal.h"
#include "engine/ui/Selectable.h"

namespace engine {

// An on/off widget: a click flips isOn and raises onValueChanged once per change; its graphic
// (the check mark) shows while on.
class Toggle : public Selectable {
 public:
  Signal<bool> onValueChanged;
  Handle<Graphic> graphic;

  Toggle() = default;
  Toggle(const Toggle& o) : Selectable(o), graphic(o.graphic), isOn_(o.isOn_) {}

  bool isOn() const { return isOn_; }
  void SetIsOn(bool on);
  void SetIsOnWithoutNotify(bool on);
  void OnPointerClick(const PointerEvent& e) override {
    if (Accepts(e)) SetIsOn(!isOn_);
  }
  void Start() override { SetIsOnWithoutNotify(isOn_); }
  void OnCloned(const CloneMap& map) override {
    Selectable::OnCloned(map);
    graphic = map.Remap(graphic);
  }

 private:
  bool isOn_ = false;
};

}  // namespace engine
