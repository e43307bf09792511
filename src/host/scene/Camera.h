#pragma once
// A camera: orthographic or perspective projection of the world onto a pixel area, looking along its
// transform's forward (+Z) axis. Enough for placing UI and mapping world points to screen pixels.
#include "host/scene/Behaviour.h"
#include "host/platform/Math.h"

namespace Host {

class Camera final : public Behaviour {
 public:
  Camera();
  ~Camera() override;

  bool orthographic() const { return _orthographic; }
  void set_orthographic(bool value) { _orthographic = value; }
  // Half the view's height in world units, for orthographic cameras.
  float orthographicSize() const { return _orthographicSize; }
  void set_orthographicSize(float value) { _orthographicSize = value; }
  // Vertical field of view in degrees, for perspective cameras.
  float fieldOfView() const { return _fieldOfView; }
  void set_fieldOfView(float value) { _fieldOfView = value; }
  float nearClipPlane() const { return _nearClipPlane; }
  void set_nearClipPlane(float value) { _nearClipPlane = value; }
  float farClipPlane() const { return _farClipPlane; }
  void set_farClipPlane(float value) { _farClipPlane = value; }
  float depth() const { return _depth; }
  void set_depth(float value) { _depth = value; }

  // The pixel area: the screen's size unless set for this camera (a render target's size).
  int pixelWidth() const;
  int pixelHeight() const;
  float aspect() const;
  // Zero for either goes back to the screen's size.
  void SetPixelSize(int width, int height);

  // x, y in pixels from the bottom-left; z the distance in front of the camera in world units.
  Vector3 WorldToScreenPoint(const Vector3& world) const;
  Vector3 ScreenToWorldPoint(const Vector3& screen) const;
  // x, y from 0 to 1 across the view.
  Vector3 WorldToViewportPoint(const Vector3& world) const;

  template <class V>
  void Fields(V& v) {
    v("orthographic", _orthographic);
    v("orthographicSize", _orthographicSize);
    v("fieldOfView", _fieldOfView);
    v("nearClipPlane", _nearClipPlane);
    v("farClipPlane", _farClipPlane);
    v("depth", _depth);
  }

 private:
  // View-space x and y at which a point at `distance` reaches the view's edge.
  Vector2 HalfExtent(float distance) const;

  bool _orthographic = false;
  float _orthographicSize = 5;
  float _fieldOfView = 60;
  float _nearClipPlane = 0.3f;
  float _farClipPlane = 1000;
  float _depth = 0;
  int _pixelWidth = 0;
  int _pixelHeight = 0;
};

}  // namespace Host
