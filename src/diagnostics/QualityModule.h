#pragma once
// Frame-rate and render-quality choices for the device; the framework sets the target frame rate when
// it is built.
#include "core/Singleton.h"
#include "diagnostics/DevicePerformanceUtil.h"

namespace DarozEzud {

class QualityModule final : public Singleton<QualityModule> {
 public:
  // The device's level as game code decides it; nothing here reads it.
  DevicePerformanceLevel Level = DevicePerformanceLevel::Low;

  // Target frame rate 60.
  void AutoModify();
  // The quality preset of the matching level; other values change nothing.
  void AutoModifyQuality(DevicePerformanceLevel level);
  // Target frame rate 30 for Low, 60 for any other value.
  void AutoModifyFrameRate(DevicePerformanceLevel level);

 private:
  friend class Singleton<QualityModule>;
  QualityModule() = default;
};

}  // namespace DarozEzud
