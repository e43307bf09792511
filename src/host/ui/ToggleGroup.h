#pragma once
// Keeps at most one of its toggles on: the toggles that name it as their group register here while they
// are enabled.
#include <vector>

#include "host/scene/Behaviour.h"
#include "host/scene/Ref.h"

namespace Host {

class Toggle;

class ToggleGroup : public Behaviour {
 public:
  ToggleGroup();
  ~ToggleGroup() override;

  bool allowSwitchOff() const { return _allowSwitchOff; }
  void set_allowSwitchOff(bool value) { _allowSwitchOff = value; }

  void RegisterToggle(Toggle& toggle);
  void UnregisterToggle(const Toggle& toggle);
  // Switches every other registered toggle off (raising their events when `notify`).
  void NotifyToggleOn(const Toggle& toggle, bool notify = true);
  bool AnyTogglesOn() const;
  std::vector<Ref<Toggle>> ActiveToggles() const;
  // Switches every registered toggle off, even when the group does not allow it.
  void SetAllTogglesOff(bool notify = true);
  size_t registeredCount() const { return _toggles.size(); }

  template <class V>
  void Fields(V& v) {
    v("allowSwitchOff", _allowSwitchOff);
  }

 private:
  friend class Toggle;
  bool _allowSwitchOff = false;
  bool _switchingAllOff = false;  // SetAllTogglesOff runs: toggles may go off against allowSwitchOff
  std::vector<Ref<Toggle>> _toggles;
};

}  // namespace Host
