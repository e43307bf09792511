#pragma once
// The release step shared by clocks, their containers, timers, alarms and their managers: each drops
// the callbacks (or clocks) it holds so that nothing it captured outlives the time module.
namespace DarozEzud {

class ITimeDisposable {
 public:
  virtual ~ITimeDisposable() = default;
  virtual void Dispose() = 0;
};

}  // namespace DarozEzud
