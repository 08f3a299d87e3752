#pragma once
// Marks a part of the interface (a menu panel, a dialog, the meeting screen) as one keyboard
// group. While no text field holds the keyboard focus, the event system lets the keyboard (and
// a controller's D-pad) work the topmost shown group: the arrow keys move the focus to the
// nearest interactable widget in that direction, Tab to the next one in tree order, Enter or
// Space press the focused widget as a click would, and Escape runs onBack when it is set. The
// focused widget is framed with a focus mark while the keyboard is in use.
#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Signal.h"
#include "engine/ui/Selectable.h"

namespace engine {

class NavGroup : public Component {
 public:
  // Escape (a controller's B or Start) in this group; unset: Escape is left to the game.
  Signal<> onBack;
  // Where the focus goes when the group comes up; the first widget in tree order if unset.
  Handle<Selectable> firstFocus;
  // The widget of this group that had the focus last (kept by the event system), where the
  // focus goes back to when a dialog above the group closes.
  Handle<Selectable> lastFocus;

  bool HasBack() const { return onBack.size() > 0; }
};

}  // namespace engine
