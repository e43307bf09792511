#pragma once
// A clock that keeps one calibration point (a timestamp and the real time at which it was taken) and
// tells the time by adding the real time passed since then; its timers and alarms run on the frame
// milliseconds of its updates instead.
#include <cstdint>

#include "time/AlarmManager.h"
#include "time/IClock.h"
#include "time/TimerManager.h"

namespace DarozEzud {

class Clock final : public IClock {
 public:
  // Calibrated to `timeStamp` (milliseconds) at the real time of the call.
  explicit Clock(std::int64_t timeStamp);

  // The calibration timestamp plus the real milliseconds since the calibration, counted in single
  // precision as the engine's real-time counter is; pauses and the engine's time scale do not matter.
  std::int64_t GetNowTime() override;
  // An alarm whose time starts at this clock's time now.
  std::shared_ptr<IAlarm> AddAlarm(std::int64_t triggerTimestamp, TimeAction action) override;
  std::shared_ptr<ITimer> AddDelayTimer(int delay, TimeAction action) override;
  std::shared_ptr<ITimer> AddLooperTimer(int delay, int interval, TimeAction action) override;
  std::shared_ptr<ITimer> AddLooperTimer(int delay, int interval, TimeCountingAction action) override;
  std::shared_ptr<ITimer> AddLooperTimer(int delay, int interval, int loopTime, TimeAction action) override;
  std::shared_ptr<ITimer> AddLooperTimer(int delay, int interval, int loopTime, TimeCountingAction action) override;
  // Alarms first, then timers.
  void Update(int millisecond) override;
  // Recalibrates the clock and moves every running alarm to `timestamp`.
  void SetTime(std::int64_t timestamp) override;
  // Zeroes the timestamp and drops the alarms, then the timers.
  void Dispose() override;

  const AlarmManager& alarms() const { return _alarmMgr; }
  const TimerManager& timers() const { return _timerMgr; }

 private:
  float _localStartTime;
  std::int64_t _timeStamp;
  AlarmManager _alarmMgr;
  TimerManager _timerMgr;
};

}  // namespace DarozEzud
