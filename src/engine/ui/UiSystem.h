#pragma once
// Lays out, draws and routes input for every enabled Canvas. One pass per frame:
//   Layout(): walks each canvas tree (canvases by sortingOrder, then tree order), computing each
//   RectTransform's rectangle, the canvas-group alpha, interactable and raycast flags, and the
//   scroll-view clips; the result is the draw list, later entries on top.
//   Dispatch(): routes the pointer to the topmost raycast target under it, then up its parents
//   to the first pointer handler. A press and release over the same handler is a click, unless
//   the pointer moved more than dragThreshold pixels in between: then it was a drag, sent to the
//   first handler up the chain that takes drags, and no click follows. A press outside the
//   focused keyboard handler takes its focus away. Then the frame's keys and typed text go to
//   the focused keyboard handler in the order they happened, one character at a time.
//   Keys that no text field takes work the topmost shown keyboard group (NavGroup): arrows and
//   Tab move its focus, Enter and Space press the focused widget, Escape runs its onBack.
//   Draw(): draws the screen canvases (and the focus mark over them); DrawCanvas() one world canvas
//   (the world pass calls it in sprite order).
#include <bitset>
#include <cstddef>
#include <vector>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Math.h"
#include "engine/gfx/Geometry.h"
#include "engine/gfx/ShapeBatch.h"
#include "engine/input/InputState.h"
#include "engine/ui/PointerHandler.h"

namespace engine {

class Camera2D;
class Canvas;
class Component;
class GameObject;
class Graphic;
class NavGroup;
class Renderer;
class Selectable;

class UiSystem {
 public:
  float dragThreshold = 10;  // pixels

  void Register(Canvas* canvas);
  void Unregister(Canvas* canvas);

  // `camera` places world canvases; without one they are not laid out.
  void Layout(float screenWidth, float screenHeight, const Camera2D* camera = nullptr);
  void Dispatch(const InputState& input);
  void Draw(Renderer& renderer);
  void DrawCanvas(Renderer& renderer, const Canvas* canvas);
  // World canvases of the latest layout, for the world pass.
  const std::vector<Canvas*>& WorldCanvases() const { return worldCanvases_; }

  // The keyboard focus: a component that is also a KeyboardHandler (null clears it).
  void SetFocus(Component* owner, KeyboardHandler* handler);
  Component* Focused() const { return focus_.Get(); }
  // Whether the key event at `index` of the latest dispatched frame (InputState::Events()) came
  // while a keyboard handler held the focus: it was the text field's (typing, or the Enter or
  // Esc that closed it), not a command for the game, even if the focus is gone now.
  bool KeyTakenByFocus(std::size_t index) const {
    return index < takenByFocus_.size() && takenByFocus_.test(index);
  }

  // The topmost raycast target under p after the latest Layout(); null when none.
  GameObject* Raycast(PointF p) const;

  // The widget the keyboard works in the topmost keyboard group; null when none.
  Selectable* NavFocused() const;
  // The focus mark shows: the keyboard (or a controller) moved or used the focus since the
  // pointer was last pressed.
  bool NavMarkShown() const { return navVisible_ && NavFocused() != nullptr; }
  // Puts the keyboard focus of the groups on `s` (null clears it) and shows the mark.
  void SetNavFocus(Selectable* s);
  // The topmost shown keyboard group after the latest Layout(); null when none.
  NavGroup* TopNavGroup() const;
  static constexpr float kFocusMarkWidth = 3;
  static constexpr float kFocusMarkOutset = 4;

 private:
  struct Node {
    Handle<GameObject> object;
    RectF rect;
    float scale;  // accumulated transform scale, smaller axis
    float alpha;
    bool interactable;
    bool blocksRaycasts;
    bool clipped;
    RectF clip;
  };
  void Visit(GameObject& go, const RectF& parent, Vector2 scale, float alpha, bool interactable,
             bool blocks, bool clipped, RectF clip);
  void DrawRange(Renderer& renderer, std::size_t begin, std::size_t end);
  struct Root {
    const Canvas* canvas;
    std::size_t begin;
    std::size_t end;
  };
  void DispatchKeys(const InputState& input);
  // A key that no text field took; true when a keyboard group used it.
  bool Navigate(Key key);
  struct NavTarget {
    Selectable* widget;
    RectF rect;
    bool interactable;
  };
  void NavTargets(const NavGroup* group, std::vector<NavTarget>& out) const;
  void DrawFocusMark(Renderer& renderer);
  // While the mark shows: a focus outside the topmost group goes to that group's last or
  // first widget (a dialog opened or closed by the keyboard takes or gives back the focus).
  void FollowTopGroup();
  // The widget `group` would give the focus to among navTargets_ (an index into it).
  std::size_t EntryOf(const NavGroup* group) const;
  PointerHandler* HandlerFrom(GameObject* go, bool wantsDrag, GameObject** owner) const;
  bool InteractableAt(GameObject* go) const;

  std::bitset<InputState::kMaxEventsPerFrame> takenByFocus_;
  std::vector<Handle<Canvas>> canvases_;
  std::vector<Node> nodes_;
  std::vector<Root> roots_;  // node ranges, world canvases first
  std::vector<Canvas*> worldCanvases_;
  ShapeBatch batch_;
  std::vector<Graphic*> graphics_;  // scratch of DrawRange
  // Where the latest walk read its objects and their rectangles. The tree is much the same from
  // one layout to the next, so the next one asks for all of it at once before walking: the walk
  // goes from parent to child and would otherwise wait for each object in turn.
  std::vector<const void*> hot_;
  std::vector<const void*> hotNext_;

  // Pointer state between frames.
  Handle<GameObject> pressTarget_;  // object of the press handler
  Handle<GameObject> dragTarget_;   // object of the drag handler
  bool pressing_ = false;
  bool dragging_ = false;
  PointF pressPos_;
  PointF lastPos_;
  Handle<Component> focus_;
  KeyboardHandler* focusHandler_ = nullptr;
  Handle<Selectable> navFocus_;
  bool navVisible_ = false;
  std::vector<NavTarget> navTargets_;
};

}  // namespace engine
