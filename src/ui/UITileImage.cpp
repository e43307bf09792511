/*
 * Renders a tiled sprite with a compute shader and shows the result as the widget's texture.
 * OnEnable calls UpdateImage, which checks its inputs, gathers sizes, borders and colour into one
 * TileData, binds it with the textures and dispatches the kernel. The helpers create their
 * resources on first use and keep them in members until OnDisable calls Release. The sprite and
 * the shader have to be set before enabling, since Refresh does nothing.
 */
#include "ui/UITileImage.h"

#include <cmath>
#include <span>

#include "diagnostics/Log.h"
#include "host/scene/ComponentRegistry.h"
#include "host/platform/PlayMode.h"
#include "host/scene/RectTransform.h"
#include "host/assets/Shader.h"
#include "host/platform/SystemInfo.h"

namespace DarozEzud {

DZ_REGISTER_COMPONENT(UITileImage, "DarozEzud.UITileImage");

UITileImage::UITileImage()
    : ShaderID_InputTex(Host::Shader::PropertyToID("InputTex")),
      ShaderID_Result(Host::Shader::PropertyToID("Result")),
      ShaderID_Buffer(Host::Shader::PropertyToID("TileBuffer")) {}

const std::array<TileData, 1>* UITileImage::Datas() {
  if (!_dataArray) {
    const Host::Rect rect = rectTransform()->rect();
    // The negated test also refuses a NaN size. Nothing is stored on this path, so a later call
    // measures again.
    if (!(rect.width > 0 && rect.height > 0)) return nullptr;
    // Sprite is used unchecked here, so callers have to test it first, as UpdateImage does.
    const Host::Rect spriteRect = Sprite->rect();
    const Host::Vector4 border = Sprite->border();  // left, bottom, right, top
    _dataArray = std::make_unique<std::array<TileData, 1>>();
    (*_dataArray)[0] = TileData{{rect.width, rect.height},
                                {spriteRect.width, spriteRect.height},
                                {border.x, border.z, border.y, border.w},
                                OtherCol};
  }
  return _dataArray.get();
}

Host::ComputeBuffer* UITileImage::Buffer() {
  if (!_computeBuffer && Host::SystemInfo::supportsComputeShaders()) {
    _computeBuffer = std::make_shared<Host::ComputeBuffer>(BufferCount, static_cast<int>(sizeof(TileData)));
  }
  return _computeBuffer.get();
}

const std::shared_ptr<Host::RenderTexture>& UITileImage::RenderTarget() {
  auto& target = Host::PlayMode::isPlaying() ? _runtimeRT : _editorRT;
  if (!target) {
    const Host::Rect rect = rectTransform()->rect();
    // Fractions of a pixel are cut off: 100.7 by 50.2 gives a target of 100 by 50.
    target = Host::RenderTexture::GetTemporary(static_cast<int>(rect.width), static_cast<int>(rect.height), 0,
                                               Host::RenderTextureFormat::ARGB32, true);
  }
  return target;
}

const std::shared_ptr<Host::RenderTexture>& UITileImage::target() const {
  return Host::PlayMode::isPlaying() ? _runtimeRT : _editorRT;
}

void UITileImage::UpdateImage() {
  if (!Sprite) {
    DZ_LOG_FATAL("请先绑定Sprite");
    return;
  }
  if (!TileSpriteCS) {
    DZ_LOG_FATAL("请先绑定ComputeShader");
    return;
  }
  const auto* data = Datas();
  if (!data) {
    DZ_LOG_FATAL("Datas is null");
    return;
  }
  // This call also creates the buffer, which is why _computeBuffer can be used directly further
  // down.
  if (!Buffer()) {
    DZ_LOG_FATAL("ComputeBuffer is null");
    return;
  }
  try {
    KernerID = TileSpriteCS->FindKernel("CSMain");
    const auto& result = RenderTarget();
    TileSpriteCS->SetTexture(KernerID, ShaderID_InputTex, Sprite->texture());
    TileSpriteCS->SetTexture(KernerID, ShaderID_Result, result);
    const auto& buffer = _computeBuffer;
    buffer->SetData(std::span<const TileData>(*data));
    TileSpriteCS->SetBuffer(KernerID, ShaderID_Buffer, buffer);
    // One group per 8 pixels each way, rounded up so that a partial group at the edge is still
    // dispatched: 100 by 60 pixels gives 12.5 and 7.5, hence 13 by 8 groups.
    TileSpriteCS->Dispatch(KernerID, static_cast<int>(std::ceil(result->width() * 0.125)),
                           static_cast<int>(std::ceil(result->height() * 0.125)), 1);
    set_texture(result);
    buffer->Dispose();
  } catch (const std::exception& e) {
    DZ_LOG_ERROR("{0}", e.what());
  }
}

void UITileImage::Release() {
  if (_computeBuffer) _computeBuffer->Release();
  // Play mode and editing have separate targets, so both are given back whatever the current mode
  // is.
  for (auto* target : {&_runtimeRT, &_editorRT}) {
    if (*target) Host::RenderTexture::ReleaseTemporary(*target);
    target->reset();
  }
  _computeBuffer.reset();
  _dataArray.reset();
}

void UITileImage::OnEnable() {
  Host::RawImage::OnEnable();
  UpdateImage();
}

void UITileImage::OnDisable() {
  Host::RawImage::OnDisable();
  Release();
}

}  // namespace DarozEzud
