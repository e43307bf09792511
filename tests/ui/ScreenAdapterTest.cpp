/*
 * Checks how ScreenAdapter converts the screen's size and safe area from device pixels into UI
 * units, and how AndroidNotchUtility steps in when the screen reports no inset. Each test sets the
 * simulated screen first and then calls CalcSafeArea, whose results are read through static
 * members. Where a notch matters, InitNotch has to run before CalcSafeArea, since the calculation
 * uses the flag it sets. All this state is static, so the fixture resets it both before and after
 * a test.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "TestSupport.h"
#include "core/GameConfigHelper.h"
#include "diagnostics/ConsoleLog.h"
#include "diagnostics/Log.h"
#include "host/platform/AndroidBridge.h"
#include "host/CommandLine.h"
#include "host/platform/Screen.h"
#include "ui/AndroidNotchUtility.h"
#include "ui/ScreenAdapter.h"

namespace {

using DarozEzud::AndroidNotchUtility;
using DarozEzud::ScreenAdapter;
using Host::Rect;
using Host::Vector2;

class ScreenAdapterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DarozEzud::Log::SetSink(std::make_shared<DarozEzud::ConsoleLog>());
    Host::Screen::Reset();
    Host::AndroidBridge::Reset();
    AndroidNotchUtility::hasNotch = false;
    DarozEzud::GameConfigHelper::UIResolution = {1080, 1920};
  }
  void TearDown() override {
    Host::Screen::Reset();
    Host::AndroidBridge::Reset();
    AndroidNotchUtility::hasNotch = false;
    DarozEzud::Log::SetSink(nullptr);
  }
  // As a member it is constructed before SetUp runs, so it also covers output from the fixture's
  // own calls.
  DzTest::ConsoleCapture console;
};

// The safe area is in device pixels with its origin at the lower left. The fields from
// uiResolution on are in UI units, that is pixels times uiWidth / width.
struct AdaptationCase {
  const char* name;
  int width, height;
  Rect safeArea;
  float uiWidth;
  Vector2 uiResolution, safeUIResolution, offset;
  float top, bottom, left;
};

TEST_F(ScreenAdapterTest, ReferenceSpaceSafeAreaAndPaddingsFollowTheScreen) {
  // In "scaled up to the reference width" the factor is 1080 / 720 = 1.5. The safe height 1240
  // becomes 1860, and the 40 pixels missing at the top become a padding of 60. The offset runs
  // from the screen's centre to the safe area's centre: (620 - 640) * 1.5 = -30. In "side insets"
  // the centre moves from 540 to 560, which gives +20.
  const AdaptationCase cases[] = {
      {"full screen", 1080, 2400, {0, 0, 1080, 2400}, 1080, {1080, 2400}, {1080, 2400}, {0, 0}, 0, 0, 0},
      {"top inset", 1080, 2400, {0, 0, 1080, 2300}, 1080, {1080, 2400}, {1080, 2300}, {0, -50}, 100, 0, 0},
      {"top and bottom insets", 1080, 2400, {0, 80, 1080, 2240}, 1080, {1080, 2400}, {1080, 2240}, {0, 0}, 80, 80, 0},
      {"scaled up to the reference width", 720, 1280, {0, 0, 720, 1240}, 1080, {1080, 1920}, {1080, 1860}, {0, -30}, 60, 0, 0},
      {"side insets", 1080, 2400, {60, 0, 1000, 2400}, 1080, {1080, 2400}, {1000, 2400}, {20, 0}, 0, 0, 60},
      {"scaled down", 1440, 3200, {0, 0, 1440, 3080}, 1080, {1080, 2400}, {1080, 2310}, {0, -45}, 90, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host::Screen::SetResolution(c.width, c.height, true);
    Host::Screen::set_safeArea(c.safeArea);
    // Only the width is given. The height has to follow from the screen's proportions, for example
    // 1080 * 1280 / 720 = 1920.
    DarozEzud::GameConfigHelper::UIResolution = {c.uiWidth, 0};
    ScreenAdapter::CalcSafeArea();

    EXPECT_EQ(ScreenAdapter::SafeArea, c.safeArea);
    EXPECT_EQ(ScreenAdapter::DeviceResolution(), (Vector2{float(c.width), float(c.height)}));
    EXPECT_FLOAT_EQ(ScreenAdapter::UIResolution().x, c.uiResolution.x);
    EXPECT_FLOAT_EQ(ScreenAdapter::UIResolution().y, c.uiResolution.y);
    EXPECT_NEAR(ScreenAdapter::GetSafeUIResolution().x, c.safeUIResolution.x, 1e-3);
    EXPECT_NEAR(ScreenAdapter::GetSafeUIResolution().y, c.safeUIResolution.y, 1e-3);
    EXPECT_NEAR(ScreenAdapter::GetUIPosOffSet().x, c.offset.x, 1e-3);
    EXPECT_NEAR(ScreenAdapter::GetUIPosOffSet().y, c.offset.y, 1e-3);
    EXPECT_NEAR(ScreenAdapter::TopPadding(), c.top, 1e-3);
    EXPECT_NEAR(ScreenAdapter::BottomPadding(), c.bottom, 1e-3);
    EXPECT_NEAR(ScreenAdapter::LeftPadding(), c.left, 1e-3);
  }
  EXPECT_EQ(ScreenAdapter::NonRect(), (Rect{0, 0, 0, 0}));
}

TEST_F(ScreenAdapterTest, AnUnreportedNotchReservesTheTopStrip) {
  // The notch is announced on the command line while the screen itself reports no inset. The strip
  // of 45 comes off the top, so the safe area keeps y = 0 and its height drops from 2400 to 2355.
  const char* argv[] = {"demo", "--notch", "yes"};
  Host::CommandLine::Apply(3, argv);
  AndroidNotchUtility::InitNotch();
  ScreenAdapter::CalcSafeArea();
  EXPECT_TRUE(AndroidNotchUtility::hasNotch);
  EXPECT_FLOAT_EQ(AndroidNotchUtility::TopPadding(), 45);
  EXPECT_EQ(ScreenAdapter::SafeArea, (Rect{0, 0, 1080, 2355}));
  EXPECT_EQ(Host::AndroidBridge::openHandles(), 0);
}

TEST_F(ScreenAdapterTest, TheNotchQueryIsAskedOnlyWhenTheEngineReportsNoInset) {
  int queries = 0;
  // The handler holds a reference to the local counter, so it may only be called while this test
  // body runs.
  Host::AndroidBridge::RegisterStatic(AndroidNotchUtility::NotchClass, "hasNotch", [&queries] {
    ++queries;
    return std::any(true);
  });
  // The 100 pixels missing at the top are an inset reported by the engine, so InitNotch leaves the
  // Java side alone and the flag stays false.
  Host::Screen::set_safeArea({0, 0, 1080, 2300});
  AndroidNotchUtility::InitNotch();
  EXPECT_EQ(queries, 0);
  EXPECT_FALSE(AndroidNotchUtility::hasNotch);
  ScreenAdapter::CalcSafeArea();
  EXPECT_EQ(ScreenAdapter::SafeArea, (Rect{0, 0, 1080, 2300}));

  // Without a reported safe area the same call now asks exactly once and takes over the answer.
  Host::Screen::ClearSafeArea();
  AndroidNotchUtility::InitNotch();
  EXPECT_EQ(queries, 1);
  EXPECT_TRUE(AndroidNotchUtility::hasNotch);
}

TEST_F(ScreenAdapterTest, AFailingNotchQueryReachesTheCallerAndReleasesTheClass) {
  Host::AndroidBridge::RegisterStatic(AndroidNotchUtility::NotchClass, "hasNotch",
                                      []() -> std::any { throw std::runtime_error("display service died"); });
  EXPECT_THROW(AndroidNotchUtility::InitNotch(), Host::AndroidJavaException);
  EXPECT_EQ(Host::AndroidBridge::openHandles(), 0);

  // The answer holds an int, not a bool, and is refused with the same exception as a handler that
  // throws or a class that is not registered.
  Host::AndroidBridge::RegisterStatic(AndroidNotchUtility::NotchClass, "hasNotch", [] { return std::any(1); });
  EXPECT_THROW(AndroidNotchUtility::InitNotch(), Host::AndroidJavaException);

  Host::AndroidBridge::UnregisterClass(AndroidNotchUtility::NotchClass);
  EXPECT_THROW(AndroidNotchUtility::InitNotch(), Host::AndroidJavaException);
  // None of the three failures may leave the flag set or a class handle open.
  EXPECT_FALSE(AndroidNotchUtility::hasNotch);
  EXPECT_EQ(Host::AndroidBridge::openHandles(), 0);
}

TEST_F(ScreenAdapterTest, AnEmptySafeAreaCountsAsTheWholeScreen) {
  // A zero width alone makes the area empty, even with the full height. Taken literally it would
  // give a safe UI width of 0 instead of 1080.
  Host::Screen::set_safeArea({0, 0, 0, 2400});
  ScreenAdapter::CalcSafeArea();
  EXPECT_EQ(ScreenAdapter::SafeArea, (Rect{0, 0, 1080, 2400}));
  EXPECT_TRUE(console.Contains("[Error] The screen reports an empty safe area"));
  EXPECT_FLOAT_EQ(ScreenAdapter::GetSafeUIResolution().x, 1080);
}

}  // namespace
