#pragma once
// The presentation services of the running program: the renderer (window, off-screen target or
// none), the world camera, input, the UI system, tweens, the 2D physics world and the audio
// device, plus the lists of what draws. Components reach it through Current(); when there is
// none (pure logic tests) they do nothing.
//
// With a MainLoop, Attach() adds, in the loop's order:
//   input hook:        input.BeginFrame(), SDL events, UI layout, pointer routing
//   end-of-frame hook: tweens advance by the frame's delta time
//   render hook:       RenderFrame() (world sprites by sorting layer and order, the vision
//                      light's darkness, other lights, UI canvases), a requested screenshot,
//                      Present()
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/Handle.h"
#include "engine/Math.h"
#include "engine/anim/TweenRunner.h"
#include "engine/audio/AudioDevice.h"
#include "engine/gfx/Camera2D.h"
#include "engine/gfx/Renderer.h"
#include "engine/gfx/SdlRenderer.h"
#include "engine/gfx/ShapeBatch.h"
#include "engine/input/InputState.h"
#include "engine/light/VisibilityPolygon.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/ui/UiSystem.h"

namespace engine {

class Canvas;
class Light2D;
class MainLoop;
class ShadowCaster2D;
class Sprite;
class SpriteRenderer;

class Presentation {
 public:
  enum class Mode { Headless, Window, Offscreen };
  struct Options {
    Mode mode = Mode::Headless;
    int width = 1280;  // logical resolution
    int height = 720;
    std::string title = "Skarvel";
    bool sound = false;  // open the audio device (else silent)
    // How a window draws (SdlRenderer::Drawing; Auto picks by the machine).
    SdlRenderer::Drawing drawing = SdlRenderer::Drawing::Auto;
  };

  explicit Presentation(const Options& options);
  ~Presentation();
  Presentation(const Presentation&) = delete;
  Presentation& operator=(const Presentation&) = delete;

  static Presentation* Current();

  // False when the window or target could not be made; the renderer is then the null one.
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  Renderer& renderer() { return *renderer_; }
  Camera2D& camera() { return camera_; }
  InputState& input() { return input_; }
  UiSystem& ui() { return ui_; }
  TweenRunner& tweens() { return tweens_; }
  PhysicsWorld& physics() { return physics_; }
  AudioDevice& audio() { return *audio_; }
  // Where sounds are heard from (world units). While listenerFollowsCamera is set it is the
  // camera centre, updated at the end of every frame.
  Vector2 listener;
  bool listenerFollowsCamera = true;

  Color clearColor{0.05f, 0.06f, 0.09f, 1};
  Color darknessColor{0.0f, 0.0f, 0.02f, 1};

  void Attach(MainLoop& loop);
  // One input step (what the input hook does); tests call it after scripting `input()`.
  // Returns false when the user closed the window.
  bool PollInput(bool readSystemEvents = true);
  void RenderFrame();
  // Writes the frame drawn at frame number `frame` (Time::frameCount) to a PNG file.
  void RequestScreenshot(std::string path, std::int64_t frame);
  bool screenshotWritten() const { return screenshotWritten_; }
  bool closeRequested() const { return closeRequested_; }

  // Registration of what draws; done by the components themselves.
  std::uint64_t Register(SpriteRenderer* r);
  void Unregister(SpriteRenderer* r);
  void Register(Light2D* l);
  void Unregister(Light2D* l);
  void Register(ShadowCaster2D* s);
  void Unregister(ShadowCaster2D* s);

  // The vision polygon of the latest frame in world units (tests and queries).
  const std::vector<PointF>& VisionPolygon() const { return vision_; }
  // Whether the vision light sees the world point `p` now: within its reach, with no shadow
  // caster between. True when no vision light is on (nothing is hidden then). Reads the
  // casters' current places, so it agrees with the frame about to be drawn.
  bool SeenByVision(PointF p);
  // Whether it sees any of `points` (the same answer as asking SeenByVision of each in turn;
  // the casters are gathered once for all of them).
  bool SeenByVisionAny(std::span<const PointF> points);

 private:
  void DrawWorld();
  void DrawLights();
  void CaptureIfDue();

  std::string error_;
  std::unique_ptr<Renderer> renderer_;
  SdlRenderer* sdl_ = nullptr;
  std::unique_ptr<AudioDevice> audio_;
  Camera2D camera_;
  InputState input_;
  UiSystem ui_;
  TweenRunner tweens_;
  PhysicsWorld physics_;
  ShapeBatch batch_;

  std::vector<Handle<SpriteRenderer>> sprites_;
  std::vector<Handle<Light2D>> lights_;
  std::vector<Handle<ShadowCaster2D>> casters_;
  std::uint64_t serial_ = 0;
  std::vector<WallSegment> walls_;
  std::vector<WallSegment> sightWalls_;  // scratch of SeenByVision
  std::vector<PointF> vision_;
  std::vector<PointF> screenPoly_;
  std::vector<Vertex> glow_;
  std::shared_ptr<const Sprite> profileSprite_;  // the light sprite profile_ was read from
  std::vector<Rgba8> profile_;

  std::string shotPath_;
  std::int64_t shotFrame_ = -1;
  bool screenshotWritten_ = false;
  bool closeRequested_ = false;
  MainLoop* loop_ = nullptr;
  std::vector<std::uint64_t> hooks_;
  Presentation* previous_ = nullptr;
};

}  // namespace engine
