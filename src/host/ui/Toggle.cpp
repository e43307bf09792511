/*
 * Keeps a toggle's state in step with its group, its graphic and its listeners. Clicks and callers
 * go through Set, which settles the state with the group first, then updates the graphic and
 * raises the event. Enabling and disabling join and leave the group, and _registered records
 * whether the group was told of this toggle.
 */
#include "host/ui/Toggle.h"

#include "host/scene/ComponentRegistry.h"
#include "host/scene/GameObject.h"
#include "host/ui/ToggleGroup.h"

namespace Host {

DZ_REGISTER_COMPONENT(Toggle, "Toggle");

Toggle::Toggle() = default;
Toggle::~Toggle() = default;

void Toggle::set_group(Ref<ToggleGroup> group) {
  if (_group && _registered) _group->UnregisterToggle(*this);
  _registered = false;
  _group = std::move(group);
  if (_group && isActiveAndEnabled()) {
    _group->RegisterToggle(*this);
    _registered = true;
    if (_isOn) _group->NotifyToggleOn(*this);
  }
}

void Toggle::set_graphic(Ref<Graphic> graphic) {
  _graphic = std::move(graphic);
  ShowState();
}

void Toggle::Set(bool value, bool notify) {
  if (_isOn == value) return;
  // Stored before the group is asked: when A goes on, B's switch-off finds A on and stands. When
  // the last one goes off and the group forbids it, it returns to on and listeners receive true.
  _isOn = value;
  ToggleGroup* group = _group.get();
  if (group && group->isActiveAndEnabled() && isActiveAndEnabled()) {
    if (_isOn || (!group->_switchingAllOff && !group->AnyTogglesOn() && !group->allowSwitchOff())) {
      _isOn = true;
      group->NotifyToggleOn(*this, notify);
    }
  }
  ShowState();
  if (notify) _onValueChanged.Invoke(_isOn);
}

void Toggle::ShowState() const {
  if (Graphic* mark = _graphic.get()) mark->set_enabled(_isOn);
}

void Toggle::OnPointerClick(PointerEventData& eventData) {
  if (!IsInteractable()) return;
  set_isOn(!_isOn);
  eventData.Use();
}

void Toggle::OnEnable() {
  if (_group && !_registered) {
    _group->RegisterToggle(*this);
    _registered = true;
    if (_isOn && _group->isActiveAndEnabled()) _group->NotifyToggleOn(*this);
  }
  // Fields writes _isOn without Set, so the graphic is brought in line here.
  ShowState();
}

void Toggle::OnDisable() {
  if (_group && _registered) _group->UnregisterToggle(*this);
  _registered = false;
}

void Toggle::OnDestroy() { OnDisable(); }

}  // namespace Host
