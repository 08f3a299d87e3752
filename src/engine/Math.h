/*
 * Provides plain value types whose operators return new values, except the compound assignments,
 * which change the left side. Nothing is clamped or checked: interpolation accepts factors outside
 * 0..1, colour channels may leave their range, and dividing by zero follows float rules.
 */
#pragma once
// Small value types for positions, directions and colours. Units: world units for positions,
// degrees for angles, 0..1 float channels for colours.
#include <cmath>

namespace engine {

struct Vector2 {
  float x = 0.0F;
  float y = 0.0F;

  constexpr Vector2() = default;
  constexpr Vector2(float xv, float yv) : x(xv), y(yv) {}

  constexpr Vector2 operator+(Vector2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vector2 operator-(Vector2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vector2 operator-() const { return {-x, -y}; }
  constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
  constexpr Vector2 operator/(float s) const { return {x / s, y / s}; }
  constexpr Vector2& operator+=(Vector2 o) {
    x += o.x;
    y += o.y;
    return *this;
  }
  constexpr Vector2& operator-=(Vector2 o) {
    x -= o.x;
    y -= o.y;
    return *this;
  }
  // Compares the floats exactly, without a tolerance, so two results that differ only by rounding
  // are unequal. Compare a distance with a small limit instead.
  constexpr bool operator==(const Vector2&) const = default;

  // Skips the square root, so it suits comparisons against a squared limit: (3, 4) gives 25, while
  // magnitude() gives 5.
  constexpr float sqrMagnitude() const { return x * x + y * y; }
  float magnitude() const { return std::sqrt(sqrMagnitude()); }
  static constexpr float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
  static float Distance(Vector2 a, Vector2 b) { return (a - b).magnitude(); }
  // Factors outside 0..1 extrapolate: between x = 2 and x = 6, t = 0.25 gives 3 and t = 1.5 gives
  // 8.
  static constexpr Vector2 Lerp(Vector2 a, Vector2 b, float t) { return a + (b - a) * t; }
};

struct Vector3 {
  float x = 0.0F;
  float y = 0.0F;
  float z = 0.0F;

  constexpr Vector3() = default;
  constexpr Vector3(float xv, float yv, float zv = 0.0F) : x(xv), y(yv), z(zv) {}
  // Widening sets z to 0 and is implicit, while narrowing below drops z and must be written out.
  // Thus Vector3 + Vector2 compiles, but Vector2 + Vector3 does not.
  constexpr Vector3(Vector2 v)
      : x(v.x), y(v.y) {}  // NOLINT: implicit like the 2D/3D mix game code uses

  constexpr explicit operator Vector2() const { return {x, y}; }
  constexpr Vector3 operator+(Vector3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vector3 operator-(Vector3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vector3 operator-() const { return {-x, -y, -z}; }
  constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
  constexpr Vector3& operator+=(Vector3 o) {
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
  }
  constexpr Vector3& operator-=(Vector3 o) {
    x -= o.x;
    y -= o.y;
    z -= o.z;
    return *this;
  }
  constexpr bool operator==(const Vector3&) const = default;

  constexpr float sqrMagnitude() const { return x * x + y * y + z * z; }
  float magnitude() const { return std::sqrt(sqrMagnitude()); }
  // Multiplies component by component: (2, 3, 4) and (1, 0, 2) give (2, 0, 8).
  static constexpr Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  static float Distance(Vector3 a, Vector3 b) { return (a - b).magnitude(); }
  static constexpr Vector3 Lerp(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }
  static constexpr Vector3 One() { return {1.0F, 1.0F, 1.0F}; }
};

// A default Color is opaque black, since alpha starts at 1 and the other channels at 0.
struct Color {
  float r = 0.0F;
  float g = 0.0F;
  float b = 0.0F;
  float a = 1.0F;

  constexpr Color() = default;
  constexpr Color(float rv, float gv, float bv, float av = 1.0F) : r(rv), g(gv), b(bv), a(av) {}
  constexpr bool operator==(const Color&) const = default;
  // Alpha blends independently of the other channels. Halfway from Clear() to White() is (0.5,
  // 0.5, 0.5, 0.5), a half-transparent grey, because Clear() is black with zero alpha.
  static constexpr Color Lerp(Color x, Color y, float t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
            x.a + (y.a - x.a) * t};
  }
  static constexpr Color White() { return {1.0F, 1.0F, 1.0F, 1.0F}; }
  static constexpr Color Black() { return {0.0F, 0.0F, 0.0F, 1.0F}; }
  static constexpr Color Clear() { return {0.0F, 0.0F, 0.0F, 0.0F}; }
};

}  // namespace engine
