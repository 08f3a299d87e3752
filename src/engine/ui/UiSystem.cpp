/*
 * Flattens the canvas trees into one node list and answers everything else from it. Drawing reads
 * the list forwards; raycasts and the search for the top keyboard group read it backwards, as
 * later nodes lie on top. Layout has to run before Dispatch and Draw, which use the rectangles and
 * flags it left. Nodes hold handles that are checked at each use, since callbacks may destroy
 * objects between layouts. Two focuses live side by side: focus_ is the component that takes text,
 * navFocus_ the widget worked by keys, and a key gets to the second only while the first is empty.
 */
#include "engine/ui/UiSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/gfx/Camera2D.h"
#include "engine/gfx/Renderer.h"
#include "engine/input/InputState.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/NavGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"

namespace engine {

namespace {

// The overlap runs from the larger near edge to the smaller far edge. For x 0 to 10 and x 6 to 20
// that is x 6, width 4. Rectangles that miss each other get size zero, not a negative one.
RectF Intersect(const RectF& a, const RectF& b) {
  const float x0 = std::max(a.x, b.x);
  const float y0 = std::max(a.y, b.y);
  const float x1 = std::min(a.x + a.w, b.x + b.w);
  const float y1 = std::min(a.y + a.h, b.y + b.h);
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// The search starts at the parent, so a canvas does not count itself. A canvas below an enabled
// one is walked as part of that tree; as a root of its own its nodes would be listed twice.
bool HasCanvasAncestor(const GameObject& go) {
  for (const Transform* t = go.GetTransform()->parent(); t; t = t->parent()) {
    if (const auto* c = t->gameObject()->GetComponent<Canvas>(); c && c->enabled()) return true;
  }
  return false;
}

// Takes null, so the result of a GetComponent or dynamic_cast can go straight in.
bool Live(const Component* c) { return c && c->isActiveAndEnabled(); }

}  // namespace

// One entry per canvas: a second would lay it out and draw it twice.
void UiSystem::Register(Canvas* canvas) {
  for (const auto& h : canvases_) {
    if (h.Get() == canvas) return;
  }
  canvases_.emplace_back(canvas);
}

void UiSystem::Unregister(Canvas* canvas) {
  std::erase_if(canvases_, [&](const Handle<Canvas>& h) { return !h || h.Get() == canvas; });
}

void UiSystem::Layout(float w, float h, const Camera2D* camera) {
  // Only a hint to the processor: an address gone stale since costs a wasted fetch, nothing more.
  for (const void* p : hot_) __builtin_prefetch(p);
  // hot_ still holds the previous walk's addresses. This walk fills hotNext_ and the two swap at
  // the end, so both keep their capacity.
  hotNext_.clear();
  nodes_.clear();
  roots_.clear();
  worldCanvases_.clear();
  std::erase_if(canvases_, [](const Handle<Canvas>& c) { return !c; });
  std::vector<Canvas*> screen;
  for (const auto& c : canvases_) {
    Canvas* canvas = c.Get();
    if (!Live(canvas) || HasCanvasAncestor(*canvas->gameObject())) continue;
    if (!canvas->worldSpace) {
      screen.push_back(canvas);
    } else if (camera) {
      worldCanvases_.push_back(canvas);
    }
  }
  auto byOrder = [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; };
  // Stable, so canvases with equal sortingOrder stay in the order they were registered, and which
  // one is on top does not change from frame to frame.
  std::stable_sort(screen.begin(), screen.end(), byOrder);
  // World canvases come first: everything on the screen canvases is above them.
  for (Canvas* c : worldCanvases_) {
    const Transform* t = c->transform();
    const Vector3 p = t->position();
    const Vector3 s = t->lossyScale();
    // Zero or negative falls back to 100, so the division below is defined. With Zoom() 50 and 100
    // pixels per unit k is 0.5: a canvas 200 wide at scale 1 covers 100 pixels.
    const float ppu = c->pixelsPerUnit > 0 ? c->pixelsPerUnit : 100;
    const float k = camera->Zoom() / ppu;
    // The sign is dropped so that a mirrored canvas still gets a positive size.
    const Vector2 ks{k * std::fabs(s.x), k * std::fabs(s.y)};
    Vector2 size{100, 100};
    Vector2 pivot{0.5f, 0.5f};
    if (const auto* rt = c->GetComponent<RectTransform>()) {
      size = rt->sizeDelta;
      pivot = rt->pivot;
    }
    const PointF at = camera->WorldToScreen({p.x, p.y});
    // pivot.y counts from the bottom while screen y grows downwards, hence 1 - pivot.y. With
    // pivot.y 0 the top is a full height above the position, so the canvas stands on it.
    const RectF rect{at.x - size.x * ks.x * pivot.x, at.y - size.y * ks.y * (1 - pivot.y),
                     size.x * ks.x, size.y * ks.y};
    const std::size_t begin = nodes_.size();
    Visit(*c->gameObject(), rect, ks, 1, true, true, false, rect);
    roots_.push_back({c, begin, nodes_.size()});
  }
  const RectF full{0, 0, w, h};
  for (Canvas* c : screen) {
    const std::size_t begin = nodes_.size();
    Visit(*c->gameObject(), full, {1, 1}, 1, true, true, false, full);
    roots_.push_back({c, begin, nodes_.size()});
  }
  hot_.swap(hotNext_);
  // Has to follow the walks: it looks for the top group in the nodes just built.
  FollowTopGroup();
}

// Adds the object before its children, so children come later in the list and lie above it. Alpha,
// flags and clip are passed by value and narrowed on the way down, so what one branch changes does
// not reach its siblings. An inactive or dying object cuts off its whole branch: nothing below it
// is drawn or hit.
void UiSystem::Visit(GameObject& go, const RectF& parent, Vector2 scale, float alpha,
                     bool interactable, bool blocks, bool clipped, RectF clip) {
  if (!go.ActiveInHierarchy() || go.IsDestroying()) return;
  go.AppendHotAddresses(hotNext_);
  RectF rect = parent;
  if (auto* rt = go.GetComponent<RectTransform>()) {
    hotNext_.push_back(rt);
    // A canvas keeps the rectangle it is handed: Layout has already placed a root, and a nested
    // canvas fills its parent. An object without a RectTransform passes its parent's rectangle on
    // to its children.
    if (!go.GetComponent<Canvas>()) rect = rt->Compute(parent, scale);
    rt->SetLaidOut(rect);
  }
  if (const auto* g = go.GetComponent<CanvasGroup>(); g && g->enabled()) {
    // Alphas multiply down the tree: 0.5 inside 0.5 gives 0.25. Clamping keeps a child from being
    // more opaque than its parent, and a value that is not finite hides the branch.
    alpha *= std::isfinite(g->alpha) ? std::clamp(g->alpha, 0.0f, 1.0f) : 0.0f;
    // A group can only take these away: once false, they stay false for everything below, whatever
    // an inner group says.
    interactable = interactable && g->interactable;
    blocks = blocks && g->blocksRaycasts;
  }
  nodes_.push_back({Handle<GameObject>(&go), rect, std::min(std::fabs(scale.x), std::fabs(scale.y)),
                    alpha, interactable, blocks, clipped, clip});
  // The node is stored before the clip changes, so a scroll view cuts its descendants but not its
  // own graphics. Inside another scroll view the clip is the overlap of both.
  if (Live(go.GetComponent<ScrollRect>())) {
    clip = clipped ? Intersect(clip, rect) : rect;
    clipped = true;
  }
  const Transform* t = go.GetTransform();
  for (std::size_t i = 0; i < t->childCount(); ++i) {
    Visit(*t->GetChild(i)->gameObject(), rect, scale, alpha, interactable, blocks, clipped, clip);
  }
}

// Draws the nodes of one root in list order. Shapes gather in batch_ across nodes and go out only
// when the clip changes or the range ends, and the renderer is left without a clip for whatever
// draws next.
void UiSystem::DrawRange(Renderer& renderer, std::size_t begin, std::size_t end) {
  bool clipOn = false;
  RectF clipRect;
  for (std::size_t i = begin; i < end && i < nodes_.size(); ++i) {
    const Node& n = nodes_[i];
    GameObject* go = n.object.Get();
    // Faded nodes are skipped here but stay in the list: Raycast looks at blocksRaycasts, not at
    // alpha.
    if (!go || n.alpha <= 0) continue;
    std::vector<Graphic*>& graphics = graphics_;
    go->GetComponents(graphics);
    if (graphics.empty()) continue;
    const bool wantClip = n.clipped;
    // Neighbours under an equal clip share a batch. The rectangles are compared only while a clip
    // is wanted, so unclipped nodes do not break the batch over a leftover one.
    if (wantClip != clipOn || (wantClip && !(clipRect.x == n.clip.x && clipRect.y == n.clip.y &&
                                             clipRect.w == n.clip.w && clipRect.h == n.clip.h))) {
      // What has been gathered so far belongs to the old clip and must go out before it changes.
      batch_.Flush(renderer);
      if (wantClip) {
        renderer.SetClip(n.clip);
      } else {
        renderer.ClearClip();
      }
      clipOn = wantClip;
      clipRect = n.clip;
    }
    const auto* sel = go->GetComponent<Selectable>();
    UiDrawContext ctx{renderer, batch_, n.alpha, n.scale};
    for (Graphic* g : graphics) {
      if (!g->enabled()) continue;
      Color tint = Color::White();
      // The state tint goes to the target graphic alone; with no target set, every graphic on the
      // widget's object gets it.
      if (sel && sel->enabled() && (!sel->targetGraphic || sel->targetGraphic.Get() == g)) {
        tint = sel->StateTint();
      }
      const AnimationPose& pose = g->pose;
      RectF r = n.rect;
      // Scales about the centre, then moves; offset.y points up, hence the minus. A 100 by 40
      // rectangle at (0, 0) with scale 0.5 becomes 50 by 20 at (25, 10). Only the drawing changes:
      // raycasts and the focus mark keep the node's rectangle.
      if (pose.scale.x != 1 || pose.scale.y != 1 || pose.offset.x != 0 || pose.offset.y != 0) {
        const float w = r.w * pose.scale.x;
        const float h = r.h * pose.scale.y;
        r = {r.x + (r.w - w) / 2 + pose.offset.x, r.y + (r.h - h) / 2 - pose.offset.y, w, h};
      }
      ctx.alpha = n.alpha * pose.alpha;
      g->Draw(ctx, r, tint);
    }
  }
  // The last shapes must go out while their clip is still set.
  batch_.Flush(renderer);
  if (clipOn) renderer.ClearClip();
}

void UiSystem::Draw(Renderer& renderer) {
  for (const Root& r : roots_) {
    if (!r.canvas->worldSpace) DrawRange(renderer, r.begin, r.end);
  }
  DrawFocusMark(renderer);
}

namespace {

// Starts at the object itself and takes the nearest enabled group, so widgets of a nested group do
// not belong to the outer one. A disabled group is passed over and its widgets fall to the next
// one up.
NavGroup* GroupOf(GameObject* go) {
  for (GameObject* o = go; o;) {
    if (auto* g = o->GetComponent<NavGroup>(); g && g->enabled()) return g;
    const Transform* parent = o->GetTransform()->parent();
    o = parent ? parent->gameObject() : nullptr;
  }
  return nullptr;
}

PointF Centre(const RectF& r) { return {r.x + r.w / 2, r.y + r.h / 2}; }

}  // namespace

// A group faded to zero or with blocksRaycasts off is passed over, so a dialog hidden through its
// CanvasGroup does not hold the keys.
NavGroup* UiSystem::TopNavGroup() const {
  // Screen canvases come after the world ones and draw in node order: the group drawn last is
  // the one on top (a dialog over the menu).
  for (auto it = nodes_.rbegin(); it != nodes_.rend(); ++it) {
    GameObject* go = it->object.Get();
    if (go == nullptr || it->alpha <= 0 || !it->blocksRaycasts) continue;
    if (auto* g = go->GetComponent<NavGroup>(); g && g->enabled()) return g;
  }
  return nullptr;
}

// Replaces the contents of out with the widgets the keys may reach, in node order, which is also
// the order Tab follows. Each must be visible, block raycasts, have an area, be interactable both
// itself and through its canvas groups, and have `group` as its nearest group.
void UiSystem::NavTargets(const NavGroup* group, std::vector<NavTarget>& out) const {
  out.clear();
  if (group == nullptr) return;
  for (const Node& n : nodes_) {
    GameObject* go = n.object.Get();
    if (go == nullptr || n.alpha <= 0 || !n.blocksRaycasts || n.rect.w <= 0 || n.rect.h <= 0) {
      continue;
    }
    auto* sel = go->GetComponent<Selectable>();
    if (!Live(sel) || !sel->interactable || !n.interactable) continue;
    if (GroupOf(go) != group) continue;
    out.push_back({sel, n.rect, n.interactable});
  }
}

// A hidden or disabled widget counts as no focus, yet navFocus_ keeps it, so it is focused again
// on its return if nothing else took the focus meanwhile.
Selectable* UiSystem::NavFocused() const {
  Selectable* s = navFocus_.Get();
  return s != nullptr && s->isActiveAndEnabled() ? s : nullptr;
}

// Also stores the widget as its group's lastFocus, which EntryOf reads when that group gets the
// focus back. Clearing the focus leaves the groups' memory alone.
void UiSystem::SetNavFocus(Selectable* s) {
  navFocus_ = Handle<Selectable>(s);
  navVisible_ = s != nullptr;
  if (s == nullptr) return;
  if (NavGroup* group = GroupOf(s->gameObject())) group->lastFocus = Handle<Selectable>(s);
}

// Tries lastFocus, then firstFocus, then settles for the first target; a remembered widget that is
// not among the targets now is passed over. navTargets_ must already be filled for this group and
// not be empty, or the 0 returned is no valid index.
std::size_t UiSystem::EntryOf(const NavGroup* group) const {
  for (const Selectable* want : {group->lastFocus.Get(), group->firstFocus.Get()}) {
    if (want == nullptr) continue;
    for (std::size_t i = 0; i < navTargets_.size(); ++i) {
      if (navTargets_[i].widget == want) return i;
    }
  }
  return 0;
}

void UiSystem::FollowTopGroup() {
  if (!navVisible_) return;
  NavGroup* group = TopNavGroup();
  if (group == nullptr) return;
  Selectable* focused = NavFocused();
  if (focused != nullptr && GroupOf(focused->gameObject()) == group) {
    // Belonging to the group is not enough: a widget without a node in this layout has no
    // rectangle to mark, so another is chosen.
    for (const Node& n : nodes_) {
      if (n.object.Get() == focused->gameObject()) return;  // shown in the group on top
    }
  }
  NavTargets(group, navTargets_);
  if (navTargets_.empty()) return;
  const bool shown = navVisible_;
  SetNavFocus(navTargets_[EntryOf(group)].widget);
  navVisible_ = shown;
}

// True means a group used the key, and DispatchKeys then marks it as taken; false leaves it for
// others. A key that finds the focus outside the group or the mark hidden is used up by showing
// the focus, so Enter cannot press a widget the player has not seen marked.
bool UiSystem::Navigate(Key key) {
  const bool move = key == Key::Up || key == Key::Down || key == Key::Left || key == Key::Right ||
                    key == Key::Tab;
  const bool press = key == Key::Enter || key == Key::Space;
  if (!move && !press && key != Key::Escape) return false;
  NavGroup* group = TopNavGroup();
  if (group == nullptr) return false;
  // Comes before the targets are gathered, so a group without a usable widget can still be left.
  if (key == Key::Escape) {
    if (!group->HasBack()) return false;
    group->onBack.Invoke();
    return true;
  }
  // Gathered for each key, as an earlier key of the same frame may have pressed something that hid
  // or disabled a widget.
  NavTargets(group, navTargets_);
  if (navTargets_.empty()) return false;
  // The size stands for "not found".
  std::size_t at = navTargets_.size();
  for (std::size_t i = 0; i < navTargets_.size(); ++i) {
    if (navTargets_[i].widget == navFocus_.Get()) at = i;
  }
  if (at == navTargets_.size()) {
    // The focus is elsewhere (another group, or gone): the group's last or first widget takes
    // it, and this key only shows where it is.
    SetNavFocus(navTargets_[EntryOf(group)].widget);
    return true;
  }
  if (!navVisible_) {
    navVisible_ = true;  // the first key after the pointer shows the focus where it is
    return true;
  }
  if (press) {
    const NavTarget t = navTargets_[at];
    // The press is sent as a pointer click at the widget's centre, so widgets need no second path
    // for the keyboard.
    PointerEvent e;
    e.position = e.pressPosition = Centre(t.rect);
    e.interactable = t.interactable;
    e.time = Time::frameTime();
    t.widget->OnPointerClick(e);
    return true;
  }
  if (key == Key::Tab) {
    // Wraps round: with 3 targets, from index 2 the next is (2 + 1) % 3 = 0.
    SetNavFocus(navTargets_[(at + 1) % navTargets_.size()].widget);
    return true;
  }
  // The nearest widget whose centre lies in the direction of the arrow, distance across the
  // arrow counting double, so a row or column is followed before a diagonal jump.
  const PointF from = Centre(navTargets_[at].rect);
  const float dx = key == Key::Left ? -1.0f : key == Key::Right ? 1.0f : 0.0f;
  const float dy = key == Key::Up ? -1.0f : key == Key::Down ? 1.0f : 0.0f;
  // While best equals at, nothing has been found; if no widget lies that way, the focus stays
  // where it is.
  std::size_t best = at;
  float bestScore = 0;
  for (std::size_t i = 0; i < navTargets_.size(); ++i) {
    if (i == at) continue;
    const PointF c = Centre(navTargets_[i].rect);
    // The distance in the arrow's direction; below one pixel the widget is level with the focus or
    // behind it.
    const float along = (c.x - from.x) * dx + (c.y - from.y) * dy;
    if (along < 1) continue;
    const float across = std::fabs((c.x - from.x) * dy) + std::fabs((c.y - from.y) * dx);
    // Going right from (0, 0), a widget at (100, 0) scores 100 and one at (60, 40) scores 60 + 2 *
    // 40 = 140, so the first wins. On a tie the earlier node stays.
    const float score = along + 2 * across;
    if (best == at || score < bestScore) {
      best = i;
      bestScore = score;
    }
  }
  SetNavFocus(navTargets_[best].widget);
  return true;
}

void UiSystem::DrawFocusMark(Renderer& renderer) {
  if (!NavMarkShown()) return;
  // Get() is not null here: NavMarkShown has just found the widget alive.
  const GameObject* target = navFocus_.Get()->gameObject();
  for (const Node& n : nodes_) {
    if (n.object.Get() != target) continue;
    const float o = kFocusMarkOutset;
    const RectF r{n.rect.x - o, n.rect.y - o, n.rect.w + 2 * o, n.rect.h + 2 * o};
    const PointF outline[] = {
        {r.x, r.y}, {r.x + r.w, r.y}, {r.x + r.w, r.y + r.h}, {r.x, r.y + r.h}};
    batch_.Outline(outline, kFocusMarkWidth, Rgba8{255, 214, 51, 255});
    batch_.Flush(renderer);
    return;
  }
}

// A canvas that was not a root in the latest layout has no range and draws nothing.
void UiSystem::DrawCanvas(Renderer& renderer, const Canvas* canvas) {
  for (const Root& r : roots_) {
    if (r.canvas == canvas) DrawRange(renderer, r.begin, r.end);
  }
}

// A node whose graphics are all disabled or not raycast targets lets the point through to what
// lies below it. Parts cut off by a scroll view cannot be hit.
GameObject* UiSystem::Raycast(PointF p) const {
  for (auto it = nodes_.rbegin(); it != nodes_.rend(); ++it) {
    if (!it->blocksRaycasts || !it->rect.Contains(p)) continue;
    if (it->clipped && !it->clip.Contains(p)) continue;
    GameObject* go = it->object.Get();
    if (!go) continue;
    for (const Graphic* g : go->GetComponents<Graphic>()) {
      if (g->enabled() && g->raycastTarget) return go;
    }
  }
  return nullptr;
}

// Climbs from go, which may be null, to the first live handler; owner, when given, receives the
// object it sits on, or null. The cast is there to ask the handler whether it is active, and one
// that is not a Component is passed over.
PointerHandler* UiSystem::HandlerFrom(GameObject* go, bool wantsDrag, GameObject** owner) const {
  for (GameObject* o = go; o;) {
    for (PointerHandler* h : o->GetComponents<PointerHandler>()) {
      const auto* c = dynamic_cast<const Component*>(h);
      if (!Live(c) || (wantsDrag && !h->WantsDrag())) continue;
      if (owner) *owner = o;
      return h;
    }
    const Transform* parent = o->GetTransform()->parent();
    o = parent ? parent->gameObject() : nullptr;
  }
  if (owner) *owner = nullptr;
  return nullptr;
}

// The flag comes from the canvas groups in the latest layout; an object without a node counts as
// not interactable.
bool UiSystem::InteractableAt(GameObject* go) const {
  for (const Node& n : nodes_) {
    if (n.object.Get() == go) return n.interactable;
  }
  return false;
}

// Setting the present owner again does nothing, so no handler hears a needless loss and gain.
// focusHandler_ may be used only while focus_ still resolves, so an owner that was destroyed gets
// no OnFocusLost. The new focus is stored before the old handler is told, so Focused() already
// gives the new owner there.
void UiSystem::SetFocus(Component* owner, KeyboardHandler* handler) {
  Component* current = focus_.Get();
  if (current == owner) return;
  KeyboardHandler* old = current ? focusHandler_ : nullptr;
  focus_ = Handle<Component>(owner);
  focusHandler_ = owner ? handler : nullptr;
  if (old) old->OnFocusLost();
  if (focusHandler_) focusHandler_->OnFocus();
}

// Works in the order press, move, release, wheel, keys, so a press and release that arrive in one
// frame still make a click.
void UiSystem::Dispatch(const InputState& input) {
  const PointF p = input.Pointer();
  // An event's time goes back from the frame's by its age, but not before the previous frame.
  auto at = [](float age) {
    // With an age of 0.03 at time scale 1 and a frame of 0.016, the event goes back 0.016.
    const double back = std::min(static_cast<double>(age * Time::timeScale()),
                                 static_cast<double>(Time::deltaTime()));
    return Time::frameTime() - back;
  };
  auto event = [&](GameObject* owner, float age = 0) {
    PointerEvent e;
    e.position = p;
    e.pressPosition = pressPos_;
    e.delta = {p.x - lastPos_.x, p.y - lastPos_.y};
    e.interactable = InteractableAt(owner);
    e.time = at(age);
    return e;
  };
  // Looks the handler up again for each event, as it may have been disabled or destroyed since the
  // press. A handler found further up is refused, so the rest of a gesture does not pass to a
  // parent.
  auto handlerOf = [&](const Handle<GameObject>& h, bool drag) -> PointerHandler* {
    GameObject* go = h.Get();
    if (!go) return nullptr;
    GameObject* owner = nullptr;
    PointerHandler* handler = HandlerFrom(go, drag, &owner);
    return owner == go ? handler : nullptr;
  };

  if (input.PointerPressed()) {
    navVisible_ = false;  // the pointer is in use: no focus mark until the keyboard is again
    GameObject* hit = Raycast(p);
    if (Component* f = focus_.Get()) {
      bool inside = false;
      // A press on the focused object or anything below it keeps the focus.
      for (GameObject* o = hit; o && !inside;) {
        inside = o == f->gameObject();
        const Transform* parent = o->GetTransform()->parent();
        o = parent ? parent->gameObject() : nullptr;
      }
      if (!inside) SetFocus(nullptr, nullptr);
    }
    GameObject* pressOwner = nullptr;
    GameObject* dragOwner = nullptr;
    // Press and drag are looked up apart, so a child can take the click while a parent takes the
    // drag.
    PointerHandler* press = HandlerFrom(hit, false, &pressOwner);
    HandlerFrom(hit, true, &dragOwner);
    pressTarget_ = Handle<GameObject>(pressOwner);
    dragTarget_ = Handle<GameObject>(dragOwner);
    pressing_ = true;
    dragging_ = false;
    // All state is set before the handler runs, and lastPos_ at p gives the press event a zero
    // delta.
    pressPos_ = lastPos_ = p;
    if (press) press->OnPointerDown(event(pressOwner, input.PressAge()));
  }

  if (pressing_ && (p.x != lastPos_.x || p.y != lastPos_.y)) {
    // Measured from the press, so slow movement adds up. At the default 10, a move of (6, 8) is
    // exactly 10 and still a click; (8, 7) is about 10.6 and a drag.
    if (!dragging_ && std::hypot(p.x - pressPos_.x, p.y - pressPos_.y) > dragThreshold) {
      dragging_ = true;  // no click follows, whether or not anything takes the drag
      if (PointerHandler* d = handlerOf(dragTarget_, true))
        d->OnBeginDrag(event(dragTarget_.Get()));
    }
    if (dragging_) {
      // The frame that begins a drag sends OnDrag as well, so its movement is not lost.
      if (PointerHandler* d = handlerOf(dragTarget_, true)) d->OnDrag(event(dragTarget_.Get()));
    }
    // Moved on only after the events, which take their delta from it.
    lastPos_ = p;
  }

  if (input.PointerReleased() && pressing_) {
    pressing_ = false;
    PointerHandler* press = handlerOf(pressTarget_, false);
    if (press) press->OnPointerUp(event(pressTarget_.Get(), input.ReleaseAge()));
    if (dragging_) {
      if (PointerHandler* d = handlerOf(dragTarget_, true)) d->OnEndDrag(event(dragTarget_.Get()));
    } else if (press) {
      GameObject* nowOwner = nullptr;
      // A click needs the pressed object to be the first handler under the pointer again; released
      // elsewhere, the press ends with OnPointerUp alone.
      HandlerFrom(Raycast(p), false, &nowOwner);
      if (nowOwner && nowOwner == pressTarget_.Get()) {
        press->OnPointerClick(event(nowOwner, input.ReleaseAge()));
      }
    }
    dragging_ = false;
  }

  if (input.WheelDelta() != 0) {
    // The wheel goes to the first handler up from the pointer's target that uses it.
    for (GameObject* o = Raycast(p); o;) {
      bool used = false;
      for (PointerHandler* h : o->GetComponents<PointerHandler>()) {
        if (Live(dynamic_cast<const Component*>(h)) && h->OnScroll(input.WheelDelta())) {
          used = true;
          break;
        }
      }
      if (used) break;
      const Transform* parent = o->GetTransform()->parent();
      o = parent ? parent->gameObject() : nullptr;
    }
  }

  // Last, so a press that moved or dropped the focus decides who gets this frame's keys.
  DispatchKeys(input);
}

void UiSystem::DispatchKeys(const InputState& input) {
  // Events go out one by one in the order they happened, each to whoever holds the focus at
  // that moment: a handler may pass the focus on (a one-character box to the next) or drop it
  // (Enter) while handling one, and the rest of the frame's typing follows it.
  auto handler = [this]() -> KeyboardHandler* {
    // The handler pointer counts only while its component exists, which any event before this one
    // may have ended.
    if (focus_.Get() == nullptr) focusHandler_ = nullptr;
    return focusHandler_;
  };
  takenByFocus_.reset();
  const std::span<const KeyEvent> events = input.Events();
  for (std::size_t i = 0; i < events.size(); ++i) {
    const KeyEvent& e = events[i];
    // Marked before the event is handled, since handling it may drop the focus.
    if (handler() != nullptr) takenByFocus_.set(i);
    if (e.kind == KeyEvent::Kind::Text) {
      // One character at a time, so a field's limit moves the focus rather than dropping text.
      const std::string_view text = input.TextOf(e);
      std::size_t begin = 0;
      while (begin < text.size()) {
        // In UTF-8 every byte of a character after its first has 10 as its top bits, so end stops
        // at the next character: bytes 61 C3 A9 go out as one piece of 1 byte and one of 2.
        std::size_t end = begin + 1;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
        if (KeyboardHandler* h = handler()) h->OnText(text.substr(begin, end - begin));
        begin = end;
      }
    } else if (e.kind == KeyEvent::Kind::Press || e.kind == KeyEvent::Kind::Repeat) {
      if (KeyboardHandler* h = handler()) {
        // Other keys end here too: they are marked as taken and do not reach Navigate, so arrows
        // do not move the widget focus during typing.
        if (e.key == Key::Backspace || e.key == Key::Enter || e.key == Key::Escape) h->OnKey(e.key);
      } else if (Navigate(e.key)) {
        takenByFocus_.set(i);
      }
    }
  }
  // Clears focusHandler_ if the last event destroyed its owner.
  handler();
}

}  // namespace engine
