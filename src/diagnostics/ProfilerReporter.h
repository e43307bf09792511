#pragma once
// An on-screen statistics overlay (frame rate, memory, battery) on its own scene object, with hooks
// for game code when memory runs high. Hidden until game code sets EnableGUI; while enabled it rebuilds
// its text on the first frame and then every 60 frames, and draws it as a label in the top-left corner
// (font size 30, bold, green) through the host's GUI in every GUI pass.
//
// Memory figures are the process's own (ProcessMemory): heap reserved, free and allocated, then the
// resident and virtual size of the process.
#include <functional>
#include <string>

#include "host/scene/Behaviour.h"
#include "host/scene/Ref.h"

namespace DarozEzud {

class ProfilerReporter final : public Host::Behaviour {
 public:
  // Low-frame-rate hook for game code; nothing in the framework raises it.
  static inline std::function<void()> OnLowFrameRateWarningDelegate;
  // Raised at a refresh when allocated memory is above 90% of the heap reserved when the overlay was made.
  static inline std::function<void()> OnHighMemoryWarningDelegate;
  // The overlay made by Open.
  static inline Host::Ref<ProfilerReporter> Inst;

  // Overlay and sampling on.
  bool EnableGUI = false;

  ProfilerReporter();

  // Instantiates the template "Prefab/ProfilerReporter" of the built-in resources, keeps it across scene
  // loads and takes its overlay as Inst, hidden. Without the template (or without an overlay in it) it
  // logs an error and leaves Inst as it was.
  static void Open();

  // The overlay's text as last rebuilt; empty before the first refresh.
  const std::string& Text() const { return _sb; }

  void Update() override;
  void OnGUI() override;

 private:
  void Refresh();

  std::string _sb;
  float _elapse = 2147483648.0f;  // so that the first enabled frame refreshes at once
  int _frequency = 60;
  float _allowMemoryLevel;
};

}  // namespace DarozEzud
