#pragma once
// An image that fills its rectangle with its sprite tiled between the sprite's fixed borders, drawn by
// a material whose shader tiles per pixel from the sizes, the borders as shares of the sprite, and the
// fill colour. While the game plays the material is a copy of "Material/SpriteTitle.mat" from the
// asset module; without it the widget keeps the material set on it.
#include <memory>

#include "host/ui/Image.h"
#include "host/assets/Material.h"
#include "ui/IUITileImage.h"

namespace DarozEzud {

class UITileImage2 : public Host::Image, public IUITileImage {
 public:
  static constexpr const char* MaterialPath = "Material/SpriteTitle.mat";
  static constexpr int RenderQueue = 3000;

  const int ShaderID_Color;
  const int ShaderID_Tile;
  const int ShaderID_Size;
  // Sprite width and height, widget width and height.
  Host::Vector4 Size;
  // Left and right borders over the sprite's width, bottom and top borders over its height.
  Host::Vector4 UVTiled;
  Host::Color FillColor{1, 1, 1, 1};

  UITileImage2();

  // Takes a copy of the run-time material once, when the asset module has it.
  void LoadRunTimeMat();
  // Hands the current sprite and widget sizes to the material; nothing without a sprite or a material.
  void Refresh() override;

  const std::shared_ptr<Host::Material>& loadedMaterial() const { return _loadMat; }

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  template <class V>
  void Fields(V& v) {
    Host::Image::Fields(v);
    v("FillColor", FillColor);
  }

 private:
  std::shared_ptr<Host::Material> _loadMat;
};

}  // namespace DarozEzud
