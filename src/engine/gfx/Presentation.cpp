#include "engine/gfx/Presentation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/Application.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/MainLoop.h"
#include "engine/Time.h"
#include "engine/gfx/NullRenderer.h"
#include "engine/gfx/PngWriter.h"
#include "engine/gfx/SdlRenderer.h"
#include "engine/gfx/ShapePainter.h"
#include "engine/gfx/SoftRenderer.h"
#include "engine/gfx/SpriteRenderer.h"
#include "engine/input/InputPump.h"
#include "engine/light/DarknessMesh.h"
#include "engine/light/Light2D.h"
#include "engine/light/ShadowCaster2D.h"
#include "engine/ui/Canvas.h"

namespace engine {

namespace {
Presentation* g_current = nullptr;

template <class T>
void Drop(std::vector<Handle<T>>& list, T* item) {
  std::erase_if(list, [&](const Handle<T>& h) { return !h || h.Get() == item; });
}

// Components register in OnEnable and leave in OnDisable, which alternate, so a plain append
// never duplicates; dead entries are dropped on the way out.
template <class T>
void Add(std::vector<Handle<T>>& list, T* item) {
  list.emplace_back(item);
}
}  // namespace

Presentation* Presentation::Current() { return g_current; }

Presentation::Presentation(const Options& o) {
  if (o.mode == Mode::Window) {
    // Without any display to talk to, SDL would only probe its drivers and fail.
    const bool display =
        std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("SDL_VIDEODRIVER");
    if (display) {
      auto r = SdlRenderer::CreateWindowed(o.title, o.width, o.height, &error_, o.drawing);
      sdl_ = r.get();
      renderer_ = std::move(r);
      if (sdl_) InputPump::SetTextInput(false);  // on only while a text field has the focus
    } else {
      error_ = "no DISPLAY or WAYLAND_DISPLAY set";
    }
  } else if (o.mode == Mode::Offscreen) {
    renderer_ = std::make_unique<SoftRenderer>(o.width, o.height);
  }
  if (!renderer_) renderer_ = std::make_unique<NullRenderer>(o.width, o.height);
  audio_ = o.sound ? AudioDevice::OpenDefault() : AudioDevice::Silent();
  camera_.SetViewport(static_cast<float>(o.width), static_cast<float>(o.height));
  previous_ = g_current;
  g_current = this;
}

Presentation::~Presentation() {
  // The loop may be gone already (it was made after this); its hooks went with it.
  if (loop_ && MainLoop::Current() == loop_) {
    for (auto id : hooks_) loop_->RemoveHook(id);
  }
  g_current = previous_;
}

void Presentation::Attach(MainLoop& loop) {
  loop_ = &loop;
  hooks_.push_back(loop.AddInputHook([this] {
    if (!PollInput() && !closeRequested_) {
      closeRequested_ = true;
      Application::Quit();
    }
  }));
  hooks_.push_back(loop.AddEndOfFrameHook([this] {
    tweens_.Update(Time::deltaTime());
    if (listenerFollowsCamera) listener = {camera_.Centre().x, camera_.Centre().y};
  }));
  hooks_.push_back(loop.AddRenderHook([this] {
    RenderFrame();
    CaptureIfDue();
    renderer_->Present();
  }));
}

bool Presentation::PollInput(bool readSystemEvents) {
  bool open = true;
  if (readSystemEvents) {
    input_.BeginFrame();
    if (sdl_) open = InputPump::Poll(input_, sdl_);
  }
  ui_.Layout(static_cast<float>(renderer_->Width()), static_cast<float>(renderer_->Height()),
             &camera_);
  ui_.Dispatch(input_);
  return open;
}

std::uint64_t Presentation::Register(SpriteRenderer* r) {
  Add(sprites_, r);
  return ++serial_;
}
void Presentation::Unregister(SpriteRenderer* r) { Drop(sprites_, r); }
void Presentation::Register(Light2D* l) { Add(lights_, l); }
void Presentation::Unregister(Light2D* l) { Drop(lights_, l); }
void Presentation::Register(ShadowCaster2D* s) { Add(casters_, s); }
void Presentation::Unregister(ShadowCaster2D* s) { Drop(casters_, s); }

void Presentation::RenderFrame() {
  renderer_->Clear(ToRgba8(clearColor));
  ui_.Layout(static_cast<float>(renderer_->Width()), static_cast<float>(renderer_->Height()),
             &camera_);
  DrawWorld();
  DrawLights();
  ui_.Draw(*renderer_);
}

void Presentation::DrawWorld() {
  // Sprites and world canvases in one order: sorting layer, then order, then enabling order
  // (canvases after sprites of the same layer and order).
  struct Item {
    int layer;
    int order;
    std::uint64_t serial;
    SpriteRenderer* sprite;
    const Canvas* canvas;
  };
  thread_local std::vector<Item> list;
  list.clear();
  for (const auto& h : sprites_) {
    SpriteRenderer* r = h.Get();
    if (r && r->isActiveAndEnabled()) {
      list.push_back({r->sortingLayerID, r->sortingOrder, r->enableSerial(), r, nullptr});
    }
  }
  for (const Canvas* c : ui_.WorldCanvases()) {
    list.push_back({c->sortingLayerID, c->sortingOrder, ~std::uint64_t{0}, nullptr, c});
  }
  std::sort(list.begin(), list.end(), [](const Item& a, const Item& b) {
    if (a.layer != b.layer) return a.layer < b.layer;
    if (a.order != b.order) return a.order < b.order;
    return a.serial < b.serial;
  });
  const RectF view = camera_.VisibleWorld();
  const float zoom = camera_.Zoom();
  for (const Item& item : list) {
    if (item.canvas) {
      batch_.Flush(*renderer_);
      ui_.DrawCanvas(*renderer_, item.canvas);
      continue;
    }
    SpriteRenderer* r = item.sprite;
    const Transform* t = r->transform();
    const Vector3 pos = t->position();
    const Vector3 scale = t->lossyScale();
    const AnimationPose& pose = r->pose;
    const float w = r->size.x * std::fabs(scale.x) * pose.scale.x;
    const float h = r->size.y * std::fabs(scale.y) * pose.scale.y;
    const float reach = std::max(w, h);
    if (pos.x + reach < view.x || pos.x - reach > view.x + view.w || pos.y + reach < view.y ||
        pos.y - reach > view.y + view.h) {
      continue;  // off screen
    }
    const PointF c = camera_.WorldToScreen({pos.x + pose.offset.x, pos.y + pose.offset.y});
    const RectF rect{c.x - w * zoom / 2, c.y - h * zoom / 2, w * zoom, h * zoom};
    const bool flip = r->flipX != (scale.x < 0);
    ShapePainter::Paint(batch_, r->sprite.get(), rect, t->rotation() + pose.rotation, r->color,
                        pose.alpha, r->material.get(), flip);
    if (r->sprite && r->sprite->shape() == SpriteShape::Texture) {
      if (const TextureId tex = r->sprite->TextureOn(*renderer_)) {
        batch_.Flush(*renderer_);
        renderer_->DrawTexture(tex, rect, ToRgba8(r->color));
      }
    }
  }
  batch_.Flush(*renderer_);
}

namespace {
// Entries of the vision light's falloff read from its sprite, centre to reach (about one per
// pixel and a half of the reach; the backend interpolates between them).
constexpr int kFalloffSamples = 256;
}  // namespace

void Presentation::DrawLights() {
  vision_.clear();
  Light2D* vision = nullptr;
  for (const auto& h : lights_) {
    Light2D* l = h.Get();
    if (!l || !l->isActiveAndEnabled()) continue;
    if (l->isVision && !vision) {
      vision = l;
      continue;
    }
    // Other lights: a soft glow of their colour.
    const Vector3 p = l->transform()->position();
    const PointF c = camera_.WorldToScreen({p.x, p.y});
    const float r = l->size * camera_.Zoom();
    batch_.Circle(c, r, ToRgba8(l->color, 0.5f), 40);
    batch_.Circle(c, r * 0.5f, ToRgba8(l->color, 0.5f), 40);
  }
  batch_.Flush(*renderer_);
  if (!vision) return;

  const Vector3 lp = vision->transform()->position();
  const PointF origin{lp.x, lp.y};
  walls_.clear();
  for (const auto& h : casters_) {
    const ShadowCaster2D* s = h.Get();
    if (s && s->isActiveAndEnabled() && s->castsShadows) s->AppendSegments(walls_, origin);
  }
  VisibilityPolygon::Compute(origin, std::max(vision->size, 0.0f), walls_, vision_);

  const PointF centre = camera_.WorldToScreen(origin);
  screenPoly_.clear();
  for (PointF p : vision_) screenPoly_.push_back(camera_.WorldToScreen(p));
  const auto w = static_cast<float>(renderer_->Width());
  const auto h = static_cast<float>(renderer_->Height());
  const float reach = 2 * (w + h) + std::hypot(centre.x, centre.y);
  Color dark = darknessColor;
  dark.a = std::clamp(vision->darkness, 0.0f, 1.0f);
  const Sprite* sprite = vision->sprite.get();
  const float radius = std::max(vision->size * camera_.Zoom(), 1.0f);
  if (vision->sprite != profileSprite_) {
    profileSprite_ = vision->sprite;
    profile_ = sprite ? sprite->Profile(kFalloffSamples) : std::vector<Rgba8>{};
  }
  if (renderer_->DrawLightMask(centre, screenPoly_, ToRgba8(dark), radius, profile_)) return;
  DarknessMesh::Build(centre, screenPoly_, reach, ToRgba8(dark), 0, batch_, w, h);
  batch_.Flush(*renderer_);

  // The light's sprite is its falloff, mapped over the reach and cut to what is seen.
  const TextureId tex = sprite ? sprite->TextureOn(*renderer_) : 0;
  if (tex == 0 || screenPoly_.size() < 3) return;
  // The outline's corners lie on the reach, so rounding puts some of them a hair beyond it;
  // a backend may refuse the whole call for a coordinate outside the texture (the light then
  // shows flat, without its fade), so they are held to its edge.
  auto uv = [&](PointF p) {
    return PointF{std::clamp(0.5f + (p.x - centre.x) / (2 * radius), 0.0f, 1.0f),
                  std::clamp(0.5f + (p.y - centre.y) / (2 * radius), 0.0f, 1.0f)};
  };
  glow_.clear();
  const Rgba8 tint =
      ToRgba8(vision->color.a > 0 ? Color{vision->color.r, vision->color.g, vision->color.b, 1}
                                  : Color::White());
  for (std::size_t i = 0; i < screenPoly_.size(); ++i) {
    const PointF a = screenPoly_[i];
    const PointF b = screenPoly_[(i + 1) % screenPoly_.size()];
    glow_.push_back({centre, tint, uv(centre)});
    glow_.push_back({a, tint, uv(a)});
    glow_.push_back({b, tint, uv(b)});
  }
  renderer_->FillTriangles(glow_, tex);
}

bool Presentation::SeenByVision(PointF p) {
  const Light2D* vision = nullptr;
  for (const auto& h : lights_) {
    const Light2D* l = h.Get();
    if (l != nullptr && l->isActiveAndEnabled() && l->isVision) {
      vision = l;
      break;
    }
  }
  if (vision == nullptr) return true;
  const Vector3 lp = vision->transform()->position();
  const PointF o{lp.x, lp.y};
  const float dx = p.x - o.x;
  const float dy = p.y - o.y;
  const float reach = std::max(vision->size, 0.0f);
  if (!(dx * dx + dy * dy <= reach * reach)) return false;
  sightWalls_.clear();
  for (const auto& h : casters_) {
    const ShadowCaster2D* s = h.Get();
    if (s && s->isActiveAndEnabled() && s->castsShadows) s->AppendSegments(sightWalls_, o);
  }
  // The sight line o -> p is blocked by a segment it crosses before reaching p.
  for (const WallSegment& w : sightWalls_) {
    const float sx = w.b.x - w.a.x;
    const float sy = w.b.y - w.a.y;
    const float denom = dx * sy - dy * sx;
    if (std::fabs(denom) < 1e-9f) continue;
    const float ax = w.a.x - o.x;
    const float ay = w.a.y - o.y;
    const float t = (ax * sy - ay * sx) / denom;  // along the sight line, 0..1
    const float u = (ax * dy - ay * dx) / denom;  // along the segment, 0..1
    if (t >= 0 && t < 1 && u >= 0 && u <= 1) return false;
  }
  return true;
}

void Presentation::RequestScreenshot(std::string path, std::int64_t frame) {
  shotPath_ = std::move(path);
  shotFrame_ = frame;
  screenshotWritten_ = false;
}

void Presentation::CaptureIfDue() {
  if (shotPath_.empty() || Time::frameCount() != shotFrame_) return;
  std::vector<std::uint8_t> rgba;
  int w = 0;
  int h = 0;
  if (!renderer_->ReadPixels(rgba, w, h)) {
    Log::Warning("screenshot: this renderer has no pixels to read");
    return;
  }
  screenshotWritten_ = PngWriter::Write(shotPath_, w, h, rgba);
  if (!screenshotWritten_) Log::Warning("screenshot: could not write %s", shotPath_.c_str());
}

}  // namespace engine
