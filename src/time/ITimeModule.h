#pragma once
// What game code asks of the time module: the server and client clocks, alarms on either, and timers,
// which all run on the client clock.
#include <cstdint>
#include <memory>

#include "time/ClockType.h"
#include "time/ITimer.h"

namespace DarozEzud {

class ITimeModule {
 public:
  virtual ~ITimeModule() = default;
  virtual std::int64_t GetNowTime(ClockType clockTyp) = 0;
  virtual void SetTime(std::int64_t timestamp, ClockType clockTyp) = 0;
  // Null for a clock type that names neither clock.
  virtual std::shared_ptr<IAlarm> AddAlarm(TimeAction action, std::int64_t triggerTimeStamp, ClockType clockTyp) = 0;
  virtual std::shared_ptr<ITimer> AddDelayTimer(int delay, TimeAction action) = 0;
  // Loopers without a loop count repeat without end; those without a delay wait one interval first.
  virtual std::shared_ptr<ITimer> AddLooperTimer(int interval, TimeAction action) = 0;
  virtual std::shared_ptr<ITimer> AddDelayLooperTimer(int delay, int interval, TimeAction action) = 0;
  virtual std::shared_ptr<ITimer> AddLooperTimer(int interval, TimeCountingAction action) = 0;
  virtual std::shared_ptr<ITimer> AddDelayLooperTimer(int delay, int interval, TimeCountingAction action) = 0;
  virtual std::shared_ptr<ITimer> AddLooperTimer(int interval, int loopTimes, TimeAction action) = 0;
  virtual std::shared_ptr<ITimer> AddDelayLooperTimer(int delay, int interval, int loopTimes, TimeAction action) = 0;
  virtual std::shared_ptr<ITimer> AddLooperTimer(int interval, int loopTimes, TimeCountingAction action) = 0;
  virtual std::shared_ptr<ITimer> AddDelayLooperTimer(int delay, int interval, int loopTimes,
                                                      TimeCountingAction action) = 0;
};

}  // namespace DarozEzud
