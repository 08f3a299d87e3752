#pragma once
// The world camera: a centre in world units, a zoom (output pixels per world unit) and an
// output size; y grows upwards in the world and downwards on screen. The follow rig moves the
// centre toward a target with exponential smoothing that does not depend on the frame rate.
#include "engine/gfx/Geometry.h"

namespace engine {

class Camera2D {
 public:
  void SetViewport(float width, float height) {
    width_ = width;
    height_ = height;
  }
  void SetCentre(PointF c) { centre_ = c; }
  PointF Centre() const { return centre_; }
  // Pixels per world unit; kept within [1, 10000].
  void SetZoom(float pixelsPerUnit);
  float Zoom() const { return zoom_; }

  PointF WorldToScreen(PointF world) const;
  PointF ScreenToWorld(PointF screen) const;
  // The world rectangle on screen (x, y: lower left corner), for culling.
  RectF VisibleWorld() const;

  // Follow rig: each Follow(dt) moves the centre the fraction 1 - exp(-dt / smoothTime) of the
  // way to the target; smoothTime 0 snaps.
  void SetFollowTarget(PointF target) {
    target_ = target;
    hasTarget_ = true;
  }
  void ClearFollowTarget() { hasTarget_ = false; }
  void SetSmoothTime(float seconds) { smooth_ = seconds < 0 ? 0 : seconds; }
  void Follow(float dt);

 private:
  PointF centre_;
  float zoom_ = 64;
  float width_ = 1280;
  float height_ = 720;
  PointF target_;
  bool hasTarget_ = false;
  float smooth_ = 0.1f;
};

}  // namespace engine
