#pragma once
// Something that runs on scaled time: elapsed time is multiplied by its scale before it counts.
namespace Osveld::Framework::Adapter::Driving::HostTime {

class ITimeScalable {
 public:
  virtual ~ITimeScalable() = default;
  virtual float TimeScale() const = 0;
  virtual void set_TimeScale(float scale) = 0;
};

}  // namespace Osveld::Framework::Adapter::Driving::HostTime
