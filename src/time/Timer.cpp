#include "time/Timer.h"

#include <cmath>
#include <exception>
#include <limits>

#include "diagnostics/Log.h"
#include "time/CallbackFailure.h"
#include "util/Exceptions.h"
#include "util/StringFormat.h"

namespace DarozEzud {

namespace {

// Counted time saturates instead of wrapping: a wrapped count would keep a timer from ever firing.
int SaturateToInt(std::int64_t value) {
  constexpr std::int64_t low = std::numeric_limits<int>::min();
  constexpr std::int64_t high = std::numeric_limits<int>::max();
  return static_cast<int>(value < low ? low : value > high ? high : value);
}

// `value` is a whole number; beyond the int range it saturates.
int WholeToInt(float value) {
  // 2147483648 is exact as a float while the largest int is not, hence the comparison with >=.
  // Casting a float outside the int range is undefined, so both ends are handled before the cast.
  if (value >= 2147483648.0f) return std::numeric_limits<int>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

}  // namespace

Timer::Timer(int delay, int interval, int loopTimes, TimeAction action)
    : _delay(delay), _interval(interval), _loopTimes(loopTimes), _action(std::move(action)) {}

Timer::Timer(int delay, int interval, int loopTimes, TimeCountingAction actionLoop)
    : _delay(delay), _interval(interval), _loopTimes(loopTimes), _actionLoop(std::move(actionLoop)) {}

void Timer::Cancel() { _runState = TimerRunState::Stoped; }

void Timer::Pause() {
  if (_runState == TimerRunState::Running) _runState = TimerRunState::Paused;
}

// Only a paused timer resumes, so Resume cannot revive one that was cancelled or has finished.
void Timer::Resume() {
  if (_runState == TimerRunState::Paused) _runState = TimerRunState::Running;
}

void Timer::set_TimeScale(float scale) {
  if (!(scale >= 0.0f) || !std::isfinite(scale)) {
    DZ_LOG_ERROR("Timer.TimeScale must be zero or a positive number, not {0}; the timer stops counting", scale);
    scale = 0.0f;
  }
  _timeScale = scale;
}

void Timer::Dispose() {
  _action = nullptr;
  _actionLoop = nullptr;
}

void Timer::InnerInit(int delay, int interval, int looptimes) {
  _delay = delay;
  _interval = interval;
  _loopTimes = looptimes;
  _passTimes = 0;
  _runState = TimerRunState::Running;
}

// With scale 0.5 and frames of 33 ms, the first call scales to 16.5, returns 16 and carries 0.5;
// the second reaches a carry of 1.0, returns 17 and carries 0. The two calls together give the
// exact 33.
int Timer::CorrectTime(int deltaTime) {
  const float scaled = _timeScale * static_cast<float>(deltaTime);
  const float whole = std::trunc(scaled);
  const float sum = addingValue + (scaled - whole);
  int result = WholeToInt(whole);
  if (sum >= 1.0f) {
    addingValue = sum - 1.0f;
    if (result < std::numeric_limits<int>::max()) ++result;
  } else {
    addingValue = sum;
  }
  return result;
}

bool Timer::Update(int deltaTime) {
  switch (_runState) {
    case TimerRunState::Paused:
      return false;
    case TimerRunState::Stoped:
    case TimerRunState::Finished:
    case TimerRunState::Exception:
      return true;
    case TimerRunState::None:
    case TimerRunState::Running:
      break;
  }
  // The sum is formed in 64 bits, so it cannot overflow before it is saturated.
  _timeAxis = SaturateToInt(static_cast<std::int64_t>(_timeAxis) + CorrectTime(deltaTime));
  const std::int64_t threshold = _passTimes == 0 ? _delay : _interval;
  const std::int64_t over = _timeAxis - threshold;
  // Reaching the threshold exactly does not fire. With delay 100, interval 50 and frames of 33 ms
  // the count goes 33, 66, 99, 132: the fourth update fires and keeps 32, and the fifth reaches
  // 65, fires again and keeps 15. Keeping the excess stops the firings from drifting later.
  if (over <= 0) return false;
  _timeAxis = SaturateToInt(over);
  // Counted before the callback runs, so a counting callback receives 1 on its first firing.
  ++_passTimes;
  // Copies, so that a callback that disposes its own timer does not destroy the callable it runs in.
  try {
    if (_action) {
      const TimeAction action = _action;
      action();
    }
    if (_actionLoop) {
      const TimeCountingAction actionLoop = _actionLoop;
      actionLoop(_passTimes);
    }
  } catch (...) {
    // The state is set before the throw because no return value reaches the manager this time; the
    // next Update returns true and the timer is dropped then. The original exception stays nested
    // in the new one.
    _runState = TimerRunState::Exception;
    std::throw_with_nested(Exception(Format("定时器回调执行发生异常({0}/{1}):{2}", _passTimes, _loopTimes,
                                            DescribeCallbackFailure(std::current_exception()))));
  }
  // _passTimes only grows from 1 as the timer fires, so a loop count of −1 is never met. A
  // callback that cancels before the last firing still gets false here, and the timer goes at the
  // next update.
  if (_passTimes == _loopTimes) {
    _runState = TimerRunState::Finished;
    return true;
  }
  return false;
}

}  // namespace DarozEzud
