#include "time/Clock.h"

#include "host/platform/Time.h"

namespace DarozEzud {

Clock::Clock(std::int64_t timeStamp)
    : _localStartTime(Host::Time::realtimeSinceStartup()), _timeStamp(timeStamp) {}

std::int64_t Clock::GetNowTime() {
  const float r = Host::Time::realtimeSinceStartup();
  // Seconds to milliseconds: calibrated to 1000000 at 10.0 s and read at 12.5 s, this gives 2500
  // and the result is 1002500.
  const float d = (r - _localStartTime) * 1000.0f;
  return _timeStamp + static_cast<std::int64_t>(d);
}

std::shared_ptr<IAlarm> Clock::AddAlarm(std::int64_t triggerTimestamp, TimeAction action) {
  return _alarmMgr.AddAlarm(std::move(action), GetNowTime(), triggerTimestamp);
}

std::shared_ptr<ITimer> Clock::AddDelayTimer(int delay, TimeAction action) {
  return _timerMgr.AddDelayTimer(delay, std::move(action));
}

std::shared_ptr<ITimer> Clock::AddLooperTimer(int delay, int interval, TimeAction action) {
  return _timerMgr.AddLooperTimer(delay, interval, std::move(action));
}

std::shared_ptr<ITimer> Clock::AddLooperTimer(int delay, int interval, TimeCountingAction action) {
  return _timerMgr.AddLooperTimer(delay, interval, std::move(action));
}

std::shared_ptr<ITimer> Clock::AddLooperTimer(int delay, int interval, int loopTime, TimeAction action) {
  return _timerMgr.AddLooperTimer(delay, interval, loopTime, std::move(action));
}

std::shared_ptr<ITimer> Clock::AddLooperTimer(int delay, int interval, int loopTime, TimeCountingAction action) {
  return _timerMgr.AddLooperTimer(delay, interval, loopTime, std::move(action));
}

void Clock::Update(int millisecond) {
  // An exception from an alarm callback leaves here at once, so the timers miss this step.
  _alarmMgr.ClockUpdate(millisecond);
  _timerMgr.ClockUpdate(millisecond);
}

void Clock::SetTime(std::int64_t timestamp) {
  // Both halves of the calibration change together; otherwise GetNowTime would add time that
  // passed before the new timestamp.
  _timeStamp = timestamp;
  _localStartTime = Host::Time::realtimeSinceStartup();
  _alarmMgr.SetTime(timestamp);
}

void Clock::Dispose() {
  _timeStamp = 0;
  _alarmMgr.Dispose();
  _timerMgr.Dispose();
}

}  // namespace DarozEzud
