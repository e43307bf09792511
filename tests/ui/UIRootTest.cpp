/*
 * Checks the UI root that an application object publishes through MirselApp's static members,
 * along with the conversions from screen and world points to UI points and the fitting of cameras.
 * MakeApp builds the object tree in code, and creating MirselApp at its end starts everything. A
 * test therefore has to set the screen's size, orientation and safe area before it calls MakeApp,
 * since the ratios are taken at that moment. The last test leaves the app out and checks
 * CameraScale directly.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/GameConfigHelper.h"
#include "core/MirselApp.h"
#include "diagnostics/ConsoleLog.h"
#include "diagnostics/Log.h"
#include "host/platform/AndroidBridge.h"
#include "host/scene/Camera.h"
#include "host/scene/GameObject.h"
#include "host/scene/Lifecycle.h"
#include "host/scene/SceneManager.h"
#include "host/platform/Screen.h"
#include "ui/AndroidNotchUtility.h"
#include "ui/CameraScale.h"
#include "ui/ScreenAdapter.h"
#include "ui/UIRoot.h"

namespace {

using DarozEzud::ScreenAdapter;
using DarozEzud::UILayer;
using DarozEzud::UIRoot;
using Host::GameObject;
using Host::Ref;

class UIRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DarozEzud::Log::SetSink(std::make_shared<DarozEzud::ConsoleLog>());
    Host::Lifecycle::DestroyAll();
    Host::SceneManager::LoadScene("Test");
    Host::Screen::Reset();
    Host::AndroidBridge::Reset();
    DarozEzud::AndroidNotchUtility::hasNotch = false;
    DarozEzud::GameConfigHelper::UIResolution = {1080, 1920};
  }
  void TearDown() override {
    Host::Lifecycle::DestroyAll();
    Host::Screen::Reset();
    Host::AndroidBridge::Reset();
    DarozEzud::AndroidNotchUtility::hasNotch = false;
    DarozEzud::Log::SetSink(nullptr);
  }

  // An application object as "App.prefab" holds it: cameras, scene root, UI root with its layers.
  Ref<GameObject> MakeApp() {
    auto app = GameObject::Create("App");
    auto child = [&app](const char* name) {
      auto object = GameObject::Create(name);
      object->transform()->SetParent(app->transform(), false);
      return object;
    };
    auto sceneCamera = child("MainCamera")->AddComponent<Host::Camera>();
    sceneCamera->set_orthographic(true);
    sceneCamera->set_orthographicSize(12);
    // The offsets 3 and 4 are what GetOffSet has to return, and they differ so that swapped axes
    // would show.
    sceneCamera->transform()->set_localPosition({3, 4, -10});
    child("UICamera")->AddComponent<Host::Camera>();
    child("SceneRoot");
    child("SoundManager");
    auto uiObject = child("UIRoot");
    auto root = uiObject->AddComponent<UIRoot>();
    // Both arrays must keep the same order, since index i pairs a name with the field that
    // receives its layer.
    const char* names[] = {"Back", "Normal", "Popup", "Loading", "Guide"};
    Ref<Host::Transform>* layers[] = {&root->BackLayer, &root->NormalLayer, &root->PopupLayer, &root->LoadingLayer,
                                      &root->GuideLayer};
    // The layer fields are filled only after the component has been added, so UIRoot cannot rely
    // on them during its creation.
    for (int i = 0; i < 5; ++i) {
      auto layer = GameObject::Create(names[i]);
      layer->transform()->SetParent(uiObject->transform(), false);
      *layers[i] = Ref<Host::Transform>(layer->transform());
    }
    // Added last, because the app object is active and creation runs at once. The cameras and the
    // UI root must already be its children by then.
    app->AddComponent<DarozEzud::MirselApp>();
    return app;
  }

  DzTest::ConsoleCapture console;
};

TEST_F(UIRootTest, TheAppRootPublishesAndStartsTheUIRoot) {
  // Starts in landscape so that the portrait orientation checked below can only come from the
  // app's start.
  Host::Screen::set_orientation(Host::ScreenOrientation::LandscapeLeft);
  Host::Screen::set_safeArea({0, 0, 1080, 2300});
  MakeApp();

  ASSERT_TRUE(DarozEzud::MirselApp::UIRoot);
  const UIRoot& root = *DarozEzud::MirselApp::UIRoot;
  EXPECT_EQ(Host::Screen::orientation(), Host::ScreenOrientation::Portrait);
  EXPECT_FALSE(Host::Screen::autorotateToPortrait());
  EXPECT_FALSE(Host::Screen::autorotateToPortraitUpsideDown());
  EXPECT_FALSE(Host::Screen::autorotateToLandscapeLeft());
  EXPECT_FALSE(Host::Screen::autorotateToLandscapeRight());
  EXPECT_EQ(ScreenAdapter::SafeArea, (Host::Rect{0, 0, 1080, 2300}));
  // Reference width 1080 on a 1080-pixel screen: one UI unit per pixel both ways.
  EXPECT_FLOAT_EQ(root.SafeRatio_X, 1);
  EXPECT_FLOAT_EQ(root.SafeRatio_Y, 1);
  EXPECT_FLOAT_EQ(ScreenAdapter::Scale, 1);
}

TEST_F(UIRootTest, RatiosAndScaleAreReferenceOverScreen) {
  // The reference width of 1080 over 720 pixels gives 1.5. The height follows the screen's
  // proportions, 1920 over 1280, so both axes share that ratio.
  Host::Screen::SetResolution(720, 1280, true);
  Host::Screen::set_safeArea({0, 40, 720, 1200});
  MakeApp();
  const UIRoot& root = *DarozEzud::MirselApp::UIRoot;
  EXPECT_FLOAT_EQ(root.SafeRatio_X, 1.5f);
  EXPECT_FLOAT_EQ(root.SafeRatio_Y, 1.5f);
  EXPECT_FLOAT_EQ(ScreenAdapter::Scale, 1.5f);
  // Relative to the safe area's lower-left corner.
  EXPECT_EQ(root.ScreenToUIPoint({100, 40}), (Host::Vector2{150, 0}));
  // The safe area begins at y = 40, so the screen's corner maps to (0 - 40) * 1.5 = -60. Points
  // outside the safe area are not clamped.
  EXPECT_EQ(root.ScreenToUIPoint({0, 0}), (Host::Vector2{0, -60}));
}

TEST_F(UIRootTest, LayersByValue) {
  MakeApp();
  const UIRoot& root = *DarozEzud::MirselApp::UIRoot;
  // Layer values lie 1000 apart. A value between two layers or below the first gives null and is
  // not rounded to a neighbour.
  const std::pair<int, const char*> layers[] = {
      {0, "Back"}, {1000, "Normal"}, {2000, "Popup"}, {3000, "Loading"}, {4000, "Guide"}, {1500, nullptr}, {-1, nullptr}};
  for (const auto& [value, name] : layers) {
    SCOPED_TRACE(value);
    auto layer = root.GetLayer(static_cast<UILayer>(value));
    if (name) {
      ASSERT_TRUE(layer);
      EXPECT_EQ(layer->gameObject()->name(), name);
    } else {
      EXPECT_FALSE(layer);
    }
  }
}

TEST_F(UIRootTest, WorldPointsGoThroughTheSceneCamera) {
  MakeApp();
  const UIRoot& root = *DarozEzud::MirselApp::UIRoot;
  EXPECT_EQ(root.GetOffSet(), (Host::Vector2{3, 4}));
  // The camera's centre is the screen's centre.
  const Host::Vector2 centre = root.WorldToUIPoint({3, 4, 0});
  // The screen is 1080 by 2400 with a ratio of 1 and no inset, so its centre is (540, 1200) in UI
  // units too.
  EXPECT_NEAR(centre.x, 540, 1e-3);
  EXPECT_NEAR(centre.y, 1200, 1e-3);

  // Removes the camera while the UI root lives on. Both queries must then fall back to zero, and
  // the conversion also logs the reason.
  Host::DestroyImmediate(Ref<GameObject>(DarozEzud::MirselApp::SceneCam->gameObject()));
  EXPECT_EQ(root.WorldToUIPoint({3, 4, 0}), (Host::Vector2{0, 0}));
  EXPECT_EQ(root.GetOffSet(), (Host::Vector2{0, 0}));
  EXPECT_TRUE(console.Contains("[Error] UIRoot.WorldToUIPoint: the app has no scene camera"));
}

TEST_F(UIRootTest, CamerasAreFittedWhenCreated) {
  Host::Screen::SetResolution(1080, 2400, true);
  DarozEzud::GameConfigHelper::UIResolution = {1080, 0};
  struct Case {
    bool ui;
    float size, expected;
  };
  // A world camera narrower than the design width widens to exactly 10.8 world units (a = 0.45).
  const Case cases[] = {{true, 5, 12}, {false, 9.6f, 12}, {false, 30, 30}};
  // The aspect a is 1080 / 2400 = 0.45 and the size is half the visible height. Size 9.6 shows 2 *
  // 9.6 * 0.45 = 8.64 units across, less than 10.8, so it grows to 10.8 / 0.9 = 12. Size 30
  // already shows 27 and stays. The UI camera ends at 12 although it starts at 5.
  for (const auto& c : cases) {
    auto object = GameObject::Create("Camera");
    object->SetActive(false);
    auto camera = object->AddComponent<Host::Camera>();
    camera->set_orthographicSize(c.size);
    // IsUI is set while the object is inactive, so it is in place when activation runs the
    // fitting. On an active object the fitting would already have happened inside AddComponent.
    object->AddComponent<DarozEzud::CameraScale>()->IsUI = c.ui;
    object->SetActive(true);
    EXPECT_NEAR(camera->orthographicSize(), c.expected, 1e-4) << c.ui << " " << c.size;
  }
  // This object is active from the start, so the missing camera is reported during AddComponent
  // itself.
  GameObject::Create("NoCamera")->AddComponent<DarozEzud::CameraScale>();
  EXPECT_TRUE(console.Contains("[Error] CameraScale on 'NoCamera' finds no camera on its object"));
}

}  // namespace
