#pragma once
// An alarm that fires once when its running copy of the clock's time reaches the trigger timestamp.
// Its time moves with the clock's frame milliseconds; recalibrating the clock moves it to the new time.
#include <cstdint>

#include "time/ITimeDisposable.h"
#include "time/ITimer.h"

namespace DarozEzud {

class Alarm final : public IAlarm, public ITimeDisposable {
 public:
  enum class AlarmRunState : std::uint8_t {
    None = 0,
    Running = 1,
    Stoped = 2,
    Finished = 3,
  };

  // Timestamps in milliseconds; the callback may be empty.
  Alarm(TimeAction action, std::int64_t curTimeStamp, std::int64_t triggerTimeStamp);

  void Cancel() override;
  // Moves a running alarm's time to `timestamp`; a stopped or fired one keeps its own.
  void SetTime(std::int64_t timestamp) override;
  void Dispose() override;

  // True when the manager should drop the alarm. A throwing callback comes out as a new Exception that
  // names the cause; the alarm has finished by then.
  bool Update(int elapse);

  AlarmRunState RunState() const { return _runState; }
  std::int64_t CurTimeStamp() const { return _curTimeStamp; }

 private:
  std::int64_t _triggerTimeStamp;
  std::int64_t _curTimeStamp;
  TimeAction _action;
  AlarmRunState _runState = AlarmRunState::Running;
};

}  // namespace DarozEzud
