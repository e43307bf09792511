#include "ui/UIToggleGroup.h"

#include "diagnostics/Log.h"
#include "host/scene/ComponentRegistry.h"

namespace DarozEzud {

DZ_REGISTER_COMPONENT(UIToggleGroup, "DarozEzud.UIToggleGroup");

Host::UIEvent<Host::Ref<UIToggle>>& UIToggleGroup::OnSelect() {
  if (!_onSelect) _onSelect = std::make_unique<Host::UIEvent<Host::Ref<UIToggle>>>();
  return *_onSelect;
}

bool UIToggleGroup::InRange(int index) const {
  if (index >= 0 && index < static_cast<int>(_toggleList.size())) return true;
  DZ_LOG_FATAL("index越界：{0}", index);
  return false;
}

void UIToggleGroup::Select(int index) {
  if (!InRange(index)) return;
  // A copy: a listener may change the list, and the walk goes on over the toggles it started with.
  const auto toggles = _toggleList;
  for (int i = 0; i < static_cast<int>(toggles.size()); ++i) {
    const auto& toggle = toggles[static_cast<size_t>(i)];
    if (!toggle) continue;
    if (i == index) {
      toggle->set_isOn(true);
      if (_onSelect) _onSelect->Invoke(toggle);
    } else if (toggle->isOn()) {
      toggle->set_isOn(false);
    }
  }
}

Host::Ref<UIToggle> UIToggleGroup::GetToggle(int index) const {
  if (!InRange(index)) return {};
  return _toggleList[static_cast<size_t>(index)];
}

void UIToggleGroup::Clear() {
  // Toggles registered with this group may go off together even when the group keeps one on.
  SetAllTogglesOff();
  for (const auto& toggle : _toggleList) {
    if (toggle && toggle->isOn()) toggle->set_isOn(false);
  }
}

}  // namespace DarozEzud
