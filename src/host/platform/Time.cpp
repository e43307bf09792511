#include "host/platform/Time.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <string>

#include "host/platform/Clock.h"

namespace Host {
namespace {

// How far smoothDeltaTime moves towards each new delta.
constexpr float kSmoothing = 0.2f;

struct RealtimeSource {
  std::mutex lock;  // guards clock and origin: workers read real time while the player may swap clocks
  const IClock* clock = nullptr;
  double origin = 0;
  RealClock processClock;
};

RealtimeSource& Source() {
  // Never destroyed: worker threads may still ask for the time while the process exits.
  static auto* source = new RealtimeSource;
  return *source;
}

float RequirePositive(float seconds, const char* what) {
  if (!(seconds > 0.0f) || !std::isfinite(seconds)) {
    throw std::invalid_argument(std::string("Time: ") + what + " must be a positive number of seconds");
  }
  return seconds;
}

}  // namespace

void Time::set_timeScale(float scale) {
  if (!(scale >= 0.0f) || !std::isfinite(scale)) {
    throw std::invalid_argument("Time: timeScale must be zero or positive");
  }
  _timeScale = scale;
}

void Time::set_maximumDeltaTime(float seconds) { _maximumDeltaTime = RequirePositive(seconds, "maximumDeltaTime"); }

void Time::set_fixedDeltaTime(float seconds) { _fixedDeltaTime = RequirePositive(seconds, "fixedDeltaTime"); }

double Time::realtimeSinceStartupAsDouble() {
  RealtimeSource& source = Source();
  std::lock_guard guard(source.lock);
  const IClock& clock = source.clock ? *source.clock : source.processClock;
  return clock.Now() - source.origin;
}

void Time::Reset(const IClock* clock, double origin) {
  _time = 0;
  _unscaledTime = 0;
  _deltaTime = 0;
  _unscaledDeltaTime = 0;
  _smoothDeltaTime = 0;
  _timeScale = 1;
  _maximumDeltaTime = 1.0f / 3.0f;
  _fixedDeltaTime = 0.02f;
  _frameCount = 0;
  RealtimeSource& source = Source();
  std::lock_guard guard(source.lock);
  source.clock = clock;
  source.origin = clock ? origin : 0.0;
}

void Time::BeginFrame(double unscaledDelta) {
  // A frame's delta is the span from the previous frame's start to this one's, so time moves by it at once.
  _unscaledDeltaTime = static_cast<float>(std::max(0.0, unscaledDelta));
  _deltaTime = std::min(_unscaledDeltaTime, _maximumDeltaTime) * _timeScale;
  _time += _deltaTime;
  _unscaledTime += _unscaledDeltaTime;
  _smoothDeltaTime = _frameCount == 0 ? _deltaTime : _smoothDeltaTime + (_deltaTime - _smoothDeltaTime) * kSmoothing;
  ++_frameCount;
}

}  // namespace Host
