/*
 * Checks the static device state: system information, quality settings and the screen. The values
 * outlive a test, so each test resets them at its start and end. Out-of-range input is either
 * adjusted to a valid value or refused with a console line that leaves the current value in force.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "host/platform/QualitySettings.h"
#include "host/platform/Screen.h"
#include "host/platform/SystemInfo.h"

namespace {

using Host::QualitySettings;
using Host::SystemInfo;

TEST(SystemInfo, DefaultsComeFromThisMachineAndValuesCanBeSet) {
  SystemInfo::Reset();
  EXPECT_GT(SystemInfo::systemMemorySize(), 0);
  EXPECT_GE(SystemInfo::processorCount(), 1);
  EXPECT_FALSE(SystemInfo::operatingSystem().empty());
  std::string id = SystemInfo::deviceUniqueIdentifier();
  EXPECT_TRUE(id == "n/a" || id.size() == 32) << id;
  EXPECT_EQ(SystemInfo::deviceUniqueIdentifier(), id) << "stable";

  SystemInfo::set_graphicsDeviceVendorID(0x8086);
  SystemInfo::set_systemMemorySize(6000);
  EXPECT_EQ(SystemInfo::graphicsDeviceVendorID(), 0x8086);
  EXPECT_EQ(SystemInfo::systemMemorySize(), 6000);
  SystemInfo::Reset();
  EXPECT_EQ(SystemInfo::graphicsDeviceVendorID(), 0);
}

TEST(QualitySettings, LevelsApplyTheirPresetAndSettersChangeOnlyWhatIsInForce) {
  QualitySettings::Reset();
  EXPECT_EQ(QualitySettings::names().size(), 6u);
  QualitySettings::SetQualityLevel(0);
  EXPECT_EQ(QualitySettings::GetQualityLevel(), 0);
  EXPECT_EQ(QualitySettings::shadows(), Host::ShadowQuality::Disable);
  QualitySettings::set_antiAliasing(3);
  EXPECT_EQ(QualitySettings::antiAliasing(), 2) << "rounds down to a valid sample count";
  // Too large a count is capped, 9 becoming 4, rather than refused.
  QualitySettings::set_vSyncCount(9);
  EXPECT_EQ(QualitySettings::vSyncCount(), 4);
  // Going by way of level 5 makes the return to level 0 a real change, which drops the 2 set above
  // for the preset's 0.
  QualitySettings::SetQualityLevel(5);
  QualitySettings::SetQualityLevel(0);
  EXPECT_EQ(QualitySettings::antiAliasing(), 0) << "selecting a level restores its preset";

  DzTest::ConsoleCapture console;
  // Six levels have the indices 0 to 5, so 6 is the first one past the end.
  QualitySettings::SetQualityLevel(6);
  EXPECT_EQ(QualitySettings::GetQualityLevel(), 0);
  EXPECT_TRUE(console.Contains("no quality level 6"));
  QualitySettings::Reset();
}

TEST(Screen, SafeAreaStaysInForceAcrossResolutionChangesClippedToTheScreen) {
  Host::Screen::Reset();
  EXPECT_EQ(Host::Screen::safeArea(), (Host::Rect{0, 0, 1080, 2400}));
  Host::Screen::set_safeArea({0, 100, 1080, 2200});
  // The width is cut from 1080 to 720. The area would reach from 100 to 2300, so on a 1600 high
  // screen 1500 remain.
  Host::Screen::SetResolution(720, 1600, true);
  EXPECT_EQ(Host::Screen::safeArea(), (Host::Rect{0, 100, 720, 1500}));
  DzTest::ConsoleCapture console;
  // One zero dimension refuses the whole call, so the width stays 720.
  Host::Screen::SetResolution(0, 10, true);
  EXPECT_EQ(Host::Screen::width(), 720);
  EXPECT_TRUE(console.Contains("refused resolution"));
  Host::Screen::Reset();
}

}  // namespace
