#pragma once
// One-line helpers that place the scene object of a component: positions, scale, angles, rectangles,
// parents, layers, and the UI point of a world position.
#include <string_view>

#include "host/scene/Component.h"
#include "host/scene/GameObject.h"
#include "host/ui/Image.h"
#include "host/platform/Math.h"
#include "host/scene/RectTransform.h"
#include "host/scene/Ref.h"
#include "host/scene/Transform.h"

namespace DarozEzud {

class TransformUtility {
 public:
  // The rectangle transform of the object, or null (with an error) when it has a plain transform.
  static Host::RectTransform* RectOf(const Host::Transform& transform);
  static void SetPosition(const Host::Component& com, Host::Vector3 pos);
  static void SetLocalPosition(const Host::Component& com, Host::Vector3 pos);
  static void SetAnchorLocalPos(const Host::Image& image, Host::Vector3 pos);
  static void SetScale(const Host::Component& com, Host::Vector3 size);
  // Degrees.
  static void SetLocalAngle(const Host::Component& com, Host::Vector3 angle);
  // The signed angle in degrees from `from` to `to`: negative when `to` lies anticlockwise of `from`,
  // 0 when either is a zero vector.
  static float Vector2Angle(Host::Vector2 from, Host::Vector2 to);
  // The rectangle setters do nothing, and the getters give zero, with an error, without a rectangle.
  static void SetAnchorSizeDelta(const Host::Component& com, Host::Vector2 size);
  static void SetAnchorPos(const Host::Component& com, Host::Vector2 pos);
  static Host::Vector2 GetAnchorSize(const Host::Component& com);
  static Host::Vector2 GetAnchoredPosition(const Host::Component& com);
  static void SetParent(const Host::Component& com, const Host::Component* parent, bool worldPositionStays);
  static Host::Rect GetRect(const Host::Component& com);
  static Host::RectTransform* GetRectTf(const Host::Component& com);
  template <class T>
  static Host::Ref<T> GetCom(const Host::GameObject& object) {
    return object.GetComponent<T>();
  }
  template <class T>
  static Host::Ref<T> GetCom(const Host::Component& com) {
    return com.GetComponent<T>();
  }
  // Rebuilds the meshes of the graphics below a rectangle at once.
  static void ForceLayout(const Host::Component& com);
  // A layer outside 0 to 31, or a name no layer has, is refused with an error.
  static void SetLayer(const Host::Component& com, int layer);
  static void SetLayer(const Host::Component& com, std::string_view layerName);
  // The application's UI root's point for a world position; zero, with an error, before the
  // application object is up.
  static Host::Vector2 ToUIPos(Host::Vector3 worldPos);
};

}  // namespace DarozEzud
