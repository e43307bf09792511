/*
 * Measures seconds since a RealClock was built and advances a ManualClock by hand.
 */
#include "host/platform/Clock.h"

#include <stdexcept>

namespace Host {

RealClock::RealClock() : _origin(std::chrono::steady_clock::now()) {}

double RealClock::Now() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - _origin).count();
}

void ManualClock::Advance(double seconds) {
  // Written as a negated comparison so that NaN is refused too.
  if (!(seconds >= 0.0)) throw std::invalid_argument("ManualClock::Advance: the step must be zero or positive");
  _now += seconds;
}

}  // namespace Host
