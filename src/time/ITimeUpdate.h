#pragma once
// The three ways time reaches the time module's parts: a per-frame step with the frame's whole
// milliseconds, a recalibration to a timestamp, and the step a clock passes on to its timers and alarms.
#include <cstdint>

namespace DarozEzud {

class ITimeUpdate {
 public:
  virtual ~ITimeUpdate() = default;
  virtual void Update(int millisecond) = 0;
};

class ICalibrator {
 public:
  virtual ~ICalibrator() = default;
  // `timestamp` in milliseconds.
  virtual void SetTime(std::int64_t timestamp) = 0;
};

class IClockTick {
 public:
  virtual ~IClockTick() = default;
  virtual void ClockUpdate(int millisecond) = 0;
};

}  // namespace DarozEzud
