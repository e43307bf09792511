#pragma once
// A group of toggles addressed by index: selecting one switches the others off and reports it.
#include "host/scene/Ref.h"
#include "host/ui/UIEvent.h"
#include "ui/IGoComponent.h"

namespace DarozEzud {

class UIToggle;

class IToggleGroup : public IGoComponent {
 public:
  // Raised with the selected toggle, right after it is switched on.
  virtual Host::UIEvent<Host::Ref<UIToggle>>& OnSelect() = 0;
  virtual void Select(int index) = 0;
  // The toggle at `index`, or nothing (with a fatal log line) outside the list.
  virtual Host::Ref<UIToggle> GetToggle(int index) const = 0;
  // Switches every toggle off.
  virtual void Clear() = 0;
};

}  // namespace DarozEzud
