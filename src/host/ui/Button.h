#pragma once
// A push button: a click (pointer, key or answer) runs the calls its template set up, then the listeners
// added from code. A shortcut lets keys press it: "submit" (Enter or y) and "cancel" (Esc or n) for the
// buttons of a prompt, or one character.
#include <string>

#include "host/ui/EventSystem.h"
#include "host/scene/PersistentCalls.h"
#include "host/ui/Selectable.h"
#include "host/ui/UIEvent.h"

namespace Host {

class Button : public Selectable, public IPointerClickHandler {
 public:
  Button();
  ~Button() override;

  UIEvent<>& onClick() { return _onClick; }

  // Runs the click when the button is interactable; false when it is not.
  bool Press();
  void OnPointerClick(PointerEventData& eventData) override;

  const std::string& shortcut() const { return _shortcut; }
  // "", "submit", "cancel" or one character; anything else is refused with a console error.
  void set_shortcut(std::string shortcut);
  bool IsSubmit() const { return _shortcut == "submit"; }
  bool IsCancel() const { return _shortcut == "cancel"; }
  // The character that presses it, or 0.
  char32_t shortcutCharacter() const;

  // Reports a shortcut from the template that set_shortcut would refuse.
  void Awake() override;

  template <class V>
  void Fields(V& v) {
    Selectable::Fields(v);
    v("onClickTargets", _persistent.targets);
    v("onClickMethods", _persistent.methods);
    v("shortcut", _shortcut);
  }

 private:
  static bool ValidShortcut(const std::string& shortcut);

  UIEvent<> _onClick;
  PersistentCalls _persistent;
  std::string _shortcut;
};

}  // namespace Host
