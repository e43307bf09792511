#pragma once
// Small value types of the engine: vectors, colours and rectangles, single precision as on the device.
#include <cmath>

namespace Host {

struct Vector2 {
  float x = 0, y = 0;
  template <class V> void Fields(V& v) { v("x", x); v("y", y); }
  friend bool operator==(const Vector2&, const Vector2&) = default;
  Vector2 operator+(const Vector2& o) const { return {x + o.x, y + o.y}; }
  Vector2 operator-(const Vector2& o) const { return {x - o.x, y - o.y}; }
  Vector2 operator*(float s) const { return {x * s, y * s}; }
};

struct Vector3 {
  float x = 0, y = 0, z = 0;
  template <class V> void Fields(V& v) { v("x", x); v("y", y); v("z", z); }
  friend bool operator==(const Vector3&, const Vector3&) = default;
  Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
  static Vector3 one() { return {1, 1, 1}; }
};

struct Vector4 {
  float x = 0, y = 0, z = 0, w = 0;
  template <class V> void Fields(V& v) { v("x", x); v("y", y); v("z", z); v("w", w); }
  friend bool operator==(const Vector4&, const Vector4&) = default;
};

// Colour with channels from 0 to 1.
struct Color {
  float r = 0, g = 0, b = 0, a = 1;
  template <class V> void Fields(V& v) { v("r", r); v("g", g); v("b", b); v("a", a); }
  friend bool operator==(const Color&, const Color&) = default;
};

// Colour with 8-bit channels.
struct Color32 {
  unsigned char r = 0, g = 0, b = 0, a = 255;
  template <class V> void Fields(V& v) { v("r", r); v("g", g); v("b", b); v("a", a); }
  friend bool operator==(const Color32&, const Color32&) = default;
};

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  template <class V> void Fields(V& v) { v("x", x); v("y", y); v("width", width); v("height", height); }
  friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace Host
