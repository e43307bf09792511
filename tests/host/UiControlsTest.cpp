/*
 * Drives buttons, key routing, toggles, sliders, dropdowns, input fields and scroll views through
 * their public calls, and checks the values, events and console messages that come back. Button
 * handlers append strings to one shared list, so a test can read what ran and in which order. That
 * list outlives a test, so the fixture empties it, along with the objects and the scene, before
 * the next one starts. Two small behaviours are registered by name so that buttons described in a
 * JSON template can call their methods.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "host/ui/Button.h"
#include "host/ui/Canvas.h"
#include "host/ui/Dropdown.h"
#include "host/ui/EventSystem.h"
#include "host/scene/GameObject.h"
#include "host/ui/Image.h"
#include "host/ui/InputField.h"
#include "host/scene/Lifecycle.h"
#include "host/scene/PersistentCalls.h"
#include "host/scene/Prefab.h"
#include "host/scene/RectTransform.h"
#include "host/scene/SceneManager.h"
#include "host/platform/Screen.h"
#include "host/ui/ScrollRect.h"
#include "host/ui/Slider.h"
#include "host/ui/Text.h"
#include "host/ui/Toggle.h"
#include "host/ui/ToggleGroup.h"

namespace {

using Host::GameObject;
using Host::Ref;
using Host::Vector2;

// A function-local static exists from its first use, so component methods and listeners can reach
// it without a fixture pointer.
std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

// A prompt whose template binds its buttons to its methods.
class Dialog : public Host::Behaviour {
 public:
  void OnOk() { Calls().push_back("OnOk"); }
  // Not virtual, so the registered method pointer decides which OnClose runs, not the object's
  // real type. The prefix in the recorded string shows which one it was.
  void OnClose() { Calls().push_back("Dialog.OnClose"); }
};
// Redeclares OnClose but only inherits OnOk, so a call by name on this class covers both a lookup
// that ends here and one that must go on to the base.
class SpecialDialog final : public Dialog {
 public:
  void OnClose() { Calls().push_back("SpecialDialog.OnClose"); }
  // Throws so that a press can be seen to turn a handler's exception into console text.
  void Fail() { throw std::runtime_error("no luck"); }
};

// These strings are the names the JSON templates use, both as a component's "type" and after the
// "#" in a button's target.
DZ_REGISTER_COMPONENT(Dialog, "Test.Dialog");
DZ_REGISTER_COMPONENT(SpecialDialog, "Test.SpecialDialog");
DZ_REGISTER_UI_METHOD(Dialog, "OnOk", &Dialog::OnOk);
DZ_REGISTER_UI_METHOD(Dialog, "OnClose", &Dialog::OnClose);
DZ_REGISTER_UI_METHOD(SpecialDialog, "OnClose", &SpecialDialog::OnClose);
DZ_REGISTER_UI_METHOD(SpecialDialog, "Fail", &SpecialDialog::Fail);

class UiControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Key routing and prompt lookup take in canvases the test does not pass to them, so a canvas
    // left from an earlier test could change the result.
    Host::Lifecycle::DestroyAll();
    Host::SceneManager::LoadScene("Test");
    Host::Screen::Reset();
    Calls().clear();
  }
  void TearDown() override {
    // The answer is set on the event system, not on an object of the test, so it is taken back
    // here before it can press buttons in a later test.
    Host::EventSystem::set_autoAnswer(std::nullopt);
    Host::Lifecycle::DestroyAll();
  }

  // Parses the JSON into a prefab and instantiates it. A parse error is recorded as a non-fatal
  // failure and gives a null Ref, so the caller has to assert the result before using it.
  static Ref<GameObject> Load(const std::string& json) {
    std::string error;
    auto prefab = Host::Prefab::Parse(json, "Panel", &error);
    EXPECT_TRUE(prefab) << error;
    return prefab ? Host::Instantiate(*prefab) : nullptr;
  }

  // A canvas at `order` holding a button per shortcut, each named after its shortcut.
  static Ref<Host::Canvas> Panel(const char* name, int order, const std::vector<std::string>& shortcuts) {
    auto object = GameObject::Create(name, true);
    auto canvas = object->AddComponent<Host::Canvas>();
    canvas->set_sortingOrder(order);
    for (const auto& shortcut : shortcuts) {
      // Panel("Prompt", 5000, {"submit"}) makes a button named "Prompt:submit", the string its
      // click later records.
      auto child = GameObject::Create(std::string(name) + ":" + shortcut, true);
      child->transform()->SetParent(Ref<Host::Transform>(object->transform()), false);
      auto button = child->AddComponent<Host::Button>();
      button->set_shortcut(shortcut);
      // The name is captured by value because the listener runs long after the loop's variables
      // are gone.
      button->onClick().AddListener([n = child->name()] { Calls().push_back(n); });
    }
    return canvas;
  }

  // Built with the fixture object, before SetUp, so one capture spans the whole test.
  DzTest::ConsoleCapture console;
};

TEST_F(UiControlsTest, AButtonRunsItsTemplateCallsThenItsListeners) {
  // Targets and methods are paired by index, so in "Ok" the second target goes with OnClose.
  // "Broken" holds a different failure in each pair: a method that throws, a name nobody
  // registered and a null target. "Uneven" has one target and no method.
  auto panel = Load(R"({
    "name": "Prompt",
    "components": [{"type": "RectTransform"}, {"type": "Test.SpecialDialog"}],
    "children": [
      {"name": "Ok", "components": [{"type": "RectTransform"},
        {"type": "Button", "fields": {"onClickTargets": ["#Test.SpecialDialog", ""],
                                      "onClickMethods": ["OnOk", "OnClose"], "shortcut": "submit"}}]},
      {"name": "Broken", "components": [{"type": "RectTransform"},
        {"type": "Button", "fields": {"onClickTargets": ["#Test.SpecialDialog", "#Test.SpecialDialog", null],
                                      "onClickMethods": ["Fail", "NoSuchMethod", "OnOk"]}}]},
      {"name": "Uneven", "components": [{"type": "RectTransform"},
        {"type": "Button", "fields": {"onClickTargets": ["#Test.SpecialDialog"], "onClickMethods": []}}]}
    ]})");
  ASSERT_TRUE(panel);
  auto ok = panel->transform()->Find("Ok")->gameObject()->GetComponent<Host::Button>();
  // Added at run time, after the template's calls are in place, and expected to run after them.
  ok->onClick().AddListener([] { Calls().push_back("listener"); });
  EXPECT_TRUE(ok->IsSubmit());

  EXPECT_TRUE(ok->Press());
  // Inherited methods are found; the class's own registration wins over its base's.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"OnOk", "SpecialDialog.OnClose", "listener"}));

  Calls().clear();
  auto broken = panel->transform()->Find("Broken")->gameObject()->GetComponent<Host::Button>();
  // The press counts as done although none of its three calls succeeds: a failing call is logged
  // and the next one is still tried.
  EXPECT_TRUE(broken->Press());
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(console.Contains("no luck"));
  EXPECT_TRUE(console.Contains("Button 'Broken': Test.SpecialDialog has no UI method \"NoSuchMethod\""));
  // The index in the message counts from 0, so call 2 is the third pair.
  EXPECT_TRUE(console.Contains("Button 'Broken': the target of call 2 (OnOk) is missing or destroyed"));

  // With lists of different lengths the pairs cannot be relied on, so the whole event is skipped,
  // not just the surplus entry.
  panel->transform()->Find("Uneven")->gameObject()->GetComponent<Host::Button>()->Press();
  EXPECT_TRUE(console.Contains("the event lists 1 targets but 0 methods; none is called"));

  // A button that is not interactable refuses the press: it returns false and runs neither
  // template calls nor listeners.
  ok->set_interactable(false);
  Calls().clear();
  EXPECT_FALSE(ok->Press());
  EXPECT_TRUE(Calls().empty());
}

TEST_F(UiControlsTest, AButtonMayDestroyItsOwnObjectWhenPressed) {
  auto object = GameObject::Create("Self", true);
  auto button = object->AddComponent<Host::Button>();
  // The object is destroyed while its button is still working through the listeners, so the press
  // must not depend on the button staying alive.
  button->onClick().AddListener([object] { Host::DestroyImmediate(object); });
  button->onClick().AddListener([] { Calls().push_back("after"); });
  EXPECT_TRUE(button->Press());
  // A Ref tests false once its object is destroyed, even though this variable was never reset.
  EXPECT_FALSE(object);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"after"})) << "the click runs to its end";
}

TEST_F(UiControlsTest, ShortcutsAreSubmitCancelOrOneCharacter) {
  auto button = GameObject::Create("B", true)->AddComponent<Host::Button>();
  // "中" is three bytes in UTF-8 but one character, so the length is counted in characters.
  for (const char* valid : {"submit", "cancel", "a", "中", ""}) {
    button->set_shortcut(valid);
    EXPECT_EQ(button->shortcut(), valid);
  }
  // A known good value first, so that a refused shortcut can be told from one that merely cleared
  // the field.
  button->set_shortcut("q");
  // "ab" and "ok" are two characters and no known word, " " is a blank, and "\x80" is a lone
  // continuation byte, which is not valid UTF-8.
  for (const char* invalid : {"ab", " ", "\x80", "ok"}) button->set_shortcut(invalid);
  EXPECT_EQ(button->shortcut(), "q");
  EXPECT_EQ(button->shortcutCharacter(), U'q');
  EXPECT_TRUE(console.Contains("shortcut \"ab\" is not"));
}

TEST_F(UiControlsTest, KeysPressTheTopmostPromptsButtons) {
  // The prompt has the highest order but is neither first nor last to be created, so creation
  // order cannot explain the result.
  Panel("Launcher", 1500, {"a"});
  auto prompt = Panel("Prompt", 5000, {"submit", "cancel"});
  Panel("Lower", 2000, {"submit"});

  using Host::KeyCode;
  using Host::KeyEvent;
  struct Case {
    KeyEvent key;
    const char* pressed;  // null: nothing
  };
  // Return and y press submit, Escape and N press cancel, so letters work in either case. "a"
  // still reaches the launcher at order 1500 below the open prompt. A key that matches no button
  // returns false and presses nothing.
  const Case cases[] = {
      {{KeyCode::Return, 0}, "Prompt:submit"}, {{KeyCode::Character, U'y'}, "Prompt:submit"},
      {{KeyCode::Escape, 0}, "Prompt:cancel"}, {{KeyCode::Character, U'N'}, "Prompt:cancel"},
      {{KeyCode::Character, U'a'}, "Launcher:a"}, {{KeyCode::Character, U'z'}, nullptr},
      {{KeyCode::UpArrow, 0}, nullptr},
  };
  for (const auto& c : cases) {
    Calls().clear();
    const bool used = Host::EventSystem::PressKey(c.key);
    EXPECT_EQ(used, c.pressed != nullptr) << static_cast<int>(c.key.code) << " " << static_cast<int>(c.key.character);
    EXPECT_EQ(Calls(), c.pressed ? std::vector<std::string>{c.pressed} : std::vector<std::string>{});
  }
  auto open = Host::EventSystem::OpenPrompt();
  EXPECT_EQ(open.canvas, prompt.get());

  // A closed prompt gives its keys to the next one down; a listener sees keys first.
  prompt->gameObject()->SetActive(false);
  Calls().clear();
  Host::EventSystem::PressKey({KeyCode::Return, 0});
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Lower:submit"}));
  // Returning true uses the key up: PressKey reports true, yet "Lower:submit", which y would
  // otherwise press, stays untouched.
  const int listener = Host::EventSystem::AddKeyListener([](const KeyEvent& key) { return key.character == U'y'; });
  Calls().clear();
  EXPECT_TRUE(Host::EventSystem::PressKey({KeyCode::Character, U'y'}));
  EXPECT_TRUE(Calls().empty());
  // TearDown has no step for key listeners, so this one is removed by its id.
  Host::EventSystem::RemoveKeyListener(listener);
}

TEST_F(UiControlsTest, TheSetAnswerPressesThePromptButton) {
  auto prompt = Panel("Prompt", 5000, {"submit", "cancel"});
  EXPECT_FALSE(Host::EventSystem::AnswerPrompt()) << "no answer set";
  // The answer can be changed while the prompt is open. These buttons only record their names and
  // close nothing, so the same prompt can be answered twice.
  Host::EventSystem::set_autoAnswer(Host::PromptAnswer::Cancel);
  EXPECT_TRUE(Host::EventSystem::AnswerPrompt());
  Host::EventSystem::set_autoAnswer(Host::PromptAnswer::Ok);
  EXPECT_TRUE(Host::EventSystem::AnswerPrompt());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Prompt:cancel", "Prompt:submit"}));

  auto text = GameObject::Create("Message", true);
  // The text is placed under the prompt's canvas, which is where Message() is expected to find it.
  text->transform()->SetParent(Ref<Host::Transform>(prompt->transform()), false);
  text->AddComponent<Host::Text>()->set_text("Download 3.5M?");
  EXPECT_EQ(Host::EventSystem::OpenPrompt().Message(), "Download 3.5M?");
}

TEST_F(UiControlsTest, ToggleGroupsKeepOneOn) {
  auto group = GameObject::Create("Group", true)->AddComponent<Host::ToggleGroup>();
  std::vector<Ref<Host::Toggle>> toggles;
  std::vector<std::string> events;
  for (int i = 0; i < 3; ++i) {
    auto object = GameObject::Create("T" + std::to_string(i), true);
    auto mark = GameObject::Create("Mark", true);
    mark->transform()->SetParent(Ref<Host::Transform>(object->transform()), false);
    auto toggle = object->AddComponent<Host::Toggle>();
    // Only toggle 0 starts on. This is set before the toggle has its group and listener, so the
    // event list is still empty when the first change is made.
    toggle->SetIsOnWithoutNotify(i == 0);
    toggle->set_graphic(mark->AddComponent<Host::Image>());
    toggle->set_group(group);
    // Writes the index and the new state: "0-" means toggle 0 went off, "2+" that toggle 2 went
    // on.
    toggle->onValueChanged().AddListener([&events, i](bool on) { events.push_back(std::to_string(i) + (on ? "+" : "-")); });
    toggles.push_back(toggle);
  }
  EXPECT_EQ(group->registeredCount(), 3u);

  // Toggle 0 is switched off before toggle 2 reports that it is on, so listeners hear "0-" first.
  // The marks follow the state through their enabled flag.
  toggles[2]->set_isOn(true);
  EXPECT_EQ(events, (std::vector<std::string>{"0-", "2+"}));
  EXPECT_FALSE(toggles[0]->graphic()->enabled());
  EXPECT_TRUE(toggles[2]->graphic()->enabled());

  // The last toggle on stays on unless the group allows switching off.
  events.clear();
  toggles[2]->set_isOn(false);
  EXPECT_TRUE(toggles[2]->isOn());
  // The refused change still sends an event, and it carries the value that was kept, true.
  EXPECT_EQ(events, (std::vector<std::string>{"2+"}));
  group->set_allowSwitchOff(true);
  Host::PointerEventData click;
  // With switching off allowed, a click on the only active toggle leaves the group with none.
  toggles[2]->OnPointerClick(click);
  EXPECT_FALSE(toggles[2]->isOn());
  EXPECT_FALSE(group->AnyTogglesOn());

  group->set_allowSwitchOff(false);
  toggles[1]->set_isOn(true);
  // This call empties the group even though switching off is not allowed; the rule binds single
  // toggles only.
  group->SetAllTogglesOff();
  EXPECT_TRUE(group->ActiveToggles().empty());
  // A toggle on an inactive object leaves the group, so the count goes from 3 to 2.
  toggles[1]->gameObject()->SetActive(false);
  EXPECT_EQ(group->registeredCount(), 2u);
}

TEST_F(UiControlsTest, SliderValuesStayInRangeAndMoveTheFill) {
  auto slider = GameObject::Create("Slider", true)->AddComponent<Host::Slider>();
  auto fill = GameObject::Create("Fill", true);
  // The cast gives null for a plain Transform, and the pointer is used below without a check.
  auto* fillRect = dynamic_cast<Host::RectTransform*>(fill->transform());
  slider->set_fillRect(Ref<Host::RectTransform>(fillRect));
  std::vector<float> values;
  slider->onValueChanged().AddListener([&values](float v) { values.push_back(v); });
  // Raising the maximum sends nothing; raising the minimum to 10 lifts the value to 10 and sends
  // the first event.
  slider->set_maxValue(20);
  slider->set_minValue(10);
  struct Case {
    float set, value, share;
  };
  // The share is (value - 10) / (20 - 10), so 15 gives 0.5. 25 and -3 are clamped to the ends. NaN
  // becomes the minimum, and since the value is already 10 by then it adds no event.
  const Case cases[] = {{15, 15, 0.5f}, {25, 20, 1}, {-3, 10, 0}, {NAN, 10, 0}};
  for (const auto& c : cases) {
    slider->set_value(c.set);
    EXPECT_FLOAT_EQ(slider->value(), c.value);
    EXPECT_FLOAT_EQ(slider->normalizedValue(), c.share);
    EXPECT_FLOAT_EQ(fillRect->anchorMax().x, c.share);
  }
  EXPECT_EQ(values, (std::vector<float>{10, 15, 20, 10})) << "the first is the clamp to the new minimum";
  slider->set_wholeNumbers(true);
  // 10 + 0.26 * 10 is 12.6, which whole numbers round to 13.
  slider->set_normalizedValue(0.26f);
  EXPECT_FLOAT_EQ(slider->value(), 13);
  // The share is now (13 - 10) / 10 = 0.3. Filling from the right puts the left edge at 1 - 0.3 =
  // 0.7 and the right edge at 1.
  slider->set_direction(Host::Slider::Direction::RightToLeft);
  EXPECT_FLOAT_EQ(fillRect->anchorMin().x, 0.7f);
  EXPECT_FLOAT_EQ(fillRect->anchorMax().x, 1);
}

TEST_F(UiControlsTest, DropdownsShowTheChosenOption) {
  auto object = GameObject::Create("Dropdown", true);
  auto dropdown = object->AddComponent<Host::Dropdown>();
  auto caption = GameObject::Create("Label", true)->AddComponent<Host::Text>();
  dropdown->set_captionText(caption);
  // Adding options is enough to show the first one; no value has to be set.
  dropdown->AddOptions({"Low", "Medium", "High"});
  EXPECT_EQ(caption->text(), "Low");
  std::vector<int> chosen;
  dropdown->onValueChanged().AddListener([&chosen](int index) { chosen.push_back(index); });
  dropdown->set_value(2);
  // 7 is clamped to the last index, 2, which is already chosen, so no event follows. -1 is clamped
  // to 0, which is a change and sends one.
  dropdown->set_value(7);
  dropdown->set_value(-1);
  EXPECT_EQ(chosen, (std::vector<int>{2, 0}));
  EXPECT_EQ(caption->text(), "Low");
  dropdown->ClearOptions();
  EXPECT_EQ(caption->text(), "");
  EXPECT_EQ(dropdown->value(), 0);
}

TEST_F(UiControlsTest, InputFieldsKeepTheirContentTypeAndLimit) {
  auto field = GameObject::Create("Input", true)->AddComponent<Host::InputField>();
  auto label = GameObject::Create("Text", true)->AddComponent<Host::Text>();
  auto placeholder = GameObject::Create("Placeholder", true)->AddComponent<Host::Text>();
  field->set_textComponent(label);
  field->set_placeholder(placeholder);
  EXPECT_TRUE(placeholder->enabled());
  using T = Host::InputField::ContentType;
  struct Case {
    T type;
    int limit;
    const char* typed;
    const char* kept;
  };
  // A standard field drops the line break, and its limit of 4 counts characters, not bytes.
  // Integers keep only a leading minus, decimals only the first point, and alphanumeric drops the
  // underscore, hyphen and space.
  const Case cases[] = {
      {T::Standard, 0, "line\none", "lineone"},  {T::Standard, 4, "名字很长的玩家", "名字很长"},
      {T::IntegerNumber, 0, "-12-3a4", "-1234"}, {T::DecimalNumber, 0, "3.1.4x", "3.14"},
      {T::Alphanumeric, 0, "a_b-c 9", "abc9"},
  };
  for (const auto& c : cases) {
    // Type and limit come before the text, so that both apply when it is set.
    field->set_contentType(c.type);
    field->set_characterLimit(c.limit);
    field->set_text(c.typed);
    EXPECT_EQ(field->text(), c.kept) << c.typed;
    EXPECT_EQ(label->text(), c.kept);
  }
  EXPECT_FALSE(placeholder->enabled());
  std::vector<std::string> ended;
  field->onEndEdit().AddListener([&ended](const std::string& text) { ended.push_back(text); });
  field->set_contentType(T::Password);
  field->set_characterLimit(0);
  field->set_text("pa55中");
  // One asterisk stands for each character, so "中" gives one and not three. Only the label is
  // masked: the end-edit listener below gets the real text.
  EXPECT_EQ(label->text(), "*****");
  field->DeactivateInputField();
  EXPECT_EQ(ended, (std::vector<std::string>{"pa55中"}));
  field->set_characterLimit(-1);
  EXPECT_TRUE(console.Contains("characterLimit must be 0 (no limit) or more"));
}

TEST_F(UiControlsTest, DraggingMovesTheContentWithinTheView) {
  // An overlay canvas: screen pixels are canvas units. A 100 x 100 view with 100 x 300 content, both
  // anchored at the view's top.
  auto canvasObject = GameObject::Create("Canvas", true);
  canvasObject->AddComponent<Host::Canvas>();
  auto viewObject = GameObject::Create("View", true);
  viewObject->transform()->SetParent(Ref<Host::Transform>(canvasObject->transform()), false);
  auto* view = dynamic_cast<Host::RectTransform*>(viewObject->transform());
  view->set_sizeDelta({100, 100});
  auto contentObject = GameObject::Create("Content", true);
  contentObject->transform()->SetParent(Ref<Host::Transform>(view), false);
  auto* content = dynamic_cast<Host::RectTransform*>(contentObject->transform());
  // With anchors and pivot at the top centre, an anchored y of 0 lines up the two top edges, and
  // the content can move up by 300 - 100 = 200.
  content->set_anchorMin({0.5f, 1});
  content->set_anchorMax({0.5f, 1});
  content->set_pivot({0.5f, 1});
  content->set_sizeDelta({100, 300});
  auto scroll = viewObject->AddComponent<Host::ScrollRect>();
  scroll->set_content(Ref<Host::RectTransform>(content));
  std::vector<Vector2> positions;
  scroll->onValueChanged().AddListener([&positions](Vector2 p) { positions.push_back(p); });
  EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 1) << "at the top";

  // Plays one whole gesture on the view. The start position must be set before OnBeginDrag, and
  // delta and the new position before OnDrag.
  auto drag = [&](Vector2 from, Vector2 to) {
    Host::PointerEventData data;
    data.position = from;
    Host::EventSystem::Execute<Host::IBeginDragHandler>(*viewObject, [&](auto& h) { h.OnBeginDrag(data); });
    data.delta = to - from;
    data.position = to;
    Host::EventSystem::Execute<Host::IDragHandler>(*viewObject, [&](auto& h) { h.OnDrag(data); });
    Host::EventSystem::Execute<Host::IEndDragHandler>(*viewObject, [&](auto& h) { h.OnEndDrag(data); });
  };
  const Vector2 centre{540, 1200};
  // The content is as wide as the view, so the 30 sideways has no effect. Of the 200 it can travel
  // it has moved 50, and 1 - 50 / 200 is 0.75.
  drag(centre, centre + Vector2{30, 50});
  EXPECT_EQ(content->anchoredPosition(), (Vector2{0, 50})) << "only the allowed axis moves within the view";
  EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 0.75f);
  // 50 + 500 would be 550, which is cut to the limit of 200, the bottom of the content.
  drag(centre, centre + Vector2{0, 500});
  EXPECT_EQ(content->anchoredPosition(), (Vector2{0, 200})) << "kept inside the view";
  EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 0);

  scroll->set_vertical(false);
  drag(centre, centre + Vector2{0, -100});
  EXPECT_EQ(content->anchoredPosition(), (Vector2{0, 200}));
  scroll->set_vertical(true);
  // Position 0.5 lies halfway along the 200, so y becomes 100.
  scroll->set_normalizedPosition({0, 0.5f});
  EXPECT_EQ(content->anchoredPosition(), (Vector2{0, 100}));
  // Two drags and the position set by hand make three; the drag with vertical scrolling off sent
  // nothing.
  EXPECT_EQ(positions.size(), 3u);
  EXPECT_FALSE(scroll->dragging());
}

}  // namespace
