#pragma once
// Rotations as unit quaternions, single precision. Euler angles are in degrees and apply about Z, then
// X, then Y, as the engine's transforms do; angles read back lie in [0, 360).
#include <algorithm>
#include <cmath>
#include <numbers>

#include "host/platform/Math.h"

namespace Host {

struct Quaternion {
  float x = 0, y = 0, z = 0, w = 1;
  template <class V> void Fields(V& v) { v("x", x); v("y", y); v("z", z); v("w", w); }
  friend bool operator==(const Quaternion&, const Quaternion&) = default;

  static Quaternion identity() { return {}; }

  static Quaternion Euler(float xDegrees, float yDegrees, float zDegrees) {
    const Quaternion aboutX = AngleAxis(xDegrees, {1, 0, 0});
    const Quaternion aboutY = AngleAxis(yDegrees, {0, 1, 0});
    const Quaternion aboutZ = AngleAxis(zDegrees, {0, 0, 1});
    return aboutY * aboutX * aboutZ;
  }
  static Quaternion Euler(const Vector3& degrees) { return Euler(degrees.x, degrees.y, degrees.z); }

  static Quaternion AngleAxis(float degrees, const Vector3& axis) {
    const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    if (length == 0) return identity();
    const float half = degrees * std::numbers::pi_v<float> / 360.0f;
    const float s = std::sin(half) / length;
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(half)};
  }

  static Quaternion Inverse(const Quaternion& q) {
    const float norm = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (norm == 0) return identity();
    return {-q.x / norm, -q.y / norm, -q.z / norm, q.w / norm};
  }

  // The angle in degrees between two rotations.
  static float Angle(const Quaternion& a, const Quaternion& b) {
    const float dot = std::min(std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w), 1.0f);
    return 2.0f * std::acos(dot) * 180.0f / std::numbers::pi_v<float>;
  }

  Vector3 eulerAngles() const {
    // From the rotation matrix of Ry * Rx * Rz: m12 = -sin(x).
    const float m00 = 1 - 2 * (y * y + z * z), m02 = 2 * (x * z + w * y);
    const float m10 = 2 * (x * y + w * z), m11 = 1 - 2 * (x * x + z * z), m12 = 2 * (y * z - w * x);
    const float m20 = 2 * (x * z - w * y), m22 = 1 - 2 * (x * x + y * y);
    const float sinX = std::clamp(-m12, -1.0f, 1.0f);
    float ax = std::asin(sinX), ay, az;
    if (std::fabs(sinX) < 0.9999f) {
      ay = std::atan2(m02, m22);
      az = std::atan2(m10, m11);
    } else {
      // Looking straight up or down: Y and Z turn about the same axis; put it all in Y.
      ay = std::atan2(-m20, m00);
      az = 0;
    }
    return {Degrees360(ax), Degrees360(ay), Degrees360(az)};
  }

  Quaternion normalized() const {
    const float length = std::sqrt(x * x + y * y + z * z + w * w);
    if (length == 0) return identity();
    return {x / length, y / length, z / length, w / length};
  }

  Quaternion operator*(const Quaternion& o) const {
    return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
            w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
  }

  Vector3 operator*(const Vector3& v) const {
    // v + 2w(q x v) + 2 q x (q x v), for a unit quaternion q.
    const Vector3 q{x, y, z};
    const Vector3 t = Cross(q, v) * 2.0f;
    return v + t * w + Cross(q, t);
  }

 private:
  static Vector3 Cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  static float Degrees360(float radians) {
    float degrees = radians * 180.0f / std::numbers::pi_v<float>;
    degrees = std::fmod(degrees, 360.0f);
    if (degrees < 0) degrees += 360.0f;
    if (degrees >= 360.0f) degrees -= 360.0f;
    return degrees;
  }
};

}  // namespace Host
