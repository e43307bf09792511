/*
 * Checks how hardware figures become a performance level and how that level becomes rendering
 * settings and a frame-rate target. Tests feed vendor, processor count and memory sizes into the
 * host's system information, or pass a level directly, then read the host's quality settings back.
 * Those settings are global, so the fixture resets them before and after a test, restores the
 * frame rate it found and destroys the singletons. Values outside the enumerations are tried too:
 * presets ignore them, while the frame rate has a fallback.
 */
#include <gtest/gtest.h>

#include "core/Singleton.h"
#include "diagnostics/DevicePerformanceUtil.h"
#include "diagnostics/QualityModule.h"
#include "host/platform/Application.h"
#include "host/platform/QualitySettings.h"
#include "host/platform/SystemInfo.h"

namespace {

using DarozEzud::DevicePerformanceLevel;
using DarozEzud::DevicePerformanceUtil;
using DarozEzud::QualityLevel;
using DarozEzud::QualityModule;
using Host::QualitySettings;
using Host::ShadowQuality;
using Host::SystemInfo;

class QualityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QualitySettings::Reset();
    savedFrameRate = Host::Application::targetFrameRate();
  }
  void TearDown() override {
    QualitySettings::Reset();
    SystemInfo::Reset();
    Host::Application::set_targetFrameRate(savedFrameRate);
    // Destroys the quality module as well, so its stored Level does not carry over into the next
    // test.
    DarozEzud::SingletonRegistry::DestroyAll();
  }
  // Sets all four inputs of the level together, so that no figure from an earlier table row can
  // influence the next one.
  static void Device(int vendor, int processors, int graphicsMb, int systemMb) {
    SystemInfo::set_graphicsDeviceVendorID(vendor);
    SystemInfo::set_processorCount(processors);
    SystemInfo::set_graphicsMemorySize(graphicsMb);
    SystemInfo::set_systemMemorySize(systemMb);
  }
  int savedFrameRate = 0;
};

TEST_F(QualityTest, DeviceLevelFromVendorProcessorsAndMemory) {
  struct Case {
    int vendor, processors, graphics, system;
    DevicePerformanceLevel level;
  };
  // The rows sit on the borders. Two processors give Low, while three can reach High. They fit
  // limits of 6000 graphics and 8000 system MB for High, and 2000 and 4000 for Mid. Both figures
  // must reach a limit: 6000/7999 falls back to Mid and 8000/3999 to Low, so the weaker one
  // decides.
  const Case cases[] = {
      {0x8086, 16, 16000, 32000, DevicePerformanceLevel::Low},  // that vendor whatever the memory
      {0x10DE, 2, 16000, 32000, DevicePerformanceLevel::Low},
      {0x10DE, 3, 6000, 8000, DevicePerformanceLevel::High},
      {0x5143, 8, 4000, 6000, DevicePerformanceLevel::Mid},
      {0x5143, 8, 6000, 7999, DevicePerformanceLevel::Mid},
      {0x5143, 8, 2000, 4000, DevicePerformanceLevel::Mid},
      {0x5143, 8, 1999, 32000, DevicePerformanceLevel::Low},
      {0x5143, 8, 8000, 3999, DevicePerformanceLevel::Low},
  };
  for (const auto& c : cases) {
    // std::hex stays in force until std::dec, which is why the switch back precedes the processor
    // count and memory sizes.
    SCOPED_TRACE(testing::Message() << std::hex << c.vendor << std::dec << " " << c.processors << " cpus "
                                    << c.graphics << "/" << c.system << " MB");
    Device(c.vendor, c.processors, c.graphics, c.system);
    EXPECT_EQ(DevicePerformanceUtil::GetDeviceLevel(), c.level);
  }
}

