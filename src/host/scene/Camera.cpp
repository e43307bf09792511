#include "host/scene/Camera.h"

#include <cmath>
#include <numbers>

#include "host/scene/ComponentRegistry.h"
#include "host/platform/Quaternion.h"
#include "host/platform/Screen.h"
#include "host/scene/Transform.h"

namespace Host {

DZ_REGISTER_COMPONENT(Camera, "Camera");

Camera::Camera() = default;

Camera::~Camera() = default;

int Camera::pixelWidth() const { return _pixelWidth > 0 ? _pixelWidth : Screen::width(); }

int Camera::pixelHeight() const { return _pixelHeight > 0 ? _pixelHeight : Screen::height(); }

float Camera::aspect() const {
  const int height = pixelHeight();
  return height > 0 ? static_cast<float>(pixelWidth()) / static_cast<float>(height) : 1.0f;
}

void Camera::SetPixelSize(int width, int height) {
  _pixelWidth = width > 0 && height > 0 ? width : 0;
  _pixelHeight = width > 0 && height > 0 ? height : 0;
}

Vector2 Camera::HalfExtent(float distance) const {
  const float halfHeight = _orthographic
                               ? _orthographicSize
                               : std::tan(_fieldOfView * std::numbers::pi_v<float> / 360.0f) * distance;
  return {halfHeight * aspect(), halfHeight};
}

Vector3 Camera::WorldToViewportPoint(const Vector3& world) const {
  // View space ignores the camera's scale, as a view matrix does.
  const Vector3 view = Quaternion::Inverse(transform()->rotation()) * (world - transform()->position());
  const Vector2 half = HalfExtent(view.z);
  if (half.x == 0 || half.y == 0) return {0.5f, 0.5f, view.z};
  return {(view.x / half.x + 1) * 0.5f, (view.y / half.y + 1) * 0.5f, view.z};
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
  const Vector3 viewport = WorldToViewportPoint(world);
  return {viewport.x * static_cast<float>(pixelWidth()), viewport.y * static_cast<float>(pixelHeight()), viewport.z};
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& screen) const {
  const Vector2 half = HalfExtent(screen.z);
  const float width = static_cast<float>(pixelWidth()), height = static_cast<float>(pixelHeight());
  const Vector3 view{(width > 0 ? screen.x / width * 2 - 1 : 0) * half.x, (height > 0 ? screen.y / height * 2 - 1 : 0) * half.y,
                     screen.z};
  return transform()->position() + transform()->rotation() * view;
}

}  // namespace Host
