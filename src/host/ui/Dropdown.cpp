/*
 * Keeps the chosen index inside the option list and the caption text in step with it. Only the
 * notifying path through Set raises the change event; replacing or clearing the options moves the
 * index silently.
 */
#include "host/ui/Dropdown.h"

#include <algorithm>

#include "host/scene/ComponentRegistry.h"

namespace Host {

DZ_REGISTER_COMPONENT(Dropdown, "Dropdown");

Dropdown::Dropdown() = default;
Dropdown::~Dropdown() = default;

int Dropdown::Clamp(int index) const {
  // Without options the upper bound would be -1, below the lower one, which std::clamp doesn't
  // allow. With three options, 7 becomes 2 and -4 becomes 0.
  if (_options.empty()) return 0;
  return std::clamp(index, 0, static_cast<int>(_options.size()) - 1);
}

void Dropdown::Set(int index, bool notify) {
  const int clamped = Clamp(index);
  if (clamped == _value) return;
  _value = clamped;
  RefreshShownValue();
  if (notify) _onValueChanged.Invoke(_value);
}

void Dropdown::set_options(std::vector<OptionData> options) {
  _options = std::move(options);
  _value = Clamp(_value);
  RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
  for (const auto& text : texts) _options.push_back({text});
  RefreshShownValue();
}

void Dropdown::ClearOptions() {
  _options.clear();
  _value = 0;
  RefreshShownValue();
}

void Dropdown::set_captionText(Ref<Text> text) {
  _captionText = std::move(text);
  RefreshShownValue();
}

void Dropdown::RefreshShownValue() {
  if (Text* caption = _captionText.get()) {
    caption->set_text(_options.empty() ? std::string() : _options[static_cast<size_t>(Clamp(_value))].text);
  }
}

}  // namespace Host