TEST_F(QualityTest, EachLevelAppliesItsPreset) {
  struct Case {
    QualityLevel level;
    int pixelLights, mipLimit, antiAliasing;
    bool softParticles, reflectionProbes, billboards;
    ShadowQuality shadows;
    int vSync;
  };
  // The mip limit is left alone outside Low: it starts at 3 here.
  const Case cases[] = {
      {QualityLevel::Low, 2, 1, 0, false, false, false, ShadowQuality::Disable, 0},
      {QualityLevel::Mid, 4, 3, 2, false, true, true, ShadowQuality::HardOnly, 2},
      {QualityLevel::High, 4, 3, 8, true, true, true, ShadowQuality::All, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.level));
    // Clears the previous row's preset, so a setting that a preset forgot to write cannot pass on
    // leftovers. The mip limit is then set to 3, a value distinct from Low's 1, to show whether
    // the preset touched it.
    QualitySettings::Reset();
    QualitySettings::set_globalTextureMipmapLimit(3);
    DevicePerformanceUtil::SetQualitySettings(c.level);
    EXPECT_EQ(QualitySettings::pixelLightCount(), c.pixelLights);
    EXPECT_EQ(QualitySettings::globalTextureMipmapLimit(), c.mipLimit);
    EXPECT_EQ(QualitySettings::antiAliasing(), c.antiAliasing);
    EXPECT_EQ(QualitySettings::softParticles(), c.softParticles);
    EXPECT_EQ(QualitySettings::realtimeReflectionProbes(), c.reflectionProbes);
    EXPECT_EQ(QualitySettings::billboardsFaceCameraPosition(), c.billboards);
    EXPECT_EQ(QualitySettings::shadows(), c.shadows);
    EXPECT_EQ(QualitySettings::vSyncCount(), c.vSync);
  }
}

TEST_F(QualityTest, PerformanceLevelsPickPresetsAndQualityIndices) {
  // The level overload and the module lead to the same presets: High gives 8 for anti-aliasing,
  // then Mid gives 2. The change from 8 to 2 proves that the second call took effect.
  DevicePerformanceUtil::ModifySettingsBasedOnPerformance(DevicePerformanceLevel::High);
  EXPECT_EQ(QualitySettings::antiAliasing(), 8);
  QualityModule::Inst().AutoModifyQuality(DevicePerformanceLevel::Mid);
  EXPECT_EQ(QualitySettings::antiAliasing(), 2);

  // Values outside the enumeration change nothing.
  const auto before = QualitySettings::current().antiAliasing;
  DevicePerformanceUtil::ModifySettingsBasedOnPerformance(static_cast<DevicePerformanceLevel>(7));
  DevicePerformanceUtil::SetQualitySettings(static_cast<QualityLevel>(-1));
  QualityModule::Inst().AutoModifyQuality(static_cast<DevicePerformanceLevel>(3));
  EXPECT_EQ(QualitySettings::antiAliasing(), before);

  // Indices 0 to 2 are used below, so the host needs at least three named quality levels for them
  // to be valid.
  ASSERT_GE(QualitySettings::names().size(), 3u);
  struct Case {
    int graphics, system, index;
  };
  // Vendor and processor count are fixed at values that allow every level, which leaves memory to
  // decide: Low, Mid and High in turn.
  const Case cases[] = {{0, 0, 0}, {2000, 4000, 1}, {6000, 8000, 2}};
  for (const auto& c : cases) {
    Device(0x10DE, 8, c.graphics, c.system);
    // This overload takes no level but works it out from the current device, then selects the
    // first, second or third argument for Low, Mid or High.
    DevicePerformanceUtil::ModifySettingsBasedOnPerformance(0, 1, 2);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), c.index);
  }
}

TEST_F(QualityTest, FrameRateTargets) {
  auto& module = QualityModule::Inst();
  module.AutoModify();
  EXPECT_EQ(Host::Application::targetFrameRate(), 60);
  module.AutoModifyFrameRate(DevicePerformanceLevel::Low);
  EXPECT_EQ(Host::Application::targetFrameRate(), 30);
  module.AutoModifyFrameRate(DevicePerformanceLevel::High);
  EXPECT_EQ(Host::Application::targetFrameRate(), 60);
  // Brings the target down to 30 first, so that the 60 seen after the unknown level 9 must have
  // been set by that call and is not left over from High.
  module.AutoModifyFrameRate(DevicePerformanceLevel::Low);
  module.AutoModifyFrameRate(static_cast<DevicePerformanceLevel>(9));
  EXPECT_EQ(Host::Application::targetFrameRate(), 60);
  // The unknown value changed the frame rate but was not stored as the module's level.
  EXPECT_EQ(module.Level, DevicePerformanceLevel::Low);
}

}  // namespace
