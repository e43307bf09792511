#pragma once
// Rotations as unit quaternions, single precision. Euler angles are in degrees and apply about Z, then
// X, then Y, as the engine's transforms do; angles read back lie in [0, 360).
#include "host/Math.h"

namespace Host {

struct Quaternion {
  float x = 0, y = 0, z = 0, w = 1;
  template <class V> void Fields(V& v) { v("x", x); v("y", y); v("z", z); v("w", w); }
  friend bool operator==(const Quaternion&, const Quaternion&) = default;

  static Quaternion identity() { return {}; }
  static Quaternion Euler(float xDegrees, float yDegrees, float zDegrees);
  static Quaternion Euler(const Vector3& degrees) { return Euler(degrees.x, degrees.y, degrees.z); }
  static Quaternion AngleAxis(float degrees, const Vector3& axis);
  static Quaternion Inverse(const Quaternion& rotation);
  // The angle in degrees between two rotations.
  static float Angle(const Quaternion& a, const Quaternion& b);

  Vector3 eulerAngles() const;
  Quaternion normalized() const;

  Quaternion operator*(const Quaternion& o) const;
  Vector3 operator*(const Vector3& point) const;
};

}  // namespace Host
