#pragma once
// A pressable widget: onClick is raised on a click (press and release over it without a drag)
// while it is interactable. Every accepted click first runs the one click feedback of the
// program (its click sound), unless the button turns it off because it answers with its own.
#include <functional>
#include <utility>

#include "engine/Signal.h"
#include "engine/ui/Selectable.h"

namespace engine {

class Button : public Selectable {
 public:
  Signal<> onClick;
  bool clickFeedback = true;

  Button() = default;
  // A copy keeps the settings; listeners belong to the original.
  Button(const Button& o) : Selectable(o), clickFeedback(o.clickFeedback) {}

  void OnPointerClick(const PointerEvent& e) override {
    if (!Accepts(e)) return;
    if (clickFeedback && Feedback()) Feedback()();
    onClick.Invoke();
  }

  // What every button's click runs before its listeners; an empty function turns it off.
  static void SetClickFeedback(std::function<void()> feedback) { Feedback() = std::move(feedback); }

 private:
  static std::function<void()>& Feedback() {
    static std::function<void()> feedback;
    return feedback;
  }
};

}  // namespace engine
