#pragma once
// A clock that tells the current time in milliseconds from one calibration point and carries timers
// and alarms, and the container that steps a set of clocks every frame.
#include <cstdint>
#include <memory>

#include "time/ITimeDisposable.h"
#include "time/ITimeUpdate.h"
#include "time/ITimer.h"

namespace DarozEzud {

class IClock : public ITimeUpdate, public ICalibrator, public ITimeDisposable {
 public:
  virtual std::int64_t GetNowTime() = 0;
  virtual std::shared_ptr<IAlarm> AddAlarm(std::int64_t triggerTimestamp, TimeAction action) = 0;
  virtual std::shared_ptr<ITimer> AddDelayTimer(int delay, TimeAction action) = 0;
  virtual std::shared_ptr<ITimer> AddLooperTimer(int delay, int interval, TimeAction action) = 0;
  virtual std::shared_ptr<ITimer> AddLooperTimer(int delay, int interval, TimeCountingAction action) = 0;
  virtual std::shared_ptr<ITimer> AddLooperTimer(int delay, int interval, int loopTime, TimeAction action) = 0;
  virtual std::shared_ptr<ITimer> AddLooperTimer(int delay, int interval, int loopTime,
                                                 TimeCountingAction action) = 0;
};

class IClockContainer : public ITimeUpdate {
 public:
  // A new clock calibrated to `timestamp`, stepped by the container from now on.
  virtual std::shared_ptr<IClock> AddClock(std::int64_t timestamp) = 0;
  // False when the clock is not in this container.
  virtual bool RemoveClock(const std::shared_ptr<IClock>& clock) = 0;
};

}  // namespace DarozEzud
