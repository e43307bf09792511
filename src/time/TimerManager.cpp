/*
 * Creates timers, keeps them in one list and steps that list on each clock update. The factories
 * reduce each kind of timer to a delay, an interval and a loop count, then share the new object
 * between the list and the caller through Append. ClockUpdate removes a timer when its Update
 * returns true, so a handle held by the caller can outlive the list entry.
 */
#include "time/TimerManager.h"

namespace DarozEzud {

std::shared_ptr<Timer> TimerManager::Append(std::shared_ptr<Timer> timer) {
  _listTimerAlive.push_back(timer);
  return timer;
}

std::shared_ptr<Timer> TimerManager::AddDelayTimer(int delay, TimeAction action) {
  // With a loop count of 1 the first firing ends the timer, so the interval given here is never
  // used as a threshold.
  return Append(std::make_shared<Timer>(delay, delay, 1, std::move(action)));
}

std::shared_ptr<Timer> TimerManager::AddLooperTimer(int delay, int interval, TimeAction action) {
  return Append(std::make_shared<Timer>(delay, interval, -1, std::move(action)));
}

std::shared_ptr<Timer> TimerManager::AddLooperTimer(int delay, int interval, TimeCountingAction action) {
  return Append(std::make_shared<Timer>(delay, interval, -1, std::move(action)));
}

std::shared_ptr<Timer> TimerManager::AddLooperTimer(int delay, int interval, int loopTime, TimeAction action) {
  return Append(std::make_shared<Timer>(delay, interval, loopTime, std::move(action)));
}

std::shared_ptr<Timer> TimerManager::AddLooperTimer(int delay, int interval, int loopTime,
                                                    TimeCountingAction action) {
  return Append(std::make_shared<Timer>(delay, interval, loopTime, std::move(action)));
}

void TimerManager::ClockUpdate(int millisecond) {
  // Walking backwards means an erase shifts only timers already visited. In A, B, C, dropping B at
  // index 1 moves C there, and the walk goes on to A without updating C twice. The index is signed
  // so that it can fall to −1 and end the loop.
  for (auto i = static_cast<std::ptrdiff_t>(_listTimerAlive.size()) - 1; i >= 0; --i) {
    const auto at = static_cast<std::size_t>(i);
    // A copy of the pointer, not a reference into the list: a callback may add timers and
    // reallocate the vector, or clear it, while this timer is still running.
    const std::shared_ptr<Timer> timer = _listTimerAlive[at];
    const bool drop = timer->Update(millisecond);
    // A callback may dispose the manager, emptying the list under the walk; the pass ends there.
    if (at >= _listTimerAlive.size() || _listTimerAlive[at] != timer) return;
    if (drop) _listTimerAlive.erase(_listTimerAlive.begin() + i);
  }
}

void TimerManager::Dispose() {
  // Callers may still hold handles, so the callbacks are released here rather than when the last
  // handle goes.
  for (const auto& timer : _listTimerAlive) timer->Dispose();
  _listTimerAlive.clear();
}

}  // namespace DarozEzud
