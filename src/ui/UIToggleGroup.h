#pragma once
// The framework's toggle group: its toggles are a list set in the editor, selected by their place in it.
#include <memory>
#include <vector>

#include "host/ui/ToggleGroup.h"
#include "ui/IToggleGroup.h"
#include "ui/UIToggle.h"

namespace DarozEzud {

class UIToggleGroup : public Host::ToggleGroup, public IToggleGroup {
 public:
  Host::UIEvent<Host::Ref<UIToggle>>& OnSelect() override;
  // Switches the toggle at `index` on and the others off, in list order; the selection is raised as
  // soon as the selected toggle is on, so toggles after it go off afterwards. An index outside the list
  // changes nothing.
  void Select(int index) override;
  Host::Ref<UIToggle> GetToggle(int index) const override;
  void Clear() override;

  const std::vector<Host::Ref<UIToggle>>& toggles() const { return _toggleList; }
  void set_toggles(std::vector<Host::Ref<UIToggle>> toggles) { _toggleList = std::move(toggles); }

  template <class V>
  void Fields(V& v) {
    Host::ToggleGroup::Fields(v);
    v("_toggleList", _toggleList);
  }

 private:
  bool InRange(int index) const;

  std::vector<Host::Ref<UIToggle>> _toggleList;
  std::unique_ptr<Host::UIEvent<Host::Ref<UIToggle>>> _onSelect;
};

}  // namespace DarozEzud
