#pragma once
// A raw image that fills its rectangle with a sprite tiled between its fixed borders. When enabled it
// renders the tiled picture once, with the compute program's kernel "CSMain", into a target of the
// widget's size and shows that target; disabling it gives the target back.
#include <array>
#include <memory>

#include "host/assets/ComputeBuffer.h"
#include "host/assets/ComputeShader.h"
#include "host/ui/RawImage.h"
#include "host/assets/RenderTexture.h"
#include "host/assets/Sprite.h"
#include "ui/IUITileImage.h"
#include "ui/TileData.h"

namespace DarozEzud {

class UITileImage : public Host::RawImage, public IUITileImage {
 public:
  static constexpr int BufferCount = 12;

  std::shared_ptr<Host::ComputeShader> TileSpriteCS;
  Host::Color OtherCol{1, 1, 1, 1};
  std::shared_ptr<Host::Sprite> Sprite;
  int KernerID = 0;
  const int ShaderID_InputTex;
  const int ShaderID_Result;
  const int ShaderID_Buffer;

  UITileImage();

  // Renders the tiled sprite into the target and shows it; a missing sprite or program is fatal to the
  // widget's picture, a failing program call is logged and leaves the widget as it was.
  void UpdateImage();
  // Gives the buffer and the target back and forgets the data, so the next enabling starts afresh from
  // the sizes of that moment.
  void Release();
  // The picture is rendered on enabling only.
  void Refresh() override {}

  void OnEnable() override;
  void OnDisable() override;

  // The target in use, or null.
  const std::shared_ptr<Host::RenderTexture>& target() const;

  template <class V>
  void Fields(V& v) {
    Host::RawImage::Fields(v);
    v("TileSpriteCS", TileSpriteCS);
    v("OtherCol", OtherCol);
    v("Sprite", Sprite);
  }

 private:
  // Made on first use and kept while enabled, so a resize is seen only after the next enabling. None
  // while the widget has no area to tile.
  const std::array<TileData, 1>* Datas();
  // Made on first use; none on a device without compute shaders.
  Host::ComputeBuffer* Buffer();
  const std::shared_ptr<Host::RenderTexture>& RenderTarget();

  std::shared_ptr<Host::ComputeBuffer> _computeBuffer;
  std::unique_ptr<std::array<TileData, 1>> _dataArray;
  std::shared_ptr<Host::RenderTexture> _runtimeRT;
  std::shared_ptr<Host::RenderTexture> _editorRT;
};

}  // namespace DarozEzud
