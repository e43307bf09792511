#pragma once
// Base of the UI's controls (buttons, toggles, sliders, input fields, drop-downs): whether the user may
// operate it, and the graphic that shows it.
#include "host/scene/Behaviour.h"
#include "host/ui/Graphic.h"
#include "host/scene/Ref.h"

namespace Host {

class Selectable : public Behaviour {
 public:
  Selectable();
  ~Selectable() override;

  bool interactable() const { return _interactable; }
  void set_interactable(bool value) { _interactable = value; }
  // Interactable, enabled and on an active object.
  bool IsInteractable() const { return _interactable && isActiveAndEnabled(); }

  Ref<Graphic> targetGraphic() const { return _targetGraphic; }
  void set_targetGraphic(Ref<Graphic> graphic) { _targetGraphic = std::move(graphic); }

  template <class V>
  void Fields(V& v) {
    v("interactable", _interactable);
    v("targetGraphic", _targetGraphic);
  }

 private:
  bool _interactable = true;
  Ref<Graphic> _targetGraphic;
};

}  // namespace Host
