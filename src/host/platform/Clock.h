#pragma once
// Sources of monotonic time for the frame loop: the real steady clock for programs, a hand-driven one for tests.
#include <chrono>

namespace Host {

class IClock {
 public:
  virtual ~IClock() = default;
  // Seconds since an arbitrary fixed origin; never goes backwards.
  virtual double Now() const = 0;
};

class RealClock final : public IClock {
 public:
  RealClock();
  double Now() const override;

 private:
  std::chrono::steady_clock::time_point _origin;
};

// Time moves only when the test says so.
class ManualClock final : public IClock {
 public:
  explicit ManualClock(double start = 0.0) : _now(start) {}
  double Now() const override { return _now; }
  // Negative steps are refused so the clock stays monotonic.
  void Advance(double seconds);

 private:
  double _now;
};

}  // namespace Host
