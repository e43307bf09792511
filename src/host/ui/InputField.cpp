/*
 * Text arriving through Set is filtered by Validate, stored only if it differs, shown in the label
 * and then announced. Changing the limit or the content type feeds the stored text through Set
 * again, so a tighter rule trims it and notifies. OnEnable filters and redraws too, but raises no
 * event.
 */
#include "host/ui/InputField.h"

#include "host/scene/ComponentRegistry.h"
#include "host/platform/Console.h"
#include "host/ui/TextLayout.h"

namespace Host {

DZ_REGISTER_COMPONENT(InputField, "InputField");

InputField::InputField() = default;
InputField::~InputField() = default;

// Works on decoded characters, and rejected ones do not use up the limit: "1a2b34" as
// IntegerNumber with limit 3 gives "123".
std::string InputField::Validate(const std::string& text) const {
  std::string kept;
  int count = 0;
  bool dot = false;
  for (const auto& glyph : TextLayout::Decode(text)) {
    if (_characterLimit > 0 && count == _characterLimit) break;
    const char32_t c = glyph.codePoint;
    bool accept;
    switch (_contentType) {
      case ContentType::IntegerNumber:
        // Tests what was kept, not the input position, so "a-5" becomes "-5".
        accept = (c >= '0' && c <= '9') || (c == '-' && kept.empty());
        break;
      case ContentType::DecimalNumber:
        accept = (c >= '0' && c <= '9') || (c == '-' && kept.empty()) || (c == '.' && !dot);
        // Later dots are dropped but their digits stay: "1.2.3" becomes "1.23".
        dot = dot || c == '.';
        break;
      case ContentType::Alphanumeric:
        accept = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        break;
      default:
        // One line: no line breaks or other control characters.
        accept = c >= 0x20 && c != 0x7F;
        break;
    }
    if (!accept) continue;
    kept += glyph.bytes;
    ++count;
  }
  return kept;
}

void InputField::Set(std::string text, bool notify) {
  std::string valid = Validate(text);
  if (valid == _text) return;
  _text = std::move(valid);
  UpdateLabel();
  if (notify) _onValueChanged.Invoke(_text);
}

void InputField::set_characterLimit(int limit) {
  if (limit < 0) {
    Console::LogError("InputField.characterLimit must be 0 (no limit) or more, not " + std::to_string(limit));
    return;
  }
  _characterLimit = limit;
  Set(_text, true);
}

void InputField::set_contentType(ContentType type) {
  _contentType = type;
  Set(_text, true);
  // Set returns early when the text survives unchanged, yet switching to or from Password still
  // alters what the label shows.
  UpdateLabel();
}

void InputField::set_textComponent(Ref<Text> text) {
  _textComponent = std::move(text);
  UpdateLabel();
}

void InputField::set_placeholder(Ref<Graphic> placeholder) {
  _placeholder = std::move(placeholder);
  UpdateLabel();
}

void InputField::DeactivateInputField() { _onEndEdit.Invoke(_text); }

void InputField::OnEnable() {
  _text = Validate(_text);
  UpdateLabel();
}

void InputField::UpdateLabel() const {
  if (Text* label = _textComponent.get()) {
    label->set_text(_contentType == ContentType::Password
                        ? std::string(static_cast<size_t>(TextLayout::Decode(_text).size()), '*')
                        : _text);
  }
  if (Graphic* hint = _placeholder.get()) hint->set_enabled(_text.empty());
}

}  // namespace Host
