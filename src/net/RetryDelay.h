#pragma once
// How long a download that keeps failing waits before its next attempt. The first two retries are
// immediate, so a brief fault costs nothing and the failure report after the third attempt comes as
// quickly as ever; after that the wait is drawn with full jitter from a ceiling that starts at 0.5 s
// and doubles up to 30 s, so that many devices facing one failing server spread their requests out
// instead of arriving together.
#include <chrono>

namespace DarozEzud {

class RetryDelay {
 public:
  static constexpr int ImmediateRetries = 2;
  static constexpr std::chrono::milliseconds FirstCeiling{500};
  static constexpr std::chrono::milliseconds MaxCeiling{30000};

  // The wait after the `failures`-th failed attempt in a row (counted from 1); `draw` is a number in
  // [0, 1) taken at random, and the wait is that share of the ceiling.
  static std::chrono::milliseconds After(int failures, double draw);
  // The ceiling of that wait: 0 for the immediate retries.
  static std::chrono::milliseconds Ceiling(int failures);
};

}  // namespace DarozEzud
