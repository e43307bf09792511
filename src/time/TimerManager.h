#pragma once
// The timers of one clock, stepped every clock update from the newest to the oldest.
#include <memory>
#include <vector>

#include "time/ITimeDisposable.h"
#include "time/ITimeUpdate.h"
#include "time/Timer.h"

namespace DarozEzud {

class TimerManager final : public IClockTick, public ITimeDisposable {
 public:
  // Each factory appends a running timer with scale 1 and returns it. A delay timer fires once.
  std::shared_ptr<Timer> AddDelayTimer(int delay, TimeAction action);
  std::shared_ptr<Timer> AddLooperTimer(int delay, int interval, TimeAction action);
  std::shared_ptr<Timer> AddLooperTimer(int delay, int interval, TimeCountingAction action);
  std::shared_ptr<Timer> AddLooperTimer(int delay, int interval, int loopTime, TimeAction action);
  std::shared_ptr<Timer> AddLooperTimer(int delay, int interval, int loopTime, TimeCountingAction action);

  // Updates every timer and drops those that are done. Timers added by a callback are first updated in
  // the next pass; a callback's failure ends the pass and reaches the caller, and the timers not yet
  // visited are updated in the next pass.
  void ClockUpdate(int millisecond) override;
  // Drops every timer's callbacks, then the timers.
  void Dispose() override;

  const std::vector<std::shared_ptr<Timer>>& Timers() const { return _listTimerAlive; }

 private:
  std::shared_ptr<Timer> Append(std::shared_ptr<Timer> timer);

  std::vector<std::shared_ptr<Timer>> _listTimerAlive;
};

}  // namespace DarozEzud
