/*
 * Exercises the UI widgets and helpers against a live scene: widgets are added to game objects,
 * driven through their public calls, and judged by state, mesh vertices, recorded events and
 * captured log lines. The fixture gives each test an empty scene and a console log sink, so a test
 * builds the object tree it needs and may look for log text. Trees are built parent first, and the
 * scroll view tests run the pending start step before dragging. The outline is checked twice, once
 * as a plain function over a vertex list and once as a component on an image under a canvas.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "diagnostics/ConsoleLog.h"
#include "diagnostics/Log.h"
#include "host/ui/Button.h"
#include "host/ui/Canvas.h"
#include "host/scene/ComponentRegistry.h"
#include "host/ui/Dropdown.h"
#include "host/ui/InputField.h"
#include "host/ui/RawImage.h"
#include "host/ui/RectMask2D.h"
#include "host/ui/Slider.h"
#include "host/scene/GameObject.h"
#include "host/ui/Image.h"
#include "host/scene/LayerMask.h"
#include "host/scene/Lifecycle.h"
#include "host/scene/Prefab.h"
#include "host/scene/RectTransform.h"
#include "host/assets/Resources.h"
#include "host/scene/SceneManager.h"
#include "host/ui/Text.h"
#include "host/ui/VertexHelper.h"
#include "ui/IGoComponent.h"
#include "ui/ObjectCollector.h"
#include "ui/OutlineEx.h"
#include "ui/TransformUtility.h"
#include "ui/UIButton.h"
#include "ui/UIDropdown.h"
#include "ui/UIEmpty.h"
#include "ui/UIInputField.h"
#include "ui/UIRawImage.h"
#include "ui/UIRectMask.h"
#include "ui/UISlider.h"
#include "ui/UILowPriorityScrollView.h"
#include "ui/UIScrollView.h"
#include "ui/UIToggle.h"
#include "ui/UIToggleGroup.h"

namespace {

using DarozEzud::OutlineEx;
using DarozEzud::TransformUtility;
using Host::GameObject;
using Host::Ref;
using Host::UIVertex;
using Host::Vector2;
using Host::Vector3;
using Host::Vector4;

// Objects, the resource root and the log sink are reached through static calls and outlive a test
// body, so they are set before and put back after each test here.
class WidgetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sink comes first so that messages logged while the scene is being set up already have
    // somewhere to go. Tests that expect text such as "[Fatal] ..." depend on it.
    DarozEzud::Log::SetSink(std::make_shared<DarozEzud::ConsoleLog>());
    // Clears what may be left from before, ahead of loading the scene. The other way round would
    // destroy the contents of the new scene too.
    Host::Lifecycle::DestroyAll();
    Host::SceneManager::LoadScene("Test");
  }
  void TearDown() override {
    // Objects go while the sink is still in place, so whatever their destruction logs is still
    // received.
    Host::Lifecycle::DestroyAll();
    // The outline test points the root at a temporary directory that is a local of its body and
    // therefore already gone by now. Later tests must not inherit that path.
    Host::Resources::SetRoot("");
    DarozEzud::Log::SetSink(nullptr);
  }

  // Passes false to SetParent, unlike TransformHelpersPlaceTheObject, which passes true and
  // expects the world position to survive the move. Pass rect as false for an object without a
  // rectangle transform.
  static Ref<GameObject> Child(const Ref<GameObject>& parent, const char* name, bool rect = true) {
    auto object = GameObject::Create(name, rect);
    object->transform()->SetParent(parent->transform(), false);
    return object;
  }
};

// ---- Widget classes ----

template <class Engine>
bool IsEngineWidget(const Host::Component& component) {
  // Casts pointers rather than references, so a mismatch gives null and a false result instead of
  // std::bad_cast. The second cast goes sideways from Component to an interface, which works at
  // run time because the object's real type is inspected.
  return dynamic_cast<const Engine*>(&component) && dynamic_cast<const DarozEzud::IGoComponent*>(&component);
}

TEST_F(WidgetsTest, FrameworkWidgetsAreEngineWidgetsCreatedByTheirNames) {
  // The check is a plain function pointer, so a table entry can be a template instance or a lambda
  // that captures nothing.
  struct Case {
    const char* name;
    bool (*check)(const Host::Component&);
  };
  // The strings are the names handed to AddComponent, so renaming a widget class or its
  // registration shows up here. UIText_Mesh and UIEmpty are held only to Behaviour. OutlineEx is
  // held to being a mesh effect, and the interface is not asked of it.
  const Case cases[] = {
      {"DarozEzud.UIButton", &IsEngineWidget<Host::Button>},
      {"DarozEzud.UIDropdown", &IsEngineWidget<Host::Dropdown>},
      {"DarozEzud.UIInputField", &IsEngineWidget<Host::InputField>},
      {"DarozEzud.UIRawImage", &IsEngineWidget<Host::RawImage>},
      {"DarozEzud.UIRectMask", &IsEngineWidget<Host::RectMask2D>},
      {"DarozEzud.UIScrollView", &IsEngineWidget<Host::ScrollRect>},
      {"DarozEzud.UISlider", &IsEngineWidget<Host::Slider>},
      {"DarozEzud.UIToggle", &IsEngineWidget<Host::Toggle>},
      {"DarozEzud.UIToggleGroup", &IsEngineWidget<Host::ToggleGroup>},
      {"DarozEzud.UILowPriorityScrollView", &IsEngineWidget<Host::ScrollRect>},
      {"DarozEzud.UIText", &IsEngineWidget<Host::Text>},
      {"DarozEzud.UIText_Mesh", &IsEngineWidget<Host::Behaviour>},
      {"DarozEzud.UITileImage", &IsEngineWidget<Host::RawImage>},
      {"DarozEzud.UITileImage2", &IsEngineWidget<Host::Image>},
      {"DarozEzud.UIEmpty", &IsEngineWidget<Host::Behaviour>},
      {"DarozEzud.OutlineEx", [](const Host::Component& c) { return dynamic_cast<const Host::BaseMeshEffect*>(&c) != nullptr; }},
  };
  // One object collects the components of the whole table, so the widgets must also tolerate being
  // added side by side.
  auto object = GameObject::Create("Widgets", true);
  DzTest::ConsoleCapture console;  // the tiled images report their missing sprites
  for (const auto& c : cases) {
    auto component = object->AddComponent(c.name);
    // Stops the test on a failed creation, because the next line dereferences the component. The
    // name in the message tells which entry failed.
    ASSERT_TRUE(component) << c.name;
    EXPECT_TRUE(c.check(*component)) << c.name;
  }
}

// ---- Toggle group ----

struct ToggleSet {
  // Filled by MakeToggles, as are the toggles, which stand in the same order as the list given to
  // the group: index 2 is the object named Toggle2.
  Ref<DarozEzud::UIToggleGroup> group;
  std::vector<Ref<DarozEzud::UIToggle>> toggles;
  // Callback texts in the order they fired. Comparing the whole vector checks order, count and
  // absence of extra calls in one go.
  std::vector<std::string> events;
};

// Builds four toggles under one group, with toggle 0 on and the others off. The listeners keep a
// reference to set, so it must stay at its address for as long as the toggles can fire; that is
// why the caller passes it in instead of getting it back by value. registerWithGroup decides
// whether the toggles also know their group or are merely in its list.
void MakeToggles(ToggleSet& set, bool registerWithGroup) {
  auto root = GameObject::Create("Group", true);
  set.group = root->AddComponent<DarozEzud::UIToggleGroup>();
  for (int i = 0; i < 4; ++i) {
    auto object = GameObject::Create("Toggle" + std::to_string(i), true);
    object->transform()->SetParent(root->transform(), false);
    auto toggle = object->AddComponent<DarozEzud::UIToggle>();
    // Sets the starting state silently and before the listener is attached, so events is still
    // empty when a test makes its first call.
    toggle->SetIsOnWithoutNotify(i == 0);
    if (registerWithGroup) toggle->set_group(set.group);
    // The index is captured by value since i changes with each round, while set is captured by
    // reference so the texts land in the caller's vector.
    toggle->onValueChanged().AddListener([&set, i](bool on) { set.events.push_back(std::to_string(i) + (on ? " on" : " off")); });
    set.toggles.push_back(toggle);
  }
  set.group->set_toggles(set.toggles);
}

TEST_F(WidgetsTest, ToggleGroupSelectsByIndexAndReportsOnce) {
  ToggleSet set;
  MakeToggles(set, false);
  set.group->OnSelect().AddListener([&set](const Ref<DarozEzud::UIToggle>& toggle) {
    set.events.push_back("select " + toggle->gameObject()->name());
  });
  // Toggle 0 goes off first, then 2 goes on, and the select callback fires once at the end.
  // Toggles 1 and 3 were off already and report nothing, which makes exactly three events.
  set.group->Select(2);
  EXPECT_EQ(set.events, (std::vector<std::string>{"0 off", "2 on", "select Toggle2"}));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(set.toggles[static_cast<size_t>(i)]->isOn(), i == 2) << i;

  set.group->Clear();
  for (const auto& toggle : set.toggles) EXPECT_FALSE(toggle->isOn());
}

TEST_F(WidgetsTest, ToggleGroupRegisteredTogglesFollowTheSelection) {
  ToggleSet set;
  MakeToggles(set, true);
  // Here the toggles carry the group as well, so switching one can influence the others. Only the
  // final states are checked, not the order of the callbacks.
  set.group->Select(3);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(set.toggles[static_cast<size_t>(i)]->isOn(), i == 3) << i;
  // The group itself keeps one on, but clearing the list switches them all off.
  set.group->Clear();
  for (const auto& toggle : set.toggles) EXPECT_FALSE(toggle->isOn());
}

// Valid indices are 0 to 3, so 4 is the first one past the end and -1 the first one below. Both
// are logged at Fatal, yet control returns to the caller.
TEST_F(WidgetsTest, ToggleGroupRefusesIndicesOutsideTheList) {
  ToggleSet set;
  MakeToggles(set, false);
  int selections = 0;
  set.group->OnSelect().AddListener([&selections](const Ref<DarozEzud::UIToggle>&) { ++selections; });
  DzTest::ConsoleCapture console;
  set.group->Select(4);
  EXPECT_TRUE(console.Contains("[Fatal] index越界：4"));
  EXPECT_FALSE(set.group->GetToggle(-1));
  EXPECT_TRUE(console.Contains("[Fatal] index越界：-1"));
  // A valid index gives the very object from the list, compared by address.
  EXPECT_TRUE(set.group->GetToggle(1) == set.toggles[1].get());
  EXPECT_EQ(selections, 0);
  // The refused Select must leave no trace: the toggle that was on stays on, and neither callback
  // has run. A version that cleared the old choice before checking the index would fail here.
  EXPECT_TRUE(set.toggles[0]->isOn());
  EXPECT_TRUE(set.events.empty());
}

// ---- Nested scroll views ----

TEST_F(WidgetsTest, FirstDragStepDecidesWhichViewScrolls) {
  // The first movement of a drag and whether the outer view is expected to take that drag.
  struct Case {
    Vector2 step;
    bool toOuter;
  };
  // The outer view gets the drag only when the vertical part is larger in size than the horizontal
  // one. {3, 5} goes out and {5, 3} stays; the tie {4, 4} stays too. {-2, -7} goes out because 7
  // exceeds 2 once the signs are dropped.
  for (const Case c : {Case{{3, 5}, true}, Case{{5, 3}, false}, Case{{4, 4}, false}, Case{{-2, -7}, true}}) {
    auto outerObject = GameObject::Create("Outer", true);
    auto outer = outerObject->AddComponent<DarozEzud::UIScrollView>();
    auto outerContent = Child(outerObject, "Content");
    outer->set_content(Host::RefCast<Host::RectTransform>(Ref<Host::Transform>(outerContent->transform())));
    // Unrestricted movement lets the content follow the pointer without being held at the edges,
    // so the expected positions are plain sums of the steps.
    outer->set_movementType(Host::ScrollRect::MovementType::Unrestricted);
    // Puts an ordinary object between the two views, so the inner one has to look further up than
    // its direct parent to find the outer one.
    auto middle = Child(outerContent, "Row");
    auto innerObject = Child(middle, "Inner");
    auto inner = innerObject->AddComponent<DarozEzud::UILowPriorityScrollView>();
    auto innerContent = Child(innerObject, "Content");
    inner->set_content(Host::RefCast<Host::RectTransform>(Ref<Host::Transform>(innerContent->transform())));
    inner->set_movementType(Host::ScrollRect::MovementType::Unrestricted);
    // Runs the pending start step. The link to the outer view is checked straight after it, and
    // the drag below relies on that link.
    Host::Lifecycle::StartPending();
    ASSERT_TRUE(inner->outScrollRect == outer.get());

    auto* outerRect = static_cast<Host::RectTransform*>(outerContent->transform());
    auto* innerRect = static_cast<Host::RectTransform*>(innerContent->transform());
    Host::PointerEventData event;
    event.position = {10, 10};
    inner->OnBeginDrag(event);
    event.delta = c.step;
    event.position = event.position + c.step;
    inner->OnDrag(event);
    // On its own {1, 1} is a tie that would stay with the inner view. When the first step went to
    // the outer view this one must follow it, which proves that the choice is made once per drag.
    event.delta = {1, 1};
    event.position = event.position + Vector2{1, 1};
    inner->OnDrag(event);

    // Both steps added up: {3, 5} ends at {4, 6} on the outer content, while {5, 3} gives {6, 4},
    // of which the inner content keeps only {6, 0}.
    const Vector2 moved = c.step + Vector2{1, 1};
    if (c.toOuter) {
      EXPECT_TRUE(inner->thrownLock());
      EXPECT_EQ(outerRect->anchoredPosition(), moved) << c.step.x << "," << c.step.y;
      EXPECT_EQ(innerRect->anchoredPosition(), (Vector2{}));
      EXPECT_TRUE(inner->vertical());
    } else {
      // Keeping the drag switches vertical scrolling off on the inner view for its duration. The y
      // part is therefore dropped, and vertical() reads false until the drag ends.
      EXPECT_TRUE(inner->slideLock());
      EXPECT_EQ(outerRect->anchoredPosition(), (Vector2{}));
      EXPECT_EQ(innerRect->anchoredPosition(), (Vector2{moved.x, 0})) << c.step.x << "," << c.step.y;
      EXPECT_FALSE(inner->vertical());
    }
    // Ending the drag clears both locks, turns vertical back on and ends the outer view's drag as
    // well, whichever view had been moving.
    inner->OnEndDrag(event);
    EXPECT_FALSE(inner->slideLock());
    EXPECT_FALSE(inner->thrownLock());
    EXPECT_TRUE(inner->vertical());
    EXPECT_FALSE(outer->dragging());
    Host::DestroyImmediate(outerObject);
  }
}

TEST_F(WidgetsTest, ScrollViewWithoutOuterKeepsItsDragsAndEachEndSwitchesVerticalOn) {
  auto object = GameObject::Create("Lone", true);
  auto view = object->AddComponent<DarozEzud::UILowPriorityScrollView>();
  auto content = Child(object, "Content");
  view->set_content(Host::RefCast<Host::RectTransform>(Ref<Host::Transform>(content->transform())));
  view->set_movementType(Host::ScrollRect::MovementType::Unrestricted);
  // Switched off by hand beforehand to show that the end of a drag sets vertical to true rather
  // than restoring the earlier value.
  view->set_vertical(false);
  Host::Lifecycle::StartPending();
  EXPECT_FALSE(view->outScrollRect);

  Host::PointerEventData event;
  view->OnBeginDrag(event);
  // 6 exceeds 1, so the view keeps the drag, and only the x part reaches the content.
  event.delta = {6, 1};
  event.position = {6, 1};
  view->OnDrag(event);
  view->OnEndDrag(event);
  EXPECT_EQ(static_cast<Host::RectTransform*>(content->transform())->anchoredPosition(), (Vector2{6, 0}));
  EXPECT_TRUE(view->vertical());

  // A drag given up to the (absent) outer view ends the same way.
  view->set_vertical(false);
  view->OnBeginDrag(event);
  // Only delta changes; position still holds {6, 1} from the first drag. The lock that follows
  // therefore comes from delta, where 6 upwards beats 1 sideways.
  event.delta = {1, 6};
  view->OnDrag(event);
  EXPECT_TRUE(view->thrownLock());
  view->OnEndDrag(event);
  EXPECT_TRUE(view->vertical());
}

// ---- Outline ----

std::vector<UIVertex> QuadStream(float size) {
  // The helper holds the quad with shared corners, and the stream spells it out as two triangles
  // of three vertices each. Two of the corners thus appear twice among the six entries.
  Host::VertexHelper vh;
  Host::AddQuad(vh, {0, 0, size, size}, {255, 255, 255, 255}, {0, 0, 1, 1});
  std::vector<UIVertex> stream;
  vh.GetUIVertexStream(stream);
  return stream;
}

TEST_F(WidgetsTest, OutlineGrowsEveryTriangleAndCarriesTheShaderInputs) {
  const Host::Color colour{0.1f, 0.2f, 0.3f, 0.4f};
  struct Case {
    int width;
    Vector3 lowerLeft, upperRight;
    Vector4 uvLowerLeft, uvUpperRight;
  };
  // The texture range grows in step with the shape so that the picture keeps its scale. On a quad
  // of 10 units a width of 2 moves a corner by 2 and its coordinate by 2/10, giving -0.2 and 1.2;
  // a width of 6 gives -0.6 and 1.6. A width of 0 leaves both as they were.
  const Case cases[] = {
      {2, {-2, -2, 0}, {12, 12, 0}, {-0.2f, -0.2f, 0, 0}, {1.2f, 1.2f, 0, 0}},
      {0, {0, 0, 0}, {10, 10, 0}, {0, 0, 0, 0}, {1, 1, 0, 0}},
      {6, {-6, -6, 0}, {16, 16, 0}, {-0.6f, -0.6f, 0, 0}, {1.6f, 1.6f, 0, 0}},
  };
  for (const auto& c : cases) {
    auto stream = QuadStream(10);
    ASSERT_EQ(stream.size(), 6u);
    OutlineEx::ProcessVertices(stream, c.width, colour);
    for (const auto& v : stream) {
      // Corners are told apart after the growth by the side of the middle, 5, on which they lie.
      // This holds for all three widths because vertices move only outwards. The two remaining
      // corners skip the position checks but not the ones below.
      const bool lowLeft = v.uv1.x == 0 && v.position.x < 5 && v.position.y < 5;
      const bool upRight = v.position.x > 5 && v.position.y > 5;
      if (lowLeft) {
        EXPECT_EQ(v.position, c.lowerLeft) << c.width;
        EXPECT_NEAR(v.uv0.x, c.uvLowerLeft.x, 1e-6) << c.width;
        EXPECT_NEAR(v.uv0.y, c.uvLowerLeft.y, 1e-6) << c.width;
      }
      if (upRight) {
        EXPECT_EQ(v.position, c.upperRight) << c.width;
        EXPECT_NEAR(v.uv0.x, c.uvUpperRight.x, 1e-6) << c.width;
        EXPECT_NEAR(v.uv0.y, c.uvUpperRight.y, 1e-6) << c.width;
      }
      // uv1 and uv2 carry the lowest and highest texture coordinates of the triangle before it
      // grew, so they stay at 0 and 1 for each width.
      EXPECT_EQ(v.uv1, (Vector4{0, 0, 0, 0}));
      EXPECT_EQ(v.uv2, (Vector4{1, 1, 0, 0}));
      // The width travels in normal.z. The outline colour is split over two channels: red and
      // green in uv3.x and y, blue and alpha in tangent.z and w. The vertex colour itself is not
      // touched.
      EXPECT_EQ(v.normal, (Vector3{0, 0, static_cast<float>(c.width)}));
      EXPECT_EQ(v.tangent, (Vector4{0, 0, 0.3f, 0.4f}));
      EXPECT_EQ(v.uv3, (Vector4{0.1f, 0.2f, 0, 0}));
      EXPECT_EQ(v.color, (Host::Color32{255, 255, 255, 255}));
    }
  }
}

TEST_F(WidgetsTest, OutlineLeavesAnIncompleteTriangleAndSurvivesADegenerateOne) {
  // Six vertices and a seventh make two triangles and a remainder. The remainder must come out
  // exactly as it went in, while the triangles before it still grow.
  auto stream = QuadStream(10);
  UIVertex extra;
  extra.position = {3, 4, 5};
  extra.uv0 = {0.5f, 0.5f, 0.7f, 0.9f};
  stream.push_back(extra);
  OutlineEx::ProcessVertices(stream, 2, {});
  ASSERT_EQ(stream.size(), 7u);
  EXPECT_EQ(stream[6], extra);
  EXPECT_EQ(stream[0].position, (Vector3{-2, -2, 0}));

  // Three equal vertices have no extent on either axis. Each still moves by the width of 1, from 3
  // to 2 and from 4 to 3, while z stays 5.
  std::vector<UIVertex> point(3, extra);
  OutlineEx::ProcessVertices(point, 1, {});
  for (const auto& v : point) {
    EXPECT_EQ(v.position, (Vector3{2, 3, 5}));
    EXPECT_EQ(v.uv0, extra.uv0);  // no division by an edge of no length
  }
}

TEST_F(WidgetsTest, OutlineComponentTakesItsMaterialAndChannelsAndEnlargesTheMesh) {
  DzTest::TempDir resources;
  Host::Resources::SetRoot(resources.str());
  auto canvasObject = GameObject::Create("Canvas", true);
  auto canvas = canvasObject->AddComponent<Host::Canvas>();
  auto imageObject = Child(canvasObject, "Image");
  auto image = imageObject->AddComponent<Host::Image>();
  // With a size of 10 the image reaches from -5 to 5 about its pivot, so the first mesh vertex
  // lies at -5 less the outline width.
  static_cast<Host::RectTransform*>(imageObject->transform())->set_sizeDelta({10, 10});

  {
    DzTest::ConsoleCapture console;
    // The resource directory is still empty. The missing material is logged and the image goes
    // without one, yet the mesh is enlarged all the same.
    auto outline = imageObject->AddComponent<OutlineEx>();
    EXPECT_TRUE(console.Contains("[Error] 没有找到材质OutlineMat.mat"));
    EXPECT_FALSE(image->material());
    EXPECT_FALSE(outline->loadFromResLoader());
    const auto& mesh = image->mesh();
    ASSERT_EQ(mesh.vertices.size(), 6u);
    EXPECT_EQ(mesh.vertices[0].position, (Vector3{-6, -6, 0}));  // the 10-unit image about its pivot, width 1
    // Removed before the second outline is added, so that one outline at a time works on the
    // image.
    Host::DestroyImmediate(outline);
  }

  // The file appears only now, so the same AddComponent call as above meets the other outcome. The
  // shader named in it must equal OutlineEx::ShaderName.
  resources.Write("Material/OutlineMat.mat", R"({ "shader": "DarozEzud/UI/TextOutline" })");
  // Resets the canvas to a single channel, dropping whatever the first outline asked for. The
  // second one must then add the four others that ProcessVertices fills.
  canvas->set_additionalShaderChannels(Host::AdditionalCanvasShaderChannels::TexCoord1);
  auto outline = imageObject->AddComponent<OutlineEx>();
  ASSERT_TRUE(image->material());
  EXPECT_EQ(image->material()->shaderName(), OutlineEx::ShaderName);
  EXPECT_TRUE(outline->loadFromResLoader());
  using Channels = Host::AdditionalCanvasShaderChannels;
  EXPECT_EQ(canvas->additionalShaderChannels(), Channels::TexCoord1 | Channels::TexCoord2 | Channels::TexCoord3 |
                                                    Channels::Normal | Channels::Tangent);
  Host::DestroyImmediate(outline);
  // Removing the outline takes its material off the image as well.
  EXPECT_FALSE(image->material());
}

TEST_F(WidgetsTest, OutlineWidthStaysWithinZeroToSix) {
  auto canvasObject = GameObject::Create("Canvas", true);
  canvasObject->AddComponent<Host::Canvas>();
  auto imageObject = Child(canvasObject, "Image");
  auto image = imageObject->AddComponent<Host::Image>();
  static_cast<Host::RectTransform*>(imageObject->transform())->set_sizeDelta({10, 10});
  DzTest::ConsoleCapture console;  // the material is missing here
  auto outline = imageObject->AddComponent<OutlineEx>();
  // Each pair is a requested width and the resulting corner. 9 is cut to 6, and -5 - 6 is -11, the
  // same as for 6 itself; -3 is raised to 0 and leaves the corner at -5.
  for (const auto& [width, corner] : {std::pair{9, -11.0f}, std::pair{6, -11.0f}, std::pair{-3, -5.0f}}) {
    // The field is written directly, so the limit shows in the mesh only after Refresh has rebuilt
    // it.
    outline->OutlineWidth = width;
    outline->Refresh();
    ASSERT_EQ(image->mesh().vertices.size(), 6u);
    EXPECT_EQ(image->mesh().vertices[0].position, (Vector3{corner, corner, 0})) << width;
  }

  std::string error;
  auto prefab = Host::Prefab::Parse(R"({ "name": "Wide", "components": [
      { "type": "DarozEzud.OutlineEx", "fields": { "OutlineWidth": 40 } } ] })", "Wide", &error);
  ASSERT_TRUE(prefab) << error;
  auto wide = Host::Instantiate(*prefab);
  // Loading from a prefab limits the field itself: 40 is already cut down when it is read here,
  // with no call to Refresh.
  EXPECT_EQ(wide->GetComponent<OutlineEx>()->OutlineWidth, OutlineEx::MaxOutlineWidth);
}

// ---- Transform helpers, markers and keyed lists ----

TEST_F(WidgetsTest, Vector2AngleIsSignedAndZeroForZeroVectors) {
  struct Case {
    Vector2 from, to;
    float degrees;
  };
  // Clockwise turns are positive and counter-clockwise ones negative: from {1, 0} to {0, 1} is
  // -90. Length plays no part, as {2, 0} to {3, 3} is -45. Opposite vectors give +180, and a zero
  // vector on either side gives 0 instead of a division by zero.
  const Case cases[] = {
      {{1, 0}, {0, 1}, -90}, {{0, 1}, {1, 0}, 90}, {{0, 0}, {1, 0}, 0}, {{1, 0}, {0, 0}, 0},
      {{1, 0}, {-1, 0}, 180}, {{2, 0}, {3, 3}, -45}, {{1, 1}, {1, 1}, 0}, {{1, 0}, {1, -1}, 45},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(TransformUtility::Vector2Angle(c.from, c.to), c.degrees, 1e-3)
        << c.from.x << "," << c.from.y << " to " << c.to.x << "," << c.to.y;
  }
}

TEST_F(WidgetsTest, TransformHelpersPlaceTheObject) {
  auto parent = GameObject::Create("Parent", true);
  // Moves the parent off the origin so that keeping the world position differs from keeping the
  // local one. After SetParent the marker is still at x = 1, which makes its local x -4.
  parent->transform()->set_position({5, 0, 0});
  auto object = GameObject::Create("Marker", true);
  auto marker = object->AddComponent<DarozEzud::UIEmpty>();
  TransformUtility::SetPosition(*marker, {1, 2, 3});
  EXPECT_EQ(marker->GetPosition(), (Vector3{1, 2, 3}));
  TransformUtility::SetParent(*marker, parent->transform(), true);
  EXPECT_EQ(marker->GetPosition(), (Vector3{1, 2, 3}));
  EXPECT_EQ(object->transform()->parent(), parent->transform());
  TransformUtility::SetAnchorSizeDelta(*marker, {30, 40});
  EXPECT_EQ(TransformUtility::GetAnchorSize(*marker), (Vector2{30, 40}));
  EXPECT_EQ(TransformUtility::GetRect(*marker).width, 30);
  TransformUtility::SetAnchorPos(*marker, {7, 8});
  EXPECT_EQ(TransformUtility::GetAnchoredPosition(*marker), (Vector2{7, 8}));
  TransformUtility::SetScale(*marker, {2, 2, 1});
  EXPECT_EQ(object->transform()->localScale(), (Vector3{2, 2, 1}));
  EXPECT_TRUE(TransformUtility::GetCom<DarozEzud::UIEmpty>(*object) == marker.get());

  TransformUtility::SetLayer(*marker, "UI");
  EXPECT_EQ(object->layer(), Host::LayerMask::NameToLayer("UI"));
  DzTest::ConsoleCapture console;
  TransformUtility::SetLayer(*marker, "NoSuchLayer");
  TransformUtility::SetLayer(*marker, 32);
  // Layer 5 is what "UI" resolved to above. The unknown name and the number 32 are both logged,
  // and neither changes the layer.
  EXPECT_EQ(object->layer(), 5);
  EXPECT_TRUE(console.Contains("no layer is named NoSuchLayer"));
  EXPECT_TRUE(console.Contains("layer 32 is outside 0 to 31"));

  // Created without a rectangle transform. The size query then logs the object's name and returns
  // a zero vector instead of failing.
  auto plain = GameObject::Create("Plain")->AddComponent<DarozEzud::UIEmpty>();
  EXPECT_EQ(TransformUtility::GetAnchorSize(*plain), (Vector2{}));
  EXPECT_TRUE(console.Contains("'Plain' has no rectangle transform"));
  EXPECT_EQ(TransformUtility::ToUIPos({1, 1, 0}), (Vector2{}));
  EXPECT_TRUE(console.Contains("the application has no UI root yet"));
}

TEST_F(WidgetsTest, ObjectCollectorLooksUpByKeyAndTheLaterKeyWins) {
  auto first = GameObject::Create("First")->AddComponent<DarozEzud::UIEmpty>();
  auto second = GameObject::Create("Second")->AddComponent<DarozEzud::UIEmpty>();
  DarozEzud::ObjectCollector collector;
  // The two lists run in parallel, keys[i] belonging to values[i]. "hero" stands at 0 and 1, so
  // the lookup has to give the object at 1.
  collector.keys = {"hero", "hero", "empty"};
  collector.values = {first, second, nullptr};
  EXPECT_TRUE(collector["hero"] == second.get());
  DzTest::ConsoleCapture console;
  // A present key whose object is nothing gives nothing without a word; only a missing key is an error.
  EXPECT_FALSE(collector["empty"]);
  EXPECT_TRUE(console.Lines().empty());
  EXPECT_FALSE(collector["villain"]);
  ASSERT_EQ(console.Lines().size(), 1u);
  EXPECT_EQ(console.Lines()[0].severity, Host::LogSeverity::Error);
  EXPECT_EQ(console.Lines()[0].text, "Can't find the key: villain, Please Check it");
  // The repeated key changes only the lookup; both lists keep their three entries.
  EXPECT_EQ(collector.Keys().size(), 3u);
  EXPECT_EQ(collector.Objects().size(), 3u);
}

}  // namespace
