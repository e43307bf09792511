#pragma once
// Turns engine frame times into whole milliseconds per frame, carrying the sub-millisecond remainder
// to later frames so that the sum of the results tracks engine time. Single precision on purpose: the
// results depend on it.
#include <functional>

namespace DarozEzud {

class TimeCorrector {
 public:
  // `now` gives the engine's game time at the start of the frame, in seconds.
  explicit TimeCorrector(std::function<float()> now);

  // Whole milliseconds since the previous call; at most one extra millisecond is paid out per call.
  int GetCorrectedTime();

 private:
  std::function<float()> _now;
  float _updateTime = 0;
  float _leftTime = 0;
  float _addedLeftTime = 0;
  float _lastTime = 0;
};

}  // namespace DarozEzud
