#include "diagnostics/ProfilerReporter.h"

#include <cmath>

#include "diagnostics/Log.h"
#include "diagnostics/ProcessMemory.h"
#include "host/scene/ComponentRegistry.h"
#include "host/ui/GUI.h"
#include "host/scene/GameObject.h"
#include "host/platform/OnDemandRendering.h"
#include "host/scene/Prefab.h"
#include "host/assets/Resources.h"
#include "host/platform/Screen.h"
#include "host/platform/SystemInfo.h"
#include "host/platform/Time.h"
#include "util/StringFormat.h"

namespace DarozEzud {

DZ_REGISTER_COMPONENT(ProfilerReporter, "DarozEzud.ProfilerReporter");

namespace {

// To two decimal places, halves to even.
double Round2(double value) { return std::nearbyint(value * 100.0) / 100.0; }

// Units are binary: 1572864 bytes give 1.5.
double Megabytes(std::uint64_t bytes) { return Round2(static_cast<double>(bytes) / 1024.0 / 1024.0); }

}  // namespace

// The level is fixed here and does not follow later heap growth: 200 MB reserved now means
// warnings above 180 MB.
ProfilerReporter::ProfilerReporter()
    : _allowMemoryLevel(0.9f * static_cast<float>(ProcessMemory::Sample().reserved)) {}

void ProfilerReporter::Open() {
  auto prefab = Host::Resources::Load<Host::Prefab>("Prefab\\ProfilerReporter");
  if (!prefab) {
    DZ_LOG_ERROR("ProfilerReporter.Open: the template Prefab/ProfilerReporter is missing from the built-in resources");
    return;
  }
  auto object = Host::Instantiate(*prefab);
  auto reporter = object ? object->GetComponent<ProfilerReporter>() : Host::Ref<ProfilerReporter>();
  if (!reporter) {
    DZ_LOG_ERROR("ProfilerReporter.Open: the template Prefab/ProfilerReporter holds no DarozEzud.ProfilerReporter");
    // The instance already exists in the scene, so a failed Open has to take it out again.
    if (object) Host::DestroyImmediate(object);
    return;
  }
  Inst = reporter;
  reporter->EnableGUI = false;
  Host::DontDestroyOnLoad(object);
}

void ProfilerReporter::Update() {
  if (!EnableGUI) return;
  // Counts enabled frames, not seconds. Adding 1 to the huge starting value is lost in float
  // rounding, but it still passes the test below.
  _elapse += 1;
  if (_elapse < static_cast<float>(_frequency)) return;
  _elapse = 0;
  Refresh();
}

void ProfilerReporter::OnGUI() {
  if (!EnableGUI) return;
  Host::GUIStyle style;
  style.fontSize = 30;
  style.bold = true;
  style.textColor = {0, 1, 0, 1};
  Host::GUI::Label({0, 0, static_cast<float>(Host::Screen::width()), static_cast<float>(Host::Screen::height())}, _sb,
                   style);
}

void ProfilerReporter::Refresh() {
  const ProcessMemory memory = ProcessMemory::Sample();
  const float smoothDelta = Host::Time::smoothDeltaTime();
  // Before any frame has taken time there is no rate to show.
  const double fps = smoothDelta > 0 ? Round2(static_cast<double>(1.0f / smoothDelta)) : 0.0;
  // AppendFormat adds to the string, so the old text must go first.
  _sb.clear();
  // The order must match placeholders {0} to {8} below.
  const FormatArg lines[] = {
      fps,
      Host::OnDemandRendering::effectiveRenderFrameRate(),
      Host::OnDemandRendering::renderFrameInterval(),
      Megabytes(memory.reserved),
      Megabytes(memory.reservedFree),
      Megabytes(memory.allocated),
      Megabytes(memory.resident),
      Megabytes(memory.virtualSize),
      Host::SystemInfo::batteryLevel(),
  };
  AppendFormat(_sb,
               "FPS: {0}\nEffectiveFPS: {1}\nFrameInterval: {2}\n总内存: {3} MB\n空闲内存: {4} MB\n已占用内存: {5} MB\n"
               "进程常驻内存: {6} MB\n进程虚拟内存: {7} MB\n电量:{8}",
               lines);
  // Raised again at each refresh while memory stays above the level. An empty std::function would
  // throw if called, hence the second test.
  if (static_cast<float>(memory.allocated) > _allowMemoryLevel && OnHighMemoryWarningDelegate) {
    OnHighMemoryWarningDelegate();
  }
}

}  // namespace DarozEzud
