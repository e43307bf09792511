/*
 * Switches toggles off on behalf of a group, working on the list of toggles registered with it.
 * Toggle::Set calls NotifyToggleOn after storing its own state, and each toggle switched off goes
 * through Set in turn, which may ask AnyTogglesOn. References that test empty are skipped by the
 * loops and dropped at the next unregistration.
 */
#include "host/ui/ToggleGroup.h"

#include <algorithm>

#include "host/scene/ComponentRegistry.h"
#include "host/ui/Toggle.h"

namespace Host {

DZ_REGISTER_COMPONENT(ToggleGroup, "ToggleGroup");

ToggleGroup::ToggleGroup() = default;
ToggleGroup::~ToggleGroup() = default;

// A toggle already listed is not added again, so registeredCount counts it once.
void ToggleGroup::RegisterToggle(Toggle& toggle) {
  for (const auto& known : _toggles) {
    if (known == &toggle) return;
  }
  _toggles.emplace_back(&toggle);
}

void ToggleGroup::UnregisterToggle(const Toggle& toggle) {
  std::erase_if(_toggles, [&toggle](const Ref<Toggle>& known) { return !known || known == &toggle; });
}

void ToggleGroup::NotifyToggleOn(const Toggle& toggle, bool notify) {
  // A copy: the toggles' listeners may change the group.
  const auto toggles = _toggles;
  for (const auto& other : toggles) {
    if (!other || other == &toggle) continue;
    if (notify) {
      other->set_isOn(false);
    } else {
      other->SetIsOnWithoutNotify(false);
    }
  }
}

bool ToggleGroup::AnyTogglesOn() const {
  return std::any_of(_toggles.begin(), _toggles.end(), [](const Ref<Toggle>& t) { return t && t->isOn(); });
}

std::vector<Ref<Toggle>> ToggleGroup::ActiveToggles() const {
  std::vector<Ref<Toggle>> on;
  for (const auto& toggle : _toggles) {
    if (toggle && toggle->isOn()) on.push_back(toggle);
  }
  return on;
}

void ToggleGroup::SetAllTogglesOff(bool notify) {
  // While this is set, Toggle::Set lets the last toggle go off; otherwise it would switch back on
  // when allowSwitchOff is false.
  _switchingAllOff = true;
  const auto toggles = _toggles;
  for (const auto& toggle : toggles) {
    if (!toggle) continue;
    if (notify) {
      toggle->set_isOn(false);
    } else {
      toggle->SetIsOnWithoutNotify(false);
    }
  }
  _switchingAllOff = false;
}

}  // namespace Host
