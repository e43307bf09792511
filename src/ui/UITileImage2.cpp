/*
 * Works out the tiling values and hands them to the material that draws the widget. In play mode
 * Awake loads the material and installs a copy; Start then fills it through Refresh. A later
 * change of FillColor reaches the material at the next Refresh.
 */
#include "ui/UITileImage2.h"

#include "assets/AssetModule.h"
#include "host/scene/ComponentRegistry.h"
#include "host/platform/PlayMode.h"
#include "host/scene/RectTransform.h"
#include "host/assets/Shader.h"

namespace DarozEzud {

DZ_REGISTER_COMPONENT(UITileImage2, "DarozEzud.UITileImage2");

UITileImage2::UITileImage2()
    : ShaderID_Color(Host::Shader::PropertyToID("_Color")),
      ShaderID_Tile(Host::Shader::PropertyToID("_Tiled")),
      ShaderID_Size(Host::Shader::PropertyToID("_Size")) {}

void UITileImage2::Awake() {
  Host::Image::Awake();
  if (Host::PlayMode::isPlaying()) LoadRunTimeMat();
}

void UITileImage2::Start() {
  Host::Image::Start();
  Refresh();
}

void UITileImage2::LoadRunTimeMat() {
  // One load per widget, matching the single unload in OnDestroy.
  if (_loadMat) return;
  _loadMat = AssetModule::Inst().LoadSync<Host::Material>(MaterialPath);
  if (!_loadMat) return;
  // Copying keeps this widget's render queue, sizes and colour out of the loaded asset; _loadMat
  // holds the original for unloading.
  auto copy = std::make_shared<Host::Material>(*_loadMat);
  copy->set_renderQueue(RenderQueue);
  set_material(std::move(copy));
}

void UITileImage2::Refresh() {
  if (!sprite()) return;
  // Without a material of its own the widget draws with the shared default one, which is never changed.
  auto target = material();
  if (!target) return;
  const Host::Rect spriteRect = sprite()->rect();
  const Host::Rect rect = rectTransform()->rect();
  const Host::Vector4 border = sprite()->border();  // left, bottom, right, top
  Size = {spriteRect.width, spriteRect.height, rect.width, rect.height};
  // Borders of left 10, bottom 4, right 20 and top 6 on a 100 by 50 sprite give (0.1, 0.2, 0.08,
  // 0.12).
  UVTiled = {border.x / spriteRect.width, border.z / spriteRect.width, border.y / spriteRect.height,
             border.w / spriteRect.height};
  target->SetVector(Host::Shader::PropertyName(ShaderID_Size), Size);
  target->SetVector(Host::Shader::PropertyName(ShaderID_Tile), UVTiled);
  target->SetColor(Host::Shader::PropertyName(ShaderID_Color), FillColor);
  SetMaterialDirty();
}

void UITileImage2::OnDestroy() {
  Host::Image::OnDestroy();
  if (Host::PlayMode::isPlaying()) {
    if (_loadMat) {
      AssetModule::Inst().Unload(_loadMat);
      _loadMat.reset();
    }
  } else if (material()) {
    set_material(nullptr);
  }
}

}  // namespace DarozEzud
