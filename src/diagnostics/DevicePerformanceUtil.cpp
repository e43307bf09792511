/*
 * Sorts the device into one of three performance levels from its hardware figures and turns a
 * level into quality settings. There are two separate ways to apply one: a level handed in by the
 * caller selects a fixed set of individual settings, while the overload taking three indices
 * measures the device itself and switches to one of the engine's numbered quality levels. No state
 * is kept here, so each measurement queries the hardware again.
 */
#include "diagnostics/DevicePerformanceUtil.h"

#include "host/platform/QualitySettings.h"
#include "host/platform/SystemInfo.h"

namespace DarozEzud {

DevicePerformanceLevel DevicePerformanceUtil::GetDeviceLevel() {
  // Integrated graphics of that vendor run games poorly whatever memory they report.
  if (Host::SystemInfo::graphicsDeviceVendorID() == kIntelVendorId) return DevicePerformanceLevel::Low;
  // One or two processors mean Low, however much memory there is.
  if (Host::SystemInfo::processorCount() < 3) return DevicePerformanceLevel::Low;
  const int graphics = Host::SystemInfo::graphicsMemorySize();
  const int system = Host::SystemInfo::systemMemorySize();
  // Both figures must reach a tier's minimum, so the weaker one decides. With 8000 graphics and
  // 6000 system memory, High fails on system memory and Mid is returned; with 8000 and 3000 both
  // tests fail and the result is Low. The higher tier must be tested first, since whatever meets
  // it also meets Mid.
  if (graphics >= 6000 && system >= 8000) return DevicePerformanceLevel::High;
  if (graphics >= 2000 && system >= 4000) return DevicePerformanceLevel::Mid;
  return DevicePerformanceLevel::Low;
}

void DevicePerformanceUtil::SetQualitySettings(QualityLevel qualityLevel) {
  using Host::QualitySettings;
  using Host::ShadowQuality;
  switch (qualityLevel) {
    case QualityLevel::Low:
      QualitySettings::set_pixelLightCount(2);
      QualitySettings::set_globalTextureMipmapLimit(1);
      QualitySettings::set_antiAliasing(0);
      QualitySettings::set_softParticles(false);
      QualitySettings::set_realtimeReflectionProbes(false);
      QualitySettings::set_billboardsFaceCameraPosition(false);
      QualitySettings::set_shadows(ShadowQuality::Disable);
      QualitySettings::set_vSyncCount(0);
      break;
    case QualityLevel::Mid:
      QualitySettings::set_pixelLightCount(4);
      QualitySettings::set_antiAliasing(2);
      QualitySettings::set_softParticles(false);
      QualitySettings::set_realtimeReflectionProbes(true);
      QualitySettings::set_billboardsFaceCameraPosition(true);
      QualitySettings::set_shadows(ShadowQuality::HardOnly);
      QualitySettings::set_vSyncCount(2);
      break;
    case QualityLevel::High:
      QualitySettings::set_pixelLightCount(4);
      QualitySettings::set_antiAliasing(8);
      QualitySettings::set_softParticles(true);
      QualitySettings::set_realtimeReflectionProbes(true);
      QualitySettings::set_billboardsFaceCameraPosition(true);
      QualitySettings::set_shadows(ShadowQuality::All);
      QualitySettings::set_vSyncCount(2);
      break;
  }
}

// Trusts the level passed in and does not call GetDeviceLevel, so a caller can apply a level other
// than the measured one.
void DevicePerformanceUtil::ModifySettingsBasedOnPerformance(DevicePerformanceLevel level) {
  switch (level) {
    case DevicePerformanceLevel::Low:
      SetQualitySettings(QualityLevel::Low);
      break;
    case DevicePerformanceLevel::Mid:
      SetQualitySettings(QualityLevel::Mid);
      break;
    case DevicePerformanceLevel::High:
      SetQualitySettings(QualityLevel::High);
      break;
  }
}

void DevicePerformanceUtil::ModifySettingsBasedOnPerformance(int lowQuality, int midQuality, int highQuality) {
  // Starting from the low index keeps the value defined even if no case matches.
  int index = lowQuality;
  switch (GetDeviceLevel()) {
    case DevicePerformanceLevel::Low:
      index = lowQuality;
      break;
    case DevicePerformanceLevel::Mid:
      index = midQuality;
      break;
    case DevicePerformanceLevel::High:
      index = highQuality;
      break;
  }
  Host::QualitySettings::SetQualityLevel(index, true);
}

}  // namespace DarozEzud
