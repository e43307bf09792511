#pragma once
// An on/off control. Its graphic (the check mark) is shown while it is on. In a group, switching one
// toggle on switches the group's others off, and the last one on stays on unless the group allows
// switching off. Every change raises onValueChanged with the new state.
#include "host/ui/EventSystem.h"
#include "host/ui/Graphic.h"
#include "host/scene/Ref.h"
#include "host/ui/Selectable.h"
#include "host/ui/ToggleGroup.h"
#include "host/ui/UIEvent.h"

namespace Host {

class Toggle : public Selectable, public IPointerClickHandler {
 public:
  Toggle();
  ~Toggle() override;

  bool isOn() const { return _isOn; }
  void set_isOn(bool value) { Set(value, true); }
  void SetIsOnWithoutNotify(bool value) { Set(value, false); }

  Ref<ToggleGroup> group() const { return _group; }
  // Leaves the old group and joins the new one (null: none).
  void set_group(Ref<ToggleGroup> group);
  Ref<Graphic> graphic() const { return _graphic; }
  void set_graphic(Ref<Graphic> graphic);

  UIEvent<bool>& onValueChanged() { return _onValueChanged; }

  // A click flips the toggle when it is interactable.
  void OnPointerClick(PointerEventData& eventData) override;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  template <class V>
  void Fields(V& v) {
    Selectable::Fields(v);
    v("isOn", _isOn);
    v("group", _group);
    v("graphic", _graphic);
  }

 private:
  void Set(bool value, bool notify);
  void ShowState() const;

  bool _isOn = true;
  Ref<ToggleGroup> _group;
  Ref<Graphic> _graphic;
  bool _registered = false;
  UIEvent<bool> _onValueChanged;
};

}  // namespace Host
