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
//   Draw(): draws the screen canvases; DrawCanvas() one world canvas (the world pass calls it
//   in sprite order).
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
class Renderer;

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
  PointerHandler* HandlerFrom(GameObject* go, bool wantsDrag, GameObject** owner) const;
  bool InteractableAt(GameObject* go) const;

  std::bitset<InputState::kMaxEventsPerFrame> takenByFocus_;
  std::vector<Handle<Canvas>> canvases_;
  std::vector<Node> nodes_;
  std::vector<Root> roots_;  // node ranges, world canvases first
  std::vector<Canvas*> worldCanvases_;
  ShapeBatch batch_;
  std::vector<Graphic*> graphics_;  // scratch of DrawRange

  // Pointer state between frames.
  Handle<GameObject> pressTarget_;  // object of the press handler
  Handle<GameObject> dragTarget_;   // object of the drag handler
  bool pressing_ = false;
  bool dragging_ = false;
  PointF pressPos_;
  PointF lastPos_;
  Handle<Component> focus_;
  KeyboardHandler* focusHandler_ = nullptr;
};

}  // namespace engine
