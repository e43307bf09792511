#pragma once
// The handles game code keeps for a timer or an alarm: pause, resume, rescale or cancel it. A handle
// stays valid after its timer or alarm has been removed; using it then has no effect on any clock.
#include <functional>

#include "time/ITimeDisposable.h"
#include "time/ITimeScalable.h"
#include "time/ITimeUpdate.h"

namespace DarozEzud {

// A timer or alarm callback.
using TimeAction = std::function<void()>;
// A timer callback that receives how many times the timer has fired so far, this firing included.
using TimeCountingAction = std::function<void(int)>;

class ITimer : public Osveld::Framework::Adapter::Driving::HostTime::ITimeScalable, public ITimeDisposable {
 public:
  virtual void Cancel() = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
};

class IAlarm : public ICalibrator {
 public:
  virtual void Cancel() = 0;
};

}  // namespace DarozEzud
