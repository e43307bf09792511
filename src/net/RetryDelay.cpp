/*
 * Turns a failure count into a ceiling, then takes the drawn share of it, cut to whole
 * milliseconds.
 */
#include "net/RetryDelay.h"

#include <algorithm>
#include <cstdint>

namespace DarozEzud {

std::chrono::milliseconds RetryDelay::Ceiling(int failures) {
  if (failures <= ImmediateRetries) return std::chrono::milliseconds(0);
  // Six doublings pass the cap; stopping there keeps the shift small.
  const int doublings = std::min(failures - ImmediateRetries - 1, 6);
  // Failure 3 gives 500 ms, failure 4 gives 1000 and failure 8 gives 16000; from failure 9 on, 500
  // * 64 = 32000 is cut to 30000.
  return std::min<std::chrono::milliseconds>(FirstCeiling * (1 << doublings), MaxCeiling);
}

std::chrono::milliseconds RetryDelay::After(int failures, double draw) {
  const auto ceiling = Ceiling(failures);
  const double share = std::clamp(draw, 0.0, 1.0);
  return std::chrono::milliseconds(static_cast<std::int64_t>(static_cast<double>(ceiling.count()) * share));
}

}  // namespace DarozEzud
