#pragma once
// Where UI lands on the screen: the camera a canvas is seen through and the screen rectangle of a part
// of a UI object. What draws the UI and what finds the UI under the pointer share these, so that a
// click lands on what is seen.
#include "host/platform/Math.h"

namespace Host {

class Camera;
class Canvas;
class Transform;

namespace CanvasGeometry {

// The camera of a canvas seen through one; null for an overlay canvas, which lies on the screen itself.
Camera* CameraOf(const Canvas& canvas);

// The screen rectangle (pixels, origin bottom-left) that holds `local` of `node` as `camera` sees it
// (null: an overlay). A rotated rectangle gives the rectangle around it. Width and height are zero
// when the corners do not reach finite screen points.
Rect ScreenRect(const Transform& node, const Rect& local, Camera* camera);

// The part that two rectangles share; width and height zero when they do not meet.
Rect Intersect(const Rect& a, const Rect& b);
bool Contains(const Rect& rect, Vector2 point);

// Whether `node` is drawn, and hit, as part of `canvas`'s walk: it is active, and it is not a nested
// canvas drawn in its own place.
bool InWalkOf(Transform& node, const Canvas& canvas);

}  // namespace CanvasGeometry
}  // namespace Host
