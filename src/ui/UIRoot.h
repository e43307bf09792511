#pragma once
// The component on the UI root object: at start-up it locks the screen to portrait and works out the
// safe area and the UI scale, and it holds the five layer objects under which windows are placed.
#include <cstdint>

#include "host/scene/Behaviour.h"
#include "host/platform/Math.h"
#include "host/scene/Ref.h"
#include "host/scene/Transform.h"

namespace DarozEzud {

// The layers windows belong to; spaced by 1000 so that each value is the sorting base of its windows.
enum class UILayer : std::int32_t {
  BACKGROUND = 0,
  NORMAL = 1000,
  POPUP = 2000,
  LOADING = 3000,
  GUIDE = 4000,
};

class UIRoot : public Host::Behaviour {
 public:
  // For the game's own use.
  float MaskTopPadding = 0;
  Host::Ref<Host::Transform> BackLayer;
  Host::Ref<Host::Transform> NormalLayer;
  Host::Ref<Host::Transform> PopupLayer;
  Host::Ref<Host::Transform> LoadingLayer;
  Host::Ref<Host::Transform> GuideLayer;
  // UI units per screen pixel, horizontally and vertically; computed by Init.
  float SafeRatio_X = 0;
  float SafeRatio_Y = 0;

  // Portrait only, the resolution applied again, the notch query, the safe area, the ratios and the
  // adapter's scale, in that order. The app root component calls it when it is created.
  void Init();
  // The parent of the layer's windows; nothing for a value that is not one of the five layers.
  Host::Ref<Host::Transform> GetLayer(UILayer layer) const;
  // A screen point in UI units from the safe area's lower-left corner.
  Host::Vector2 ScreenToUIPoint(Host::Vector2 screenPoint) const;
  // A world position as the app's scene camera shows it, in UI units; zero, with an error, without a
  // scene camera.
  Host::Vector2 WorldToUIPoint(Host::Vector3 worldPosition) const;
  // The scene camera's position (x, y) in the world; zero, with an error, without a scene camera.
  Host::Vector2 GetOffSet() const;

  template <class V>
  void Fields(V& v) {
    v("MaskTopPadding", MaskTopPadding);
    v("BackLayer", BackLayer);
    v("NormalLayer", NormalLayer);
    v("PopupLayer", PopupLayer);
    v("LoadingLayer", LoadingLayer);
    v("GuideLayer", GuideLayer);
  }
};

}  // namespace DarozEzud
