#pragma once
// Frame timing, read by game code; written only by the MainLoop. Seconds throughout.
#include <cstdint>

namespace engine {

class Time {
 public:
  // Length of one physics step: 1/60 s, fixed.
  static constexpr float kFixedDeltaTime = 1.0F / 60.0F;

  // Scaled seconds of this frame (inside FixedUpdate: the fixed step length).
  static float deltaTime();
  static float unscaledDeltaTime() { return static_cast<float>(s_.unscaledDelta); }
  static float fixedDeltaTime() { return kFixedDeltaTime; }
  // Scaled game time at the start of this frame (inside FixedUpdate: of this physics step).
  static float time() { return static_cast<float>(timeAsDouble()); }
  static double timeAsDouble();
  // Scaled game time at the start of this frame, also inside a physics step: the clock of
  // delayed calls and WaitForSeconds.
  static double frameTime() { return s_.time; }
  static float unscaledTime() { return static_cast<float>(s_.unscaledTime); }
  // Real seconds since the main loop started (read from its clock at each call).
  static double realtimeSinceStartup();
  // Frames begun so far; the first frame is 1, 0 before the first frame.
  static std::int64_t frameCount() { return s_.frameCount; }
  static float timeScale() { return s_.timeScale; }
  // 0 pauses game time and physics steps; negative values are taken as 0.
  static void SetTimeScale(float scale) { s_.timeScale = scale < 0.0F ? 0.0F : scale; }
  // Longest frame the loop accounts for; a longer stall counts as this much (seconds).
  static float maximumDeltaTime() { return static_cast<float>(s_.maximumDelta); }
  static bool inFixedTimeStep() { return s_.inFixedStep; }
  static double fixedTime() { return s_.fixedTime; }

 private:
  friend class MainLoop;
  struct State {
    double unscaledDelta = 0.0;
    double delta = 0.0;
    double time = 0.0;
    double unscaledTime = 0.0;
    double fixedTime = 0.0;
    double maximumDelta = 1.0 / 3.0;
    std::int64_t frameCount = 0;
    float timeScale = 1.0F;
    bool inFixedStep = false;
    double (*realtime)(void*) = nullptr;  // reads the loop's clock
    void* realtimeContext = nullptr;
  };
  static State s_;
};

}  // namespace engine
