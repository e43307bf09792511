/*
 * Converts float seconds to whole milliseconds and banks the fractions.
 */
#include "core/TimeCorrector.h"

namespace DarozEzud {

// _lastTime reads the clock through the member _now, which must therefore stay declared before it.
TimeCorrector::TimeCorrector(std::function<float()> now) : _now(std::move(now)), _lastTime(_now()) {}

int TimeCorrector::GetCorrectedTime() {
  const float now = _now();
  const float delta = now - _lastTime;
  _lastTime = now;
  _updateTime = delta;
  const int ms = static_cast<int>(delta * 1000.0f);
  _leftTime = delta - static_cast<float>(ms) / 1000.0f;
  const float sum = _addedLeftTime + _leftTime;
  // Two frames of 16.6 ms: the first returns 16 and banks 0.6 ms; the second reaches 1.2 ms,
  // returns 17 and keeps 0.2 ms.
  if (static_cast<double>(sum) >= 0.001) {
    _addedLeftTime = sum - 0.001f;
    return ms + 1;
  }
  _addedLeftTime = sum;
  return ms;
}

}  // namespace DarozEzud
