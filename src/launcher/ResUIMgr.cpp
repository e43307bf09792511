/*
 * Maps a panel's class name to its one instance and carries out loading, placing and closing. The
 * templated Open in the header derives the name, looks it up with Find and falls back to Create,
 * whose picker fetches the component of the wanted class. Closing without destroy leaves the entry
 * in _uiDic, so the next Open reuses the hidden object.
 */
#include "launcher/ResUIMgr.h"

#include <algorithm>

#include "assets/PrefabModule.h"
#include "core/MirselApp.h"
#include "diagnostics/Log.h"
#include "host/scene/Camera.h"
#include "host/scene/RectTransform.h"
#include "ui/ScreenAdapter.h"

namespace Velk::NoHotFix {

using DarozEzud::UILayer;

ResUIMgr& ResUIMgr::Inst() {
  static ResUIMgr instance;
  return instance;
}

std::string ResUIMgr::ShortName(const std::type_info& type) {
  std::string name = Host::Demangle(type.name());
  const auto colon = name.rfind("::");
  // Skips both colons: "Velk::NoHotFix::ResUI" becomes "ResUI". The result is the map key, the
  // object name and the template's file name at once.
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

Host::Ref<ResUI> ResUIMgr::Find(const std::string& name) const {
  auto it = _uiDic.find(name);
  if (it == _uiDic.end()) return {};
  return it->second;
}

Host::Ref<ResUI> ResUIMgr::Create(const std::string& name, Picker pick) {
  _uiDic.erase(name);  // a panel destroyed by other means reads as absent and is replaced
  const std::string path = "Prefab/UI/" + name + ".prefab";
  auto go = DarozEzud::PrefabModule::Inst().LoadSync(path, {}, false);
  if (!go) {
    DZ_LOG_ERROR("ResUIMgr: the panel template {0} could not be loaded", path);
    return {};
  }
  Host::Ref<ResUI> ui = pick(*go);
  if (!ui) {
    DZ_LOG_ERROR("ResUIMgr: the panel template {0} has no {1} on its root", path, name);
    DarozEzud::PrefabModule::Inst().Destroy(go);
    return {};
  }
  // CloseByName finds a panel through its object's name, so the name must equal the map key.
  go->set_name(name);
  auto* root = DarozEzud::MirselApp::UIRoot.get();
  if (root) {
    go->transform()->SetParent(root->GetLayer(ui->Layer), false);
  } else {
    DZ_LOG_WARN("ResUIMgr: no UI root; the panel {0} stays at the top of the scene", name);
  }
  if (auto* canvas = ui->Canvas.get()) {
    canvas->set_renderMode(Host::RenderMode::WorldSpace);
    canvas->set_worldCamera(DarozEzud::MirselApp::UICam);
    canvas->set_sortingLayerName("UI");
    // The panel is not in _uiDic yet, so its own canvas order does not count towards the maximum.
    canvas->set_sortingOrder(GetLayerOrder(ui->Layer));
  }
  if (auto* rect = dynamic_cast<Host::RectTransform*>(go->transform())) {
    rect->set_anchorMin({0.5f, 0.5f});
    rect->set_anchorMax({0.5f, 0.5f});
    rect->set_pivot({0.5f, 0.5f});
    rect->set_localScale(Host::Vector3::one());
    rect->set_anchoredPosition(DarozEzud::ScreenAdapter::GetUIPosOffSet());
    rect->set_sizeDelta(DarozEzud::ScreenAdapter::GetSafeUIResolution());
  }
  _uiDic[name] = ui;
  return ui;
}

int ResUIMgr::GetMaxSortingOrder(UILayer layer) const {
  // Starting from the layer's value gives an empty layer a base: its first panel gets that value
  // plus 500, and a second one plus 1000 while the first stays registered.
  int order = static_cast<int>(layer);
  for (const auto& [name, ui] : _uiDic) {
    auto* panel = ui.get();
    if (!panel || panel->Layer != layer || !panel->Canvas) continue;
    order = std::max(order, panel->Canvas->sortingOrder());
  }
  return order;
}

int ResUIMgr::GetLayerOrder(UILayer layer) const { return GetMaxSortingOrder(layer) + 500; }

void ResUIMgr::Close(ResUI& ui, bool isDestroy) { CloseByName(ui.gameObject()->name(), isDestroy); }

void ResUIMgr::CloseByName(const std::string& name, bool isDestroy) {
  auto it = _uiDic.find(name);
  if (it == _uiDic.end()) return;
  // Copied before the erase below, which invalidates the iterator.
  Host::Ref<ResUI> ui = it->second;
  if (isDestroy) _uiDic.erase(it);
  auto* panel = ui.get();
  if (!panel) return;
  Host::Ref<Host::GameObject> go(panel->gameObject());
  go->SetActive(false);
  if (isDestroy) DarozEzud::PrefabModule::Inst().Destroy(go);
}

}  // namespace Velk::NoHotFix
