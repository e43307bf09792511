#pragma once
// Rates the device as low, mid or high from its graphics vendor, processor count and memory sizes, and
// applies the fixed render-quality preset of each level.
#include <cstdint>

namespace DarozEzud {

enum class DevicePerformanceLevel : std::int32_t { Low = 0, Mid = 1, High = 2 };

enum class QualityLevel : std::int32_t { Low = 0, Mid = 1, High = 2 };

class DevicePerformanceUtil {
 public:
  // Intel graphics or fewer than 3 processors: Low. Otherwise High from 6000 MB graphics and 8000 MB
  // system memory, Mid from 2000 MB and 4000 MB, else Low.
  static DevicePerformanceLevel GetDeviceLevel();
  // Applies the level's preset to the quality settings in force; other values change nothing.
  static void SetQualitySettings(QualityLevel qualityLevel);
  // The preset of the same-numbered quality level; other values change nothing.
  static void ModifySettingsBasedOnPerformance(DevicePerformanceLevel level);
  // Selects the engine quality level (by index) given for the device's level, expensive changes included.
  static void ModifySettingsBasedOnPerformance(int lowQuality, int midQuality, int highQuality);

  // The graphics vendor id that rates Low whatever the memory.
  static constexpr int kIntelVendorId = 0x8086;
};

}  // namespace DarozEzud
