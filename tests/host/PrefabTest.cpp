/*
 * Checks how JSON templates become live objects: parsing with located error messages,
 * instantiation, resolving of references and assets, and copying of existing objects. Parse turns
 * text into a Prefab, and Instantiate builds a copy whose object and component references point
 * into that same copy. Two components registered under class names, Linker and Skin, supply the
 * fields to be filled, and Linker's Awake writes to a static list that shows which parts woke and
 * what they saw. The registry, scene and asset resolver are shared static state, so the fixture
 * clears objects and the resolver around each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "host/assets/AssetImporters.h"
#include "host/scene/Behaviour.h"
#include "host/scene/Camera.h"
#include "host/scene/ComponentRegistry.h"
#include "host/scene/GameObject.h"
#include "host/scene/Lifecycle.h"
#include "host/scene/Prefab.h"
#include "host/scene/RectTransform.h"
#include "host/scene/SceneManager.h"
#include "host/scene/Transform.h"

namespace {

using Host::GameObject;
using Host::Ref;

// Awake has no access to the fixture, so the names go into this function-local static. It lives
// for the whole process and is cleared in SetUp.
std::vector<std::string>& Awakened() {
  static std::vector<std::string> names;
  return names;
}

// A behaviour with plain, object, component and list fields; Awake records what it saw.
class Linker : public Host::Behaviour {
 public:
  int speed = 1;
  std::string title;
  Ref<GameObject> target;
  Ref<Host::Camera> camera;
  Ref<Linker> peer;
  std::vector<Ref<Host::Transform>> stops;

  // The string given to v is the key a template uses under "fields". A key that is not listed here
  // is reported as not being a field of the class.
  template <class V>
  void Fields(V& v) {
    v("speed", speed);
    v("title", title);
    v("target", target);
    v("camera", camera);
    v("peer", peer);
    v("stops", stops);
  }

  // The text joins object name and title, so one entry shows that both the "(Clone)" rename and
  // the field values were in place before Awake.
  void Awake() override { Awakened().push_back(gameObject()->name() + ":" + title); }
};

// Holds an asset reference.
class Skin : public Host::Component {
 public:
  std::shared_ptr<Host::Object> art;
  template <class V>
  void Fields(V& v) {
    v("art", art);
  }
};

DZ_REGISTER_COMPONENT(Linker, "Test.Linker");
DZ_REGISTER_COMPONENT(Skin, "Test.Skin");

class Templates : public ::testing::Test {
 protected:
  void SetUp() override {
    // Objects left by earlier tests go before the scene is loaded, and the Awake list is emptied
    // last so that a test counts its own entries alone.
    Host::Lifecycle::DestroyAll();
    Host::SceneManager::LoadScene("Test");
    Awakened().clear();
  }
  void TearDown() override {
    // A resolver set by a test captures that test's locals by reference, so it must not stay
    // installed after the test.
    Host::Prefab::SetAssetResolver(nullptr);
    Host::Lifecycle::DestroyAll();
  }

  // Returns null after recording the failure, since a gtest ASSERT cannot be used in a function
  // that returns a value. Tests that go on to use the result can assert on it themselves.
  static std::shared_ptr<Host::Prefab> Parse(const std::string& json, const std::string& name = "Panel") {
    std::string error;
    auto prefab = Host::Prefab::Parse(json, name, &error);
    EXPECT_TRUE(prefab) << error;
    return prefab;
  }
};

// Reference fields hold paths that start at the template's root: "Bar/Fill" is a grandchild, and
// "Bar#Test.Linker" picks a component by class name on Bar. "Eye" alone suffices for the camera
// field, because the field's type selects the component. Fill is inactive so that tests can tell
// parts that wake at once from parts that wake later.
const char* const kPanel = R"({
  "name": "Panel",
  "components": [
    {"type": "RectTransform", "fields": {"sizeDelta": {"x": 300, "y": 200}}},
    {"type": "Test.Linker", "fields": {"title": "root", "speed": 5, "target": "Bar/Fill",
                                        "camera": "Eye", "peer": "Bar#Test.Linker", "stops": ["", "Bar", "Eye"]}}
  ],
  "children": [
    {"name": "Bar", "components": [{"type": "RectTransform"}, {"type": "Test.Linker", "fields": {"title": "bar"}}],
     "children": [{"name": "Fill", "active": false, "components": [{"type": "Test.Linker", "fields": {"title": "fill"}}]}]},
    {"name": "Eye", "tag": "MainCamera", "components": [{"type": "Camera", "fields": {"orthographic": true}}]}
  ]
})";

TEST_F(Templates, RegistryCreatesComponentsByClassName) {
  auto object = GameObject::Create("Holder");
  auto created = object->AddComponent("Test.Linker");
  ASSERT_TRUE(Host::RefCast<Linker>(created));
  EXPECT_EQ(object->GetComponent("Test.Linker"), created);
  EXPECT_EQ(Host::ComponentRegistry::Find("Camera")->className, "Camera");

  DzTest::ConsoleCapture console;
  EXPECT_FALSE(object->AddComponent("Test.Missing"));
  EXPECT_TRUE(console.Contains("no component class is registered as 'Test.Missing'"));
  // A class name belongs to the first type that registers it; the second attempt returns false and
  // logs.
  EXPECT_FALSE(Host::ComponentRegistry::Register<Skin>("Test.Linker"));
  EXPECT_TRUE(console.Contains("already registered"));
  {
    // The registration is bound to this object's lifetime, so the name can no longer be found once
    // the block ends.
    Host::ComponentRegistration temporary(Host::ComponentTypeOf<Skin>(), "Test.Temporary");
    EXPECT_TRUE(Host::ComponentRegistry::Find("Test.Temporary"));
  }
  EXPECT_FALSE(Host::ComponentRegistry::Find("Test.Temporary"));
}

TEST_F(Templates, ParseErrorsNameTheFileAndWhere) {
  struct Case {
    const char* json;
    std::vector<std::string> fragments;
  };
  // Each row pairs a faulty template with pieces its message must contain. Syntax errors give a
  // position: "tru" stands on the third line of its text. Structural errors give an object path
  // instead, such as A/B for the grandchild whose Transform follows a Camera.
  const std::vector<Case> table = {
      {"{\n  \"name\": \"A\",\n  \"active\": tru\n}", {"'Broken.prefab'", "line 3, column"}},
      {"", {"'Broken.prefab'", "line 1, column 1"}},
      {R"({"components": [{"type": "Nope.Widget"}]})", {"unknown component type \"Nope.Widget\""}},
      {R"({"children": [{"name": "A", "children": [{"name": "B", "components": [{"type": "Camera"}, {"type": "Transform"}]}]}]})",
       {"object A/B", "must be the first component"}},
      {R"({"children": [{"active": true}]})", {"needs a \"name\""}},
      {R"({"name": "A", "active": "yes"})", {"\"active\" must be true or false"}},
      {R"({"name": "A", "colour": 1})", {"unknown key \"colour\""}},
      {R"([1, 2])", {"must be a JSON object"}},
  };
  for (const auto& item : table) {
    std::string error;
    EXPECT_FALSE(Host::Prefab::Parse(item.json, "Broken.prefab", &error)) << item.json;
    for (const auto& fragment : item.fragments) EXPECT_NE(error.find(fragment), std::string::npos) << error;
  }
  std::string deep;
  // Builds 200 nested objects around a leaf and closes them again. The text is well-formed JSON,
  // so the depth limit is what rejects it.
  for (int i = 0; i < 200; ++i) deep += R"({"name": "n", "children": [)";
  deep += "{\"name\": \"leaf\"}";
  for (int i = 0; i < 200; ++i) deep += "]}";
  std::string error;
  EXPECT_FALSE(Host::Prefab::Parse(deep, "Deep", &error));
  EXPECT_NE(error.find("nested more than"), std::string::npos) << error;
  // A caller may pass null for the error text and still gets a null result for bad input.
  EXPECT_FALSE(Host::Prefab::Parse("{", "NoErrorOut", nullptr));
}

TEST_F(Templates, InstantiateResolvesPathsIntoEachNewCopy) {
  auto prefab = Parse(kPanel);
  ASSERT_TRUE(prefab);
  auto parent = GameObject::Create("UIRoot", true);
  auto first = Host::Instantiate(*prefab, parent->transform());
  auto second = Host::Instantiate(*prefab);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->name(), "Panel(Clone)");
  EXPECT_EQ(first->transform()->parent(), parent->transform());
  EXPECT_EQ(second->scene(), Host::SceneManager::GetActiveScene());
  // Awake ran for the active parts only, once per copy, with the fields already bound.
  EXPECT_EQ(Awakened(), (std::vector<std::string>{"Panel(Clone):root", "Bar:bar", "Panel(Clone):root", "Bar:bar"}));

  // Both copies must pass the same checks against their own root, which a reference into the
  // template or into the other copy would fail.
  for (const auto& copy : {first, second}) {
    auto linker = copy->GetComponent<Linker>();
    Host::Transform* root = copy->transform();
    EXPECT_EQ(linker->speed, 5);
    EXPECT_EQ(linker->target, Ref<GameObject>(root->Find("Bar/Fill")->gameObject()));
    EXPECT_FALSE(linker->target->activeSelf());
    EXPECT_EQ(linker->camera, root->Find("Eye")->gameObject()->GetComponent<Host::Camera>());
    EXPECT_TRUE(linker->camera->orthographic());
    EXPECT_EQ(linker->peer->title, "bar");
    ASSERT_EQ(linker->stops.size(), 3u);
    EXPECT_EQ(linker->stops[0], Ref<Host::Transform>(root));
    EXPECT_EQ(linker->stops[2]->gameObject()->tag(), "MainCamera");
    EXPECT_EQ(dynamic_cast<Host::RectTransform*>(root)->sizeDelta(), (Host::Vector2{300, 200}));
  }
  // The two peers are different objects, although they come from the same path.
  EXPECT_FALSE(first->GetComponent<Linker>()->peer == second->GetComponent<Linker>()->peer);

  // The inactive child wakes when it is first activated.
  first->GetComponent<Linker>()->target->SetActive(true);
  EXPECT_EQ(Awakened().back(), "Fill:fill");
}

TEST_F(Templates, BadFieldValuesAreReportedAndTheCopyIsStillMade) {
  // Each field fails in its own way: text for a number, a path that leads nowhere, a component of
  // the wrong class and an unknown key. A path starting with "#" names a component on the root
  // itself.
  auto prefab = Parse(R"({"name": "Odd", "components": [
      {"type": "Test.Linker", "enabled": false,
       "fields": {"speed": "fast", "target": "Nowhere", "camera": "#Test.Linker", "peer": "", "colour": 3}}]})",
                      "Odd");
  DzTest::ConsoleCapture console;
  auto copy = Host::Instantiate(*prefab);
  ASSERT_TRUE(copy);
  auto linker = copy->GetComponent<Linker>();
  EXPECT_FALSE(linker->enabled());
  // A value of the wrong type leaves the member's initial value, here 1, whereas a reference that
  // cannot be resolved stays null.
  EXPECT_EQ(linker->speed, 1);
  EXPECT_FALSE(linker->target);
  EXPECT_FALSE(linker->camera);
  EXPECT_EQ(linker->peer, linker);
  EXPECT_TRUE(console.Contains("Template 'Odd': object (root), component Test.Linker, field 'speed'"));
  EXPECT_TRUE(console.Contains("no object at \"Nowhere\""));
  EXPECT_TRUE(console.Contains("is a Test.Linker, not a Host::Camera"));
  EXPECT_TRUE(console.Contains("'colour' is not a field of Test.Linker"));

  console.Clear();
  Host::Instantiate(*prefab);
  EXPECT_FALSE(console.Contains("'colour'")) << "unknown fields are reported once per template";
}

TEST_F(Templates, PlacementUnderAParentLocalOrWorld) {
  auto prefab = Parse(R"({"name": "Mark", "components": [{"type": "Transform", "fields": {"localPosition": {"x": 1, "y": 2, "z": 0}}}]})");
  auto parent = GameObject::Create("Parent");
  parent->transform()->set_position({10, 0, 0});
  // With false the template's position is taken as local to the parent: 10 + 1 = 11 in the world.
  // With true it is taken as the world position, so the local x becomes 1 - 10 = -9.
  auto local = Host::Instantiate(*prefab, parent->transform(), false);
  auto world = Host::Instantiate(*prefab, parent->transform(), true);
  EXPECT_EQ(local->transform()->position(), (Host::Vector3{11, 2, 0}));
  EXPECT_EQ(world->transform()->position(), (Host::Vector3{1, 2, 0}));
  EXPECT_EQ(world->transform()->localPosition(), (Host::Vector3{-9, 2, 0}));
}

TEST_F(Templates, AssetFieldsGoThroughTheResolver) {
  auto prefab = Parse(R"({"components": [{"type": "Test.Skin", "fields": {"art": "UI/Button.png"}}]})", "Button");
  auto art = std::make_shared<Host::Object>("Button.png");
  std::vector<std::string> asked;
  Host::Prefab::SetAssetResolver([&](const std::string& path) -> std::shared_ptr<Host::Object> {
    asked.push_back(path);
    return art;
  });
  auto copy = Host::Instantiate(*prefab);
  // The template has no "name" of its own, so its root takes the name that was given to Parse.
  EXPECT_EQ(copy->name(), "Button(Clone)");
  EXPECT_EQ(copy->GetComponent<Skin>()->art, art);
  EXPECT_EQ(asked, std::vector<std::string>{"UI/Button.png"});

  Host::Prefab::SetAssetResolver(nullptr);
  DzTest::ConsoleCapture console;
  // Without a resolver the copy is still made; its art stays null and the console says why.
  EXPECT_FALSE(Host::Instantiate(*prefab)->GetComponent<Skin>()->art);
  EXPECT_TRUE(console.Contains("no asset loader"));
}

TEST_F(Templates, CopyingALiveInstanceRemapsInnerReferences) {
  auto prefab = Parse(kPanel);
  auto original = Host::Instantiate(*prefab);
  auto outside = GameObject::Create("Outside");
  auto linker = original->GetComponent<Linker>();
  linker->title = "changed";
  linker->speed = 9;
  Ref<GameObject> bar = original->transform()->Find("Bar")->gameObject();
  // The root's references point inside the hierarchy and this one points out of it, so a single
  // copy exercises both rules.
  bar->GetComponent<Linker>()->target = outside;
  bar->GetComponent<Linker>()->set_enabled(false);
  original->transform()->set_position({4, 5, 6});
  // Instantiating the original has already recorded its own Awake calls, which must not be mixed
  // with those of the copy.
  Awakened().clear();

  auto parent = GameObject::Create("Parent");
  auto copy = Host::Instantiate(original, parent->transform(), true);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->name(), "Panel(Clone)(Clone)");
  EXPECT_EQ(copy->transform()->position(), (Host::Vector3{4, 5, 6}));
  auto copied = copy->GetComponent<Linker>();
  EXPECT_NE(copied, linker);
  EXPECT_EQ(copied->speed, 9);
  // Inner references are remapped by position in the hierarchy: the copied target is the copy's
  // Fill and not the original's.
  EXPECT_EQ(copied->target, Ref<GameObject>(copy->transform()->Find("Bar/Fill")->gameObject()));
  EXPECT_EQ(copied->peer, copy->transform()->Find("Bar")->gameObject()->GetComponent<Linker>());
  EXPECT_EQ(copied->stops[0], Ref<Host::Transform>(copy->transform()));
  auto copiedBar = copied->peer;
  EXPECT_EQ(copiedBar->target, outside) << "references outside the copied hierarchy stay";
  EXPECT_FALSE(copiedBar->enabled());
  EXPECT_FALSE(copied->target->activeSelf());
  // Bar's Linker is disabled and still gets Awake, while Fill, on an inactive object, does not.
  EXPECT_EQ(Awakened(), (std::vector<std::string>{"Panel(Clone)(Clone):changed", "Bar:bar"}))
      << "Awake sees the copied fields";

  DzTest::ConsoleCapture console;
  // The object is gone at once but the reference variable remains; instantiating through it gives
  // null and a message.
  Host::DestroyImmediate(original);
  EXPECT_FALSE(Host::Instantiate(original));
  EXPECT_TRUE(console.Contains("missing or has been destroyed"));
}

TEST_F(Templates, PrefabFilesImportAsTemplates) {
  const std::string json = R"({"name": "Dot"})";
  std::vector<std::byte> bytes(json.size());
  std::memcpy(bytes.data(), json.data(), json.size());
  std::string error;
  auto asset = Host::AssetImporters::Import(".prefab", bytes, "Dot", &error);
  auto prefab = std::dynamic_pointer_cast<Host::Prefab>(asset);
  ASSERT_TRUE(prefab) << error;
  EXPECT_EQ(prefab->root().name, "Dot");

  const std::string broken = "{\"name\": }";
  std::vector<std::byte> brokenBytes(broken.size());
  std::memcpy(brokenBytes.data(), broken.data(), broken.size());
  // The name passed to Import is the one quoted in the message. Column 10 is the closing brace,
  // found where a value was expected.
  EXPECT_FALSE(Host::AssetImporters::Import(".prefab", brokenBytes, "UI/Broken.prefab", &error));
  EXPECT_NE(error.find("'UI/Broken.prefab': malformed JSON at line 1, column 10"), std::string::npos) << error;
}

}  // namespace
