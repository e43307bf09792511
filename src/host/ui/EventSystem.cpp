/*
 * Turns keys and a preset answer into button presses. A key passes through the added listeners,
 * then the topmost open prompt, then the character shortcuts, and stops at the first stage that
 * takes it. Buttons are gathered afresh from the canvas drawing order on each request, so nothing
 * here has to be told when canvases or buttons come and go. The listeners and the preset answer
 * are shared by the whole program.
 */
#include "host/ui/EventSystem.h"

#include <algorithm>

#include "host/scene/Behaviour.h"
#include "host/ui/Button.h"
#include "host/ui/Canvas.h"
#include "host/scene/Lifecycle.h"
#include "host/ui/Text.h"

namespace Host {
namespace {

struct KeyListenerEntry {
  int id;
  // Shared, so that the copy of the list made in PressKey keeps a callable alive even when it
  // removes itself while running.
  std::shared_ptr<EventSystem::KeyListener> call;
};

std::vector<KeyListenerEntry>& KeyListeners() {
  static std::vector<KeyListenerEntry> listeners;
  return listeners;
}
int g_nextKeyListener = 1;
std::optional<PromptAnswer> g_autoAnswer;

// The interactable buttons drawn by `canvas` itself (not by a nested canvas drawn in its own place),
// in hierarchy order.
void CollectButtons(Transform* at, const Canvas* canvas, std::vector<Button*>& out) {
  GameObject& object = *at->gameObject();
  if (!object.activeInHierarchy()) return;
  auto nested = object.GetComponent<Canvas>();
  // Such a canvas has its own entry in the drawing order; walking into it here would list its
  // buttons twice, once in the wrong layer. A nested canvas that is disabled or has no place of
  // its own is walked as part of this one.
  if (nested && nested.get() != canvas && nested->enabled() && nested->drawnInOwnPlace()) return;
  for (auto& button : object.GetComponents<Button>()) {
    if (button->IsInteractable()) out.push_back(button.get());
  }
  for (int i = 0; i < at->childCount(); ++i) CollectButtons(at->GetChild(i), canvas, out);
}

// Every canvas's buttons, topmost canvas first.
struct CanvasButtons {
  Canvas* canvas;
  std::vector<Button*> buttons;
};
std::vector<CanvasButtons> ButtonsFromTop() {
  auto order = Canvas::DrawOrder();
  std::vector<CanvasButtons> layers;
  // The drawing order runs from bottom to top, so it is read backwards to put the canvas drawn
  // last first.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    std::vector<Button*> buttons;
    CollectButtons((*it)->transform(), *it, buttons);
    if (!buttons.empty()) layers.push_back({*it, std::move(buttons)});
  }
  return layers;
}

// The texts drawn by `canvas` itself outside buttons, in hierarchy order.
void CollectTexts(Transform* at, const Canvas* canvas, std::string& out) {
  GameObject& object = *at->gameObject();
  if (!object.activeInHierarchy()) return;
  auto nested = object.GetComponent<Canvas>();
  if (nested && nested.get() != canvas && nested->enabled() && nested->drawnInOwnPlace()) return;
  // Returning here leaves out the button's whole subtree, and with it the button's own label.
  if (object.GetComponent<Button>()) return;
  for (auto& text : object.GetComponents<Text>()) {
    if (!text->isActiveAndEnabled() || text->text().empty()) continue;
    if (!out.empty()) out += ' ';
    out += text->text();
  }
  for (int i = 0; i < at->childCount(); ++i) CollectTexts(at->GetChild(i), canvas, out);
}

}  // namespace

bool EventSystem::Deliverable(const Component& component) {
  // A behaviour has its own enabled state, which counts as well; other components depend on their
  // object alone.
  if (auto* behaviour = dynamic_cast<const Behaviour*>(&component)) return behaviour->isActiveAndEnabled();
  return component.gameObject()->activeInHierarchy();
}

void EventSystem::Invoke(const std::function<void()>& call) {
  // An exception stops here, so one failing handler doesn't keep Execute from calling the next.
  try {
    call();
  } catch (const std::exception& e) {
    ReportException(e, "a UI event handler");
  }
}

int EventSystem::AddKeyListener(KeyListener listener) {
  int id = g_nextKeyListener++;
  KeyListeners().push_back({id, std::make_shared<KeyListener>(std::move(listener))});
  return id;
}

void EventSystem::RemoveKeyListener(int id) {
  std::erase_if(KeyListeners(), [id](const KeyListenerEntry& entry) { return entry.id == id; });
}

EventSystem::Prompt EventSystem::OpenPrompt() {
  for (const auto& [canvas, buttons] : ButtonsFromTop()) {
    Prompt prompt;
    prompt.canvas = canvas;
    for (Button* button : buttons) {
      // The first button in hierarchy order wins each role. Both roles are filled from one canvas,
      // never mixed across two.
      if (button->IsSubmit() && !prompt.submit) prompt.submit = button;
      if (button->IsCancel() && !prompt.cancel) prompt.cancel = button;
    }
    if (prompt) return prompt;
  }
  return {};
}

std::string EventSystem::Prompt::Message() const {
  std::string message;
  if (canvas) CollectTexts(canvas->transform(), canvas, message);
  return message;
}

bool EventSystem::PressKey(const KeyEvent& key) {
  // Iterates over a copy because a listener may add or remove listeners. One removed during this
  // key is still called for it, and one added first sees the next key.
  const auto listeners = KeyListeners();
  for (const auto& entry : listeners) {
    // Stays false when the listener throws, so the key moves on to the next one.
    bool used = false;
    Invoke([&] { used = (*entry.call)(key); });
    if (used) return true;
  }
  if (key.IsSubmit() || key.IsCancel()) {
    // A prompt takes its keys before any character shortcut: 'y' and 'n' answer it.
    if (Prompt prompt = OpenPrompt()) {
      // An open prompt ends the key's path even without a matching button: Escape on a prompt that
      // has only a submit button presses nothing and returns false.
      Button* button = key.IsSubmit() ? prompt.submit : prompt.cancel;
      return button && button->Press();
    }
  }
  // Return and Escape end here when no prompt is open, while 'y' and 'n' can still act as ordinary
  // shortcuts.
  if (key.code != KeyCode::Character) return false;
  for (const auto& layer : ButtonsFromTop()) {
    for (Button* button : layer.buttons) {
      if (button->shortcutCharacter() == key.character) return button->Press();
    }
  }
  return false;
}

std::optional<PromptAnswer> EventSystem::autoAnswer() { return g_autoAnswer; }

void EventSystem::set_autoAnswer(std::optional<PromptAnswer> answer) { g_autoAnswer = answer; }

bool EventSystem::AnswerPrompt() {
  if (!g_autoAnswer) return false;
  Prompt prompt = OpenPrompt();
  // Without an open prompt both pointers are null, so that case and a prompt lacking the wanted
  // button both give false.
  Button* button = *g_autoAnswer == PromptAnswer::Ok ? prompt.submit : prompt.cancel;
  return button && button->Press();
}

}  // namespace Host
