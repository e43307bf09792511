#pragma once
// The surface UI graphics draw on: every graphic belongs to the nearest Canvas above it. A root canvas
// is drawn over the screen (overlay), in front of a camera, or placed in the world like any object and
// seen through its camera; canvases are drawn in order of sorting layer, then sorting order. A nested
// canvas with overrideSorting takes its own place in that order.
#include <string>
#include <vector>

#include "host/scene/Behaviour.h"
#include "host/scene/Camera.h"
#include "host/scene/Ref.h"

namespace Host {

class RectTransform;

enum class RenderMode : int { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

// Vertex channels beyond position, colour and uv0 that the canvas hands to shaders; flags.
enum class AdditionalCanvasShaderChannels : int {
  None = 0,
  TexCoord1 = 1,
  TexCoord2 = 2,
  TexCoord3 = 4,
  Normal = 8,
  Tangent = 16,
};
constexpr AdditionalCanvasShaderChannels operator|(AdditionalCanvasShaderChannels a, AdditionalCanvasShaderChannels b) {
  return static_cast<AdditionalCanvasShaderChannels>(static_cast<int>(a) | static_cast<int>(b));
}
constexpr bool HasChannel(AdditionalCanvasShaderChannels set, AdditionalCanvasShaderChannels channel) {
  return (static_cast<int>(set) & static_cast<int>(channel)) == static_cast<int>(channel);
}

class Canvas final : public Behaviour {
 public:
  Canvas();
  ~Canvas() override;

  RenderMode renderMode() const { return _renderMode; }
  void set_renderMode(RenderMode mode) { _renderMode = mode; }
  // The camera of screen-space-camera and world-space canvases.
  Ref<Camera> worldCamera() const { return _worldCamera; }
  void set_worldCamera(Ref<Camera> camera) { _worldCamera = std::move(camera); }
  // Distance in front of the camera of a screen-space-camera canvas.
  float planeDistance() const { return _planeDistance; }
  void set_planeDistance(float distance) { _planeDistance = distance; }

  const std::string& sortingLayerName() const { return _sortingLayerName; }
  void set_sortingLayerName(std::string name) { _sortingLayerName = std::move(name); }
  // The layer's place in SortingLayers(); an unknown name sorts with the first layer.
  int sortingLayerValue() const;
  int sortingOrder() const { return _sortingOrder; }
  void set_sortingOrder(int order) { _sortingOrder = order; }
  bool overrideSorting() const { return _overrideSorting; }
  void set_overrideSorting(bool value) { _overrideSorting = value; }

  AdditionalCanvasShaderChannels additionalShaderChannels() const { return _additionalShaderChannels; }
  void set_additionalShaderChannels(AdditionalCanvasShaderChannels channels) { _additionalShaderChannels = channels; }

  // Screen pixels per canvas unit of a screen-space canvas (set by its CanvasScaler).
  float scaleFactor() const { return _scaleFactor; }
  // Values of zero or less are refused with a console error.
  void set_scaleFactor(float factor);

  // No enabled Canvas above it.
  bool isRootCanvas() const;
  // The topmost enabled canvas of its hierarchy (itself for a root canvas).
  Canvas* rootCanvas() const;
  // A root canvas, or a nested one with overrideSorting: drawn in its own place in the order.
  bool drawnInOwnPlace() const { return _overrideSorting || isRootCanvas(); }

  // Places a screen-space root canvas over the screen as it is now: size, position and scale.
  void UpdatePlacement();

  // Sorting layers in drawing order; by default "Default", then "UI".
  static const std::vector<std::string>& SortingLayers();
  static void SetSortingLayers(std::vector<std::string> names);

  // Every enabled canvas that is drawn in its own place, in drawing order (ties keep hierarchy order).
  static std::vector<Canvas*> DrawOrder();

  void OnEnable() override;
  void LateUpdate() override;

  template <class V>
  void Fields(V& v) {
    v("renderMode", _renderMode);
    v("worldCamera", _worldCamera);
    v("planeDistance", _planeDistance);
    v("sortingLayerName", _sortingLayerName);
    v("sortingOrder", _sortingOrder);
    v("overrideSorting", _overrideSorting);
    v("additionalShaderChannels", _additionalShaderChannels);
  }

 private:
  RectTransform* rect() const;

  RenderMode _renderMode = RenderMode::ScreenSpaceOverlay;
  Ref<Camera> _worldCamera;
  float _planeDistance = 100;
  std::string _sortingLayerName = "Default";
  int _sortingOrder = 0;
  bool _overrideSorting = false;
  AdditionalCanvasShaderChannels _additionalShaderChannels = AdditionalCanvasShaderChannels::None;
  float _scaleFactor = 1;
};

// Keeps a screen-space canvas's scale factor in step with the screen: a constant factor, or a reference
// resolution matched by width, by height or between the two.
class CanvasScaler final : public Behaviour {
 public:
  enum class ScaleMode : int { ConstantPixelSize = 0, ScaleWithScreenSize = 1 };

  ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
  float scaleFactor = 1;
  Vector2 referenceResolution{800, 600};
  // 0 matches the width, 1 the height; between them the factor is blended on a logarithmic scale.
  float matchWidthOrHeight = 0;

  // The factor for a screen of this size.
  float FactorFor(int screenWidth, int screenHeight) const;

  void OnEnable() override { Apply(); }
  void Update() override { Apply(); }

  template <class V>
  void Fields(V& v) {
    v("uiScaleMode", uiScaleMode);
    v("scaleFactor", scaleFactor);
    v("referenceResolution", referenceResolution);
    v("matchWidthOrHeight", matchWidthOrHeight);
  }

 private:
  void Apply();
};

}  // namespace Host
