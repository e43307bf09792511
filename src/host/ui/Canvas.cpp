/*
 * Fits root canvases to the screen or to a camera's view, derives their scale factor from the
 * screen size, and sorts canvases for drawing. UpdatePlacement runs on enabling and in LateUpdate,
 * using the factor that CanvasScaler::Apply passes to set_scaleFactor. Nested and world-space
 * canvases keep their own placement. Sorting layers are one shared list of names, and a name's
 * position in it is its sort value.
 */
#include "host/ui/Canvas.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "host/scene/ComponentRegistry.h"
#include "host/platform/Console.h"
#include "host/scene/RectTransform.h"
#include "host/scene/SceneGraph.h"
#include "host/platform/Screen.h"

namespace Host {

DZ_REGISTER_COMPONENT(Canvas, "Canvas");
DZ_REGISTER_COMPONENT(CanvasScaler, "CanvasScaler");

namespace {

std::vector<std::string>& Layers() {
  static std::vector<std::string> layers{"Default", "UI"};
  return layers;
}

// The enabled canvas on `transform`'s object, or null.
Canvas* CanvasOn(const Transform* transform) {
  auto canvas = transform->gameObject()->GetComponent<Canvas>();
  return canvas && canvas->enabled() ? canvas.get() : nullptr;
}

// Visits a parent before its children, and siblings in order. An inactive object ends the walk for
// its whole subtree.
void Walk(Transform* transform, const std::function<void(GameObject&)>& visit) {
  GameObject& object = *transform->gameObject();
  if (!object.activeInHierarchy()) return;
  visit(object);
  for (int i = 0; i < transform->childCount(); ++i) Walk(transform->GetChild(i), visit);
}

}  // namespace

Canvas::Canvas() = default;
Canvas::~Canvas() = default;

int Canvas::sortingLayerValue() const {
  const auto& layers = Layers();
  auto it = std::find(layers.begin(), layers.end(), _sortingLayerName);
  // An unknown name sorts like the first layer; in the initial list "UI" gives 1.
  return it == layers.end() ? 0 : static_cast<int>(it - layers.begin());
}

void Canvas::set_scaleFactor(float factor) {
  // The negated test also refuses NaN. The factor is a divisor in UpdatePlacement, so zero must
  // not get through.
  if (!(factor > 0) || !std::isfinite(factor)) {
    Console::LogError("Canvas.scaleFactor must be a positive number, not " + std::to_string(factor));
    return;
  }
  _scaleFactor = factor;
}

bool Canvas::isRootCanvas() const {
  for (const Transform* up = transform()->parent(); up; up = up->parent()) {
    if (CanvasOn(up)) return false;
  }
  return true;
}

Canvas* Canvas::rootCanvas() const {
  Canvas* top = const_cast<Canvas*>(this);
  // Goes on to the top instead of stopping at the first match, so the outermost enabled canvas
  // wins. Disabled ones in between are passed over.
  for (const Transform* up = transform()->parent(); up; up = up->parent()) {
    if (Canvas* canvas = CanvasOn(up)) top = canvas;
  }
  return top;
}

RectTransform* Canvas::rect() const { return dynamic_cast<RectTransform*>(transform()); }

void Canvas::UpdatePlacement() {
  RectTransform* area = rect();
  if (!area || !isRootCanvas() || _renderMode == RenderMode::WorldSpace) return;
  const float width = static_cast<float>(Screen::width());
  const float height = static_cast<float>(Screen::height());
  area->set_pivot({0.5f, 0.5f});
  area->set_anchorMin({0.5f, 0.5f});
  area->set_anchorMax({0.5f, 0.5f});
  // Size times scale covers the screen: at 1920 pixels and factor 2 the canvas is 960 units wide
  // and scaled by 2.
  area->set_sizeDelta({width / _scaleFactor, height / _scaleFactor});
  Camera* camera = _worldCamera.get();
  if (_renderMode == RenderMode::ScreenSpaceOverlay || !camera) {
    // Overlay canvases live in screen pixels: the world position is the pixel position.
    area->set_rotation({});
    area->set_position({width * 0.5f, height * 0.5f, 0});
    area->set_localScale({_scaleFactor, _scaleFactor, _scaleFactor});
    return;
  }
  const Transform& eye = *camera->transform();
  const Vector3 forward = eye.TransformDirection({0, 0, 1});
  area->set_rotation(eye.rotation());
  area->set_position(eye.position() + forward * _planeDistance);
  const float pixels = static_cast<float>(camera->pixelHeight());
  constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;
  // The height of the view at the plane distance. A perspective camera with a 90 degree field of
  // view sees 20 units at distance 10; an orthographic one sees the same height at any distance.
  const float viewHeight = camera->orthographic()
                               ? 2 * camera->orthographicSize()
                               : 2 * _planeDistance * std::tan(camera->fieldOfView() * 0.5f * kDegreesToRadians);
  // World units per pixel, times the factor. With a view height of 10, 1000 pixels and factor 2,
  // the scale is 0.02, and a canvas 500 units high fills the 10 units.
  const float scale = viewHeight / pixels * _scaleFactor;
  area->set_localScale({scale, scale, scale});
}

void Canvas::OnEnable() { UpdatePlacement(); }

void Canvas::LateUpdate() { UpdatePlacement(); }

const std::vector<std::string>& Canvas::SortingLayers() { return Layers(); }

void Canvas::SetSortingLayers(std::vector<std::string> names) {
  if (names.empty()) {
    Console::LogError("Canvas.SetSortingLayers: at least one sorting layer is needed");
    return;
  }
  // Canvases look up their layer by name on each sort, so a new list takes effect at the next
  // DrawOrder.
  Layers() = std::move(names);
}

std::vector<Canvas*> Canvas::DrawOrder() {
  std::vector<Canvas*> canvases;
  for (GameObject* root : SceneGraph::AllRoots()) {
    Walk(root->transform(), [&canvases](GameObject& object) {
      auto canvas = object.GetComponent<Canvas>();
      if (canvas && canvas->enabled() && canvas->drawnInOwnPlace()) canvases.push_back(canvas.get());
    });
  }
  // Stable, so canvases with equal layer and order stay in the sequence of the walk, parents
  // before children.
  std::stable_sort(canvases.begin(), canvases.end(), [](const Canvas* a, const Canvas* b) {
    if (a->sortingLayerValue() != b->sortingLayerValue()) return a->sortingLayerValue() < b->sortingLayerValue();
    return a->sortingOrder() < b->sortingOrder();
  });
  return canvases;
}

float CanvasScaler::FactorFor(int screenWidth, int screenHeight) const {
  if (uiScaleMode == ScaleMode::ConstantPixelSize) return scaleFactor;
  if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || screenWidth <= 0 || screenHeight <= 0) return 1;
  const float match = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
  const float logWidth = std::log2(static_cast<float>(screenWidth) / referenceResolution.x);
  const float logHeight = std::log2(static_cast<float>(screenHeight) / referenceResolution.y);
  // Blending logarithms treats doubling and halving evenly. With width ratio 4, height ratio 1 and
  // match 0.5, the logs 2 and 0 blend to 1 and the factor is 2, not the plain average of 2.5.
  return std::exp2(logWidth + (logHeight - logWidth) * match);
}

void CanvasScaler::Apply() {
  auto canvas = GetComponent<Canvas>();
  if (!canvas || !canvas->isRootCanvas() || canvas->renderMode() == RenderMode::WorldSpace) return;
  const float factor = FactorFor(Screen::width(), Screen::height());
  // ConstantPixelSize returns the field unchecked; an unusable value is dropped here without a
  // console error, and the canvas keeps its last factor.
  if (factor > 0 && std::isfinite(factor)) canvas->set_scaleFactor(factor);
}

}  // namespace Host
