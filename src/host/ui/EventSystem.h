#pragma once
// Input for the UI: pointer events with their handler interfaces (clicks and drags, delivered to the
// components of an object that implement them) and keys. A key first goes to the listeners the program
// added (the launcher's quit key); otherwise submit keys (Enter, y) press the topmost open prompt's
// submit button and cancel keys (Esc, n) its cancel button, and a character presses the topmost button
// that has it as its shortcut. A set answer presses a prompt's submit or cancel button as soon as it is
// open, for runs without a keyboard.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/scene/GameObject.h"
#include "host/platform/Math.h"
#include "host/scene/Transform.h"

namespace Host {

class Button;
class Canvas;

struct PointerEventData {
  Vector2 position;       // screen pixels, origin bottom-left
  Vector2 delta;     // movement since the last event
  bool used = false;  // a handler took the event
  void Use() { used = true; }
};

class IPointerClickHandler {
 public:
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(PointerEventData& eventData) = 0;
};
class IBeginDragHandler {
 public:
  virtual ~IBeginDragHandler() = default;
  virtual void OnBeginDrag(PointerEventData& eventData) = 0;
};
class IDragHandler {
 public:
  virtual ~IDragHandler() = default;
  virtual void OnDrag(PointerEventData& eventData) = 0;
};
class IEndDragHandler {
 public:
  virtual ~IEndDragHandler() = default;
  virtual void OnEndDrag(PointerEventData& eventData) = 0;
};

enum class KeyCode : int { None = 0, Return, Escape, Backspace, Tab, UpArrow, DownArrow, LeftArrow, RightArrow, Character };

struct KeyEvent {
  KeyCode code = KeyCode::None;
  char32_t character = 0;  // for KeyCode::Character

  bool IsSubmit() const { return code == KeyCode::Return || character == 'y' || character == 'Y'; }
  bool IsCancel() const { return code == KeyCode::Escape || character == 'n' || character == 'N'; }
};

enum class PromptAnswer : int { Ok = 0, Cancel = 1 };

class EventSystem {
 public:
  // Calls every enabled component of `target` that implements Handler; a handler that throws is reported.
  // False when none does.
  template <class Handler, class Call>
  static bool Execute(GameObject& target, Call&& call) {
    bool handled = false;
    for (auto& component : target.GetComponents<Component>()) {
      auto* handler = dynamic_cast<Handler*>(component.get());
      if (!handler || !Deliverable(*component)) continue;
      handled = true;
      Invoke([&] { call(*handler); });
    }
    return handled;
  }

  // A key listener returns true when it used the key. The id removes it.
  using KeyListener = std::function<bool(const KeyEvent&)>;
  static int AddKeyListener(KeyListener listener);
  static void RemoveKeyListener(int id);
  // Delivers one key; true when something used it.
  static bool PressKey(const KeyEvent& key);

  // The answer given to prompts without asking; none by default.
  static std::optional<PromptAnswer> autoAnswer();
  static void set_autoAnswer(std::optional<PromptAnswer> answer);
  // Presses the open prompt's button for the set answer; true when one was pressed. The frame loop's
  // input step calls this every frame.
  static bool AnswerPrompt();

  // The topmost open prompt's buttons: the first canvas from the top of the drawing order that holds an
  // interactable submit or cancel button. Empty when no prompt is open.
  struct Prompt {
    Button* submit = nullptr;
    Button* cancel = nullptr;
    Canvas* canvas = nullptr;  // the canvas that draws the prompt
    explicit operator bool() const { return submit || cancel; }
    // What the prompt says: the texts its canvas draws outside its buttons, in order, joined by spaces.
    std::string Message() const;
  };
  static Prompt OpenPrompt();

 private:
  static bool Deliverable(const Component& component);
  static void Invoke(const std::function<void()>& call);
};

}  // namespace Host
