#pragma once
// Opens launcher panels by class: the panel template "Prefab/UI/<class>.prefab" is instantiated once,
// placed in its UI layer above the panels already there, and reused until it is closed with destroy.
#include <any>
#include <map>
#include <string>
#include <typeinfo>

#include "host/scene/GameObject.h"
#include "host/scene/Ref.h"
#include "host/platform/StackTrace.h"
#include "launcher/ResUI.h"
#include "ui/UIRoot.h"

namespace Velk::NoHotFix {

class ResUIMgr {
 public:
  static ResUIMgr& Inst();

  // The open panel of class T, instantiated on first use; empty when its template is missing or has no
  // T on its root (reported).
  template <class T>
  Host::Ref<T> Open(const std::any& context) {
    const std::string name = ShortName(typeid(T));
    Host::Ref<ResUI> ui = Find(name);
    if (!ui) {
      ui = Create(name, [](Host::GameObject& go) -> Host::Ref<ResUI> { return go.GetComponent<T>(); });
      if (!ui) return {};
    }
    ui->Open(context);
    return Host::RefCast<T>(ui);
  }

  template <class T>
  void Close(bool isDestroy) {
    CloseByName(ShortName(typeid(T)), isDestroy);
  }
  void Close(ResUI& ui, bool isDestroy);

  // The sorting order for a panel opened now in `layer`: 500 above the highest one in use there.
  int GetLayerOrder(DarozEzud::UILayer layer) const;
  // The layer's value, or the highest canvas order of its open panels when that is higher.
  int GetMaxSortingOrder(DarozEzud::UILayer layer) const;

  // The open panel called `name`, or empty.
  Host::Ref<ResUI> Find(const std::string& name) const;
  // The class name without its namespaces ("HotFixCtrl").
  static std::string ShortName(const std::type_info& type);
  // Forgets every panel without touching their objects, for a new scene or a test.
  void Reset() { _uiDic.clear(); }

 private:
  using Picker = Host::Ref<ResUI> (*)(Host::GameObject& go);
  Host::Ref<ResUI> Create(const std::string& name, Picker pick);
  void CloseByName(const std::string& name, bool isDestroy);

  std::map<std::string, Host::Ref<ResUI>> _uiDic;
};

}  // namespace Velk::NoHotFix
