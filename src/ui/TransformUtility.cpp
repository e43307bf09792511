/*
 * Forwards placement calls to the transform or game object behind a component, checking what each
 * call needs first. Helpers that need a rectangle go through RectFor, which logs the failure under
 * the helper's name, so callers only test for null. Position, scale, angle and parent work on a
 * plain transform too. ToUIPos depends on shared application state, the UI root, and passes the
 * conversion on to it.
 */
#include "ui/TransformUtility.h"

#include <algorithm>
#include <cmath>

#include "core/MirselApp.h"
#include "diagnostics/Log.h"
#include "host/ui/Graphic.h"
#include "host/scene/LayerMask.h"
#include "ui/UIRoot.h"

namespace DarozEzud {

namespace {
// The operation is the public helper's name, so the log line shows which call failed; the caller
// decides what to do with the null.
Host::RectTransform* RectFor(const Host::Component& com, const char* operation) {
  auto* rect = dynamic_cast<Host::RectTransform*>(com.transform());
  if (!rect) DZ_LOG_ERROR("TransformUtility.{0}: '{1}' has no rectangle transform", operation, com.gameObject()->name());
  return rect;
}
}  // namespace

Host::RectTransform* TransformUtility::RectOf(const Host::Transform& transform) { return RectFor(transform, "RectOf"); }

void TransformUtility::SetPosition(const Host::Component& com, Host::Vector3 pos) { com.transform()->set_position(pos); }

void TransformUtility::SetLocalPosition(const Host::Component& com, Host::Vector3 pos) {
  com.transform()->set_localPosition(pos);
}

void TransformUtility::SetAnchorLocalPos(const Host::Image& image, Host::Vector3 pos) {
  // An anchored position is two-dimensional here, so z is dropped.
  if (auto* rect = RectFor(image, "SetAnchorLocalPos")) rect->set_anchoredPosition({pos.x, pos.y});
}

void TransformUtility::SetScale(const Host::Component& com, Host::Vector3 size) { com.transform()->set_localScale(size); }

void TransformUtility::SetLocalAngle(const Host::Component& com, Host::Vector3 angle) {
  com.transform()->set_localEulerAngles(angle);
}

float TransformUtility::Vector2Angle(Host::Vector2 from, Host::Vector2 to) {
  // The product of the squared lengths is taken under one root, in double, so that it does not
  // overflow where a float product would.
  const double d = std::sqrt(static_cast<double>(from.x * from.x + from.y * from.y) *
                             static_cast<double>(to.x * to.x + to.y * to.y));
  float angle = 0;
  // Below this limit the division would be by zero or nearly so, and the angle stays 0.
  if (d >= 1e-15) {
    // Rounding can push the cosine of parallel vectors just past 1, where acos returns NaN.
    const double cosine = std::clamp((from.x * to.x + from.y * to.y) / d, -1.0, 1.0);
    angle = static_cast<float>(std::acos(cosine)) * 57.29578f;
  }
  // The cross product gives the side: from (1,0) to (0,1) it is 1, so the result is -90. For
  // opposite vectors such as (1,0) and (-1,0) it is 0, and the result is +180.
  return from.x * to.y - from.y * to.x > 0 ? -angle : angle;
}

void TransformUtility::SetAnchorSizeDelta(const Host::Component& com, Host::Vector2 size) {
  if (auto* rect = RectFor(com, "SetAnchorSizeDelta")) rect->set_sizeDelta(size);
}

void TransformUtility::SetAnchorPos(const Host::Component& com, Host::Vector2 pos) {
  if (auto* rect = RectFor(com, "SetAnchorPos")) rect->set_anchoredPosition(pos);
}

Host::Vector2 TransformUtility::GetAnchorSize(const Host::Component& com) {
  auto* rect = RectFor(com, "GetAnchorSize");
  // This is the value SetAnchorSizeDelta writes; GetRect reads the rectangle itself.
  return rect ? rect->sizeDelta() : Host::Vector2{};
}

Host::Vector2 TransformUtility::GetAnchoredPosition(const Host::Component& com) {
  auto* rect = RectFor(com, "GetAnchoredPosition");
  return rect ? rect->anchoredPosition() : Host::Vector2{};
}

void TransformUtility::SetParent(const Host::Component& com, const Host::Component* parent, bool worldPositionStays) {
  // A null parent is allowed and passes an empty reference on.
  com.transform()->SetParent(parent ? Host::Ref<Host::Transform>(parent->transform()) : nullptr, worldPositionStays);
}

Host::Rect TransformUtility::GetRect(const Host::Component& com) {
  auto* rect = RectFor(com, "GetRect");
  // An empty rectangle can therefore also mean that there was none; only the log tells them apart.
  return rect ? rect->rect() : Host::Rect{};
}

Host::RectTransform* TransformUtility::GetRectTf(const Host::Component& com) { return RectFor(com, "GetRectTf"); }

void TransformUtility::ForceLayout(const Host::Component& com) {
  // Tests the transform directly instead of through RectFor, so an object without a rectangle is
  // skipped with no error.
  if (!dynamic_cast<Host::RectTransform*>(com.transform())) return;
  for (auto& graphic : com.gameObject()->GetComponentsInChildren<Host::Graphic>(true)) graphic->Rebuild();
}

void TransformUtility::SetLayer(const Host::Component& com, int layer) {
  // The object keeps its present layer when the number is refused.
  if (layer < 0 || layer >= Host::LayerMask::LayerCount) {
    DZ_LOG_ERROR("TransformUtility.SetLayer: layer {0} is outside 0 to 31", layer);
    return;
  }
  com.gameObject()->set_layer(layer);
}

void TransformUtility::SetLayer(const Host::Component& com, std::string_view layerName) {
  const int layer = Host::LayerMask::NameToLayer(layerName);
  // A negative number is the lookup's answer for an unknown name, and must not reach set_layer.
  if (layer < 0) {
    DZ_LOG_ERROR("TransformUtility.SetLayer: no layer is named {0}", layerName);
    return;
  }
  com.gameObject()->set_layer(layer);
}

Host::Vector2 TransformUtility::ToUIPos(Host::Vector3 worldPos) {
  // The root is checked on each call, so a call made too early gets the zero point, which looks
  // like a real position to the caller.
  if (!MirselApp::UIRoot) {
    DZ_LOG_ERROR("TransformUtility.ToUIPos: the application has no UI root yet");
    return {};
  }
  return MirselApp::UIRoot->WorldToUIPoint(worldPos);
}

}  // namespace DarozEzud
