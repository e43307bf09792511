/*
 * Turns an accepted click into the template's calls followed by the code listeners, and checks
 * shortcut texts. The setter and Awake share one rule, ValidShortcut, and shortcutCharacter relies
 * on it when it reads the first glyph.
 */
#include "host/ui/Button.h"

#include "host/scene/ComponentRegistry.h"
#include "host/platform/Console.h"
#include "host/scene/GameObject.h"
#include "host/ui/TextLayout.h"

namespace Host {

DZ_REGISTER_COMPONENT(Button, "Button");

Button::Button() = default;
Button::~Button() = default;

bool Button::Press() {
  if (!IsInteractable()) return false;
  // The object may be destroyed by its own calls; keep what the listeners need alive until they return.
  auto self = shared_from_this();
  _persistent.Invoke("Button '" + gameObject()->name() + "'");
  _onClick.Invoke();
  return true;
}

void Button::OnPointerClick(PointerEventData& eventData) {
  // A button that is not interactable leaves the event unused.
  if (Press()) eventData.Use();
}

bool Button::ValidShortcut(const std::string& shortcut) {
  if (shortcut.empty() || shortcut == "submit" || shortcut == "cancel") return true;
  auto glyphs = TextLayout::Decode(shortcut);
  // Counts decoded characters, not bytes. Space and control characters are refused, as is U+FFFD,
  // the Unicode replacement character.
  return glyphs.size() == 1 && glyphs[0].codePoint > ' ' && glyphs[0].codePoint != 0xFFFD;
}

void Button::set_shortcut(std::string shortcut) {
  if (!ValidShortcut(shortcut)) {
    Console::LogError("Button '" + gameObject()->name() + "': shortcut \"" + shortcut +
                      "\" is not \"submit\", \"cancel\" or one character");
    return;
  }
  _shortcut = std::move(shortcut);
}

char32_t Button::shortcutCharacter() const {
  if (_shortcut.empty() || IsSubmit() || IsCancel()) return 0;
  return TextLayout::Decode(_shortcut)[0].codePoint;
}

void Button::Awake() {
  Selectable::Awake();
  // Fields writes the template's text straight into _shortcut, past the setter's check.
  if (!ValidShortcut(_shortcut)) {
    Console::LogError("Button '" + gameObject()->name() + "': shortcut \"" + _shortcut +
                      "\" is not \"submit\", \"cancel\" or one character; it is ignored");
    _shortcut.clear();
  }
}

}  // namespace Host
