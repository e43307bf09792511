#pragma once
// A timer on a clock's frame milliseconds: it fires once its scaled counted time passes the delay, then
// each time it passes the interval again, a given number of times or without end, and at most once per
// update, so a long frame is caught up over the following updates instead of in a burst.
#include <cstdint>

#include "time/ITimer.h"

namespace DarozEzud {

class Timer final : public ITimer {
 public:
  enum class TimerRunState : std::uint8_t {
    None = 0,  // counted like Running
    Running = 1,
    Paused = 2,
    Stoped = 3,    // cancelled; dropped at the next update
    Finished = 4,  // fired its last time
    Exception = 5, // its callback threw; dropped at the next update
  };

  // `loopTimes` −1 repeats without end. The callback may be empty.
  Timer(int delay, int interval, int loopTimes, TimeAction action);
  Timer(int delay, int interval, int loopTimes, TimeCountingAction actionLoop);

  void Cancel() override;
  void Pause() override;
  void Resume() override;
  float TimeScale() const override { return _timeScale; }
  // Zero stops the count. A negative or non-finite scale would leave the carried fraction unable to
  // come back to a sensible value: it is logged at Error and taken as 0.
  void set_TimeScale(float scale) override;
  // Drops the callbacks only: the timer keeps counting until it is cancelled or finishes.
  void Dispose() override;

  // Starts the timer over with new values and its callback kept.
  void InnerInit(int delay, int interval, int looptimes);

  // True when the manager should drop the timer. A throwing callback leaves the timer in state
  // Exception and comes out as a new Exception that names the firing, the loop count and the cause.
  bool Update(int deltaTime);
  // The scaled whole milliseconds of one update; the fraction is carried to the next call, and at
  // most one carried millisecond is paid out per call.
  int CorrectTime(int deltaTime);

  TimerRunState RunState() const { return _runState; }
  int PassTimes() const { return _passTimes; }

 private:
  int _delay;
  int _interval;
  int _timeAxis = 0;
  int _loopTimes;
  TimeAction _action;
  TimeCountingAction _actionLoop;
  float _timeScale = 1;
  int _passTimes = 0;
  TimerRunState _runState = TimerRunState::Running;
  float addingValue = 0;
};

}  // namespace DarozEzud
