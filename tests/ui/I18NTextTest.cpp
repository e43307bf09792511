/*
 * Checks how I18NModule fills numbered placeholders in translated texts, and how two text
 * components put the results on screen. The fixture loads the module singleton with a translator
 * that looks keys up in a small table. Component tests pass a text id and parameters in, then read
 * the shown text back. The module, the play mode flag, the log sink and the scene objects are
 * shared by the whole process, so the fixture sets up what it needs and tears it down around each
 * test.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/Singleton.h"
#include "diagnostics/ConsoleLog.h"
#include "diagnostics/Log.h"
#include "host/scene/GameObject.h"
#include "host/scene/Lifecycle.h"
#include "host/platform/PlayMode.h"
#include "host/scene/SceneManager.h"
#include "host/ui/Text.h"
#include "ui/I18NModule.h"
#include "ui/UIText.h"
#include "ui/UIText_Mesh.h"

namespace {

using DarozEzud::I18NModule;
using Host::GameObject;

// A key that is absent here translates to an empty string, just as the key "empty" does, so the
// module cannot tell the two apart.
const std::map<std::string, std::string> kTable{
    {"two", "{0} beat {1}"},         {"minus", "{-1} and {7}"},    {"word", "{name} has {0}"},
    {"spaced", "{ 1 } then {+0}"},   {"empty", ""},                {"braces", "{} {0}{0}"},
    {"huge", "{99999999999} {0}"},   {"plain", "no placeholders"}, {"nested", "{{0}}"},
};

class I18NTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DarozEzud::Log::SetSink(std::make_shared<DarozEzud::ConsoleLog>());
    Host::Lifecycle::DestroyAll();
    Host::SceneManager::LoadScene("Test");
    I18NModule::Inst().Load(Host::SystemLanguage::English, [](const std::string& key) {
      auto it = kTable.find(key);
      return it == kTable.end() ? std::string() : it->second;
    });
  }
  void TearDown() override {
    // Scene objects go before the singletons, so no component outlives the module it takes its
    // text from.
    Host::Lifecycle::DestroyAll();
    // One test leaves play mode switched off, and the flag would otherwise carry over into the
    // next test.
    Host::PlayMode::set_isPlaying(true);
    DarozEzud::SingletonRegistry::DestroyAll();
    DarozEzud::Log::SetSink(nullptr);
  }
};

TEST_F(I18NTest, SubstitutesPlaceholdersByIndex) {
  struct Case {
    const char* key;
    std::vector<std::string> args;
    const char* expected;
  };
  // A placeholder without a matching argument stays as written, which covers a short list, {-1}
  // and {7}. Blanks and a plus sign around the number are accepted, so "{ 1 } then {+0}" with a
  // and b gives "b then a". The number in "huge" is beyond a 32-bit int and is kept like any other
  // unusable content.
  const Case cases[] = {
      {"two", {"Ann", "Bo"}, "Ann beat Bo"},
      {"two", {"Ann"}, "Ann beat {1}"},
      {"two", {}, "{0} beat {1}"},
      {"minus", {"a", "b"}, "{-1} and {7}"},
      // Content that is no integer keeps its placeholder, and the others are still replaced.
      {"word", {"x"}, "{name} has x"},
      {"spaced", {"a", "b"}, "b then a"},
      {"braces", {"z"}, "{} zz"},
      {"huge", {"z"}, "{99999999999} z"},
      {"plain", {"z"}, "no placeholders"},
      // The shortest match runs from the first brace: its content "{0" is no integer.
      {"nested", {"z"}, "{{0}}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(I18NModule::Inst().GetParamsText(c.key, c.args), c.expected) << c.key << " with " << c.args.size();
  }
}

TEST_F(I18NTest, ListsPlaceholdersAndNothingForAnEmptyText) {
  auto matches = I18NModule::Inst().GetParams("word");
  ASSERT_TRUE(matches.has_value());
  ASSERT_EQ(matches->size(), 2u);
  EXPECT_EQ((*matches)[0].Value, "{name}");
  EXPECT_EQ((*matches)[0].Content, "name");
  EXPECT_EQ((*matches)[1].Content, "0");
  // Index is the offset of the opening brace in the text: "{name}" takes 0 to 5 and " has " takes
  // 6 to 10, so "{0}" begins at 11.
  EXPECT_EQ((*matches)[1].Index, 11u);
  EXPECT_FALSE(I18NModule::Inst().GetParams("empty").has_value());
  EXPECT_EQ(I18NModule::Inst().SystemLanguage(), Host::SystemLanguage::English);
}

TEST_F(I18NTest, StartsInSimplifiedChineseAndReportsAMissingTranslator) {
  // Discards the module that SetUp loaded, so the next Inst() yields a fresh one with its starting
  // language and no translator.
  DarozEzud::SingletonRegistry::DestroyAll();
  EXPECT_EQ(I18NModule::Inst().SystemLanguage(), Host::SystemLanguage::ChineseSimplified);
  DzTest::ConsoleCapture console;
  EXPECT_EQ(I18NModule::Inst().GetText("two"), "");
  EXPECT_TRUE(console.Contains("[Error] I18NModule: no translator is loaded"));
}

TEST_F(I18NTest, UITextFillsOnCreationAndOnChanges) {
  auto object = GameObject::Create("Label", true);
  object->SetActive(false);
  auto label = object->AddComponent<DarozEzud::UIText>();
  label->SetRefreshText("two", {"A", "B"});
  // Clearing the flag and planting another text makes the fill on activation visible, whatever the
  // calls before it did to the label.
  label->hasStart = false;
  label->set_text("before");
  object->SetActive(true);  // creation: the first fill
  EXPECT_TRUE(label->hasStart);
  EXPECT_EQ(label->text(), "A beat B");

  label->SetTextId("two");  // no substitution even with parameters set
  EXPECT_EQ(label->text(), "{0} beat {1}");
  label->RefreshText();
  EXPECT_EQ(label->text(), "A beat B");
  // The new list replaces the old one as a whole: "B" is gone, so {1} has no argument and shows
  // again.
  label->SetParamsText({"C"});
  EXPECT_EQ(label->text(), "C beat {1}");

  Host::PlayMode::set_isPlaying(false);  // the editor's preview keeps the text
  label->SetParamsText({"D", "E"});
  EXPECT_EQ(label->text(), "C beat {1}");
}

TEST_F(I18NTest, AComponentWithoutTextIdLeavesItsWidgetAlone) {
  auto object = GameObject::Create("Label", true);
  auto label = object->AddComponent<DarozEzud::UIText>();
  // The object is active, so creation has already run inside AddComponent, and it sets the flag
  // even without a text id.
  EXPECT_TRUE(label->hasStart);
  label->set_text("kept");
  label->SetParamsText({"x"});
  EXPECT_EQ(label->text(), "kept");
}

TEST_F(I18NTest, UITextMeshDrivesTheTextOnItsObject) {
  auto object = GameObject::Create("Mesh", true);
  object->SetActive(false);
  auto text = object->AddComponent<Host::Text>();
  auto mesh = object->AddComponent<DarozEzud::UIText_Mesh>();
  mesh->SetRefreshText("two", {"P", "Q"});
  object->SetActive(true);
  EXPECT_TRUE(mesh->textComponent() == text.get());
  EXPECT_EQ(text->text(), "P beat Q");
  // As with UIText, setting an id shows the raw text although P and Q are still held, and
  // Matches() then describes the new text.
  mesh->SetTextId("word");
  EXPECT_EQ(mesh->text(), "{name} has {0}");
  ASSERT_TRUE(mesh->Matches().has_value());
  EXPECT_EQ(mesh->Matches()->size(), 2u);

  auto bare = GameObject::Create("Bare", true)->AddComponent<DarozEzud::UIText_Mesh>();
  // Capturing begins after the component exists, so the expected line has to come from the calls
  // below and not from its creation.
  DzTest::ConsoleCapture console;
  bare->SetRefreshText("two", {"P", "Q"});
  EXPECT_EQ(bare->text(), "");
  EXPECT_TRUE(console.Contains("has no text component"));
}

}  // namespace
