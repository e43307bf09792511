#pragma once
// The alarms of one clock: stepped every clock update from the newest to the oldest, and moved to the
// clock's new time whenever the clock is recalibrated.
#include <cstdint>
#include <memory>
#include <vector>

#include "time/Alarm.h"
#include "time/ITimeDisposable.h"
#include "time/ITimeUpdate.h"

namespace DarozEzud {

class AlarmManager final : public IClockTick, public ICalibrator, public ITimeDisposable {
 public:
  // Appends a running alarm whose time starts at `curTimeStamp` and returns it.
  std::shared_ptr<Alarm> AddAlarm(TimeAction action, std::int64_t curTimeStamp, std::int64_t triggerTimeStamp);

  // Moves every running alarm's time to `timestamp`.
  void SetTime(std::int64_t timestamp) override;
  // Updates every alarm and drops those that are done; a callback's failure ends the pass and reaches
  // the caller.
  void ClockUpdate(int millisecond) override;
  // Drops every alarm's callback, then the alarms.
  void Dispose() override;

  const std::vector<std::shared_ptr<Alarm>>& Alarms() const { return _listAlarmAlive; }

 private:
  std::vector<std::shared_ptr<Alarm>> _listAlarmAlive;
};

}  // namespace DarozEzud
