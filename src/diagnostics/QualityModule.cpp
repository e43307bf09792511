#include "diagnostics/QualityModule.h"

#include "host/platform/Application.h"

namespace DarozEzud {

void QualityModule::AutoModify() { Host::Application::set_targetFrameRate(60); }

void QualityModule::AutoModifyQuality(DevicePerformanceLevel level) {
  DevicePerformanceUtil::ModifySettingsBasedOnPerformance(level);
}

void QualityModule::AutoModifyFrameRate(DevicePerformanceLevel level) {
  Host::Application::set_targetFrameRate(level == DevicePerformanceLevel::Low ? 30 : 60);
}

}  // namespace DarozEzud
