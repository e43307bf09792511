#pragma once
// A choice among text options: the chosen option's text is shown in the caption, and choosing another
// raises onValueChanged with its index.
#include <string>
#include <vector>

#include "host/scene/Ref.h"
#include "host/ui/Selectable.h"
#include "host/ui/Text.h"
#include "host/ui/UIEvent.h"

namespace Host {

class Dropdown : public Selectable {
 public:
  struct OptionData {
    std::string text;
    template <class V>
    void Fields(V& v) {
      v("text", text);
    }
  };

  Dropdown();
  ~Dropdown() override;

  const std::vector<OptionData>& options() const { return _options; }
  void set_options(std::vector<OptionData> options);
  void AddOptions(const std::vector<std::string>& texts);
  void ClearOptions();

  // The chosen index, kept inside the options (0 when there are none).
  int value() const { return _value; }
  void set_value(int index) { Set(index, true); }
  void SetValueWithoutNotify(int index) { Set(index, false); }

  Ref<Text> captionText() const { return _captionText; }
  void set_captionText(Ref<Text> text);
  // Shows the chosen option's text in the caption (empty without options).
  void RefreshShownValue();

  UIEvent<int>& onValueChanged() { return _onValueChanged; }

  void OnEnable() override { RefreshShownValue(); }

  template <class V>
  void Fields(V& v) {
    Selectable::Fields(v);
    v("options", _options);
    v("value", _value);
    v("captionText", _captionText);
  }

 private:
  int Clamp(int index) const;
  void Set(int index, bool notify);

  std::vector<OptionData> _options;
  int _value = 0;
  Ref<Text> _captionText;
  UIEvent<int> _onValueChanged;
};

}  // namespace Host
