#pragma once
// The time module: a server clock and a client clock, stepped every frame with the frame's whole
// milliseconds. Alarms go to either clock; every timer runs on the client clock.
#include <chrono>
#include <cstdint>
#include <memory>

#include "core/Singleton.h"
#include "time/IClock.h"
#include "time/ITimeDisposable.h"
#include "time/ITimeModule.h"
#include "time/ITimeUpdate.h"

namespace DarozEzud {

class TimeModule final : public Singleton<TimeModule>, public ITimeModule, public ITimeUpdate, public ITimeDisposable {
 public:
  // Creates both clocks, calibrated to the local wall-clock time counted from 1970-01-01 00:00 local
  // time (the Unix time plus the device's current offset from UTC). The client clock is stepped first.
  void Initialize();

  // Client reads the client clock; every other value reads the server clock.
  std::int64_t GetNowTime(ClockType clockTyp) override;
  // Calibrates the clock named; a value that names neither clock changes nothing.
  void SetTime(std::int64_t timestamp, ClockType clockTyp) override;
  std::shared_ptr<IAlarm> AddAlarm(TimeAction action, std::int64_t triggerTimeStamp, ClockType clockTyp) override;
  std::shared_ptr<ITimer> AddDelayTimer(int delay, TimeAction action) override;
  std::shared_ptr<ITimer> AddLooperTimer(int interval, TimeAction action) override;
  std::shared_ptr<ITimer> AddDelayLooperTimer(int delay, int interval, TimeAction action) override;
  std::shared_ptr<ITimer> AddLooperTimer(int interval, TimeCountingAction action) override;
  std::shared_ptr<ITimer> AddDelayLooperTimer(int delay, int interval, TimeCountingAction action) override;
  std::shared_ptr<ITimer> AddLooperTimer(int interval, int loopTimes, TimeAction action) override;
  std::shared_ptr<ITimer> AddDelayLooperTimer(int delay, int interval, int loopTimes, TimeAction action) override;
  std::shared_ptr<ITimer> AddLooperTimer(int interval, int loopTimes, TimeCountingAction action) override;
  std::shared_ptr<ITimer> AddDelayLooperTimer(int delay, int interval, int loopTimes,
                                              TimeCountingAction action) override;

  // Steps both clocks: their alarms, then their timers. Before Initialize there is nothing to step.
  void Update(int elapse) override;
  // Releases the container, then the server clock, then the client clock, with every callback they
  // hold. Operations other than Update and Initialize then fail until the module is initialised again.
  void Dispose() override;

  bool IsInitialized() const { return _clientClock != nullptr; }

 private:
  friend class Singleton<TimeModule>;
  TimeModule() = default;

  IClock& ClientClock(const char* operation) const;
  IClock& ServerClock(const char* operation) const;

  std::shared_ptr<IClockContainer> _clockContainer;
  std::shared_ptr<IClock> _serverClock;
  std::shared_ptr<IClock> _clientClock;
  std::chrono::local_seconds _startTime{};
};

}  // namespace DarozEzud
