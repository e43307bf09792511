/*
 * Keeps a short queue of timed byte counts and derives speed, time left and the progress text from
 * it. Sample feeds the queue and freezes the speed when the total is reached; the other methods
 * only read that state.
 */
#include "launcher/DownloadMeter.h"

#include <cmath>

#include "util/StringFormat.h"

namespace Velk::NoHotFix {

void DownloadMeter::Sample(double seconds, std::int64_t doneBytes, std::int64_t totalBytes) {
  if (_ended) return;
  _done = doneBytes;
  _total = totalBytes;
  if (!_points.empty() && doneBytes < _points.back().bytes) _points.clear();  // a restarted download
  _points.push_back({seconds, doneBytes});
  // Keep one point older than the window so that the speed always spans the whole window.
  while (_points.size() > 2 && seconds - _points[1].seconds >= Window) _points.pop_front();
  if (totalBytes > 0 && doneBytes >= totalBytes) {
    // Must come before _ended is set, since Speed() would then return the still empty _endSpeed.
    _endSpeed = Speed();
    _ended = true;
  }
}

double DownloadMeter::Speed() const {
  if (_ended) return _endSpeed;
  if (_points.size() < 2) return 0;
  const double span = _points.back().seconds - _points.front().seconds;
  // Two samples with the same clock reading would otherwise divide by zero.
  if (span <= 0) return 0;
  return static_cast<double>(_points.back().bytes - _points.front().bytes) / span;
}

double DownloadMeter::SecondsLeft() const {
  const double speed = Speed();
  if (speed <= 0) return -1;
  const std::int64_t left = _total > _done ? _total - _done : 0;
  return static_cast<double>(left) / speed;
}

std::string DownloadMeter::FormatBytes(std::int64_t bytes) {
  if (bytes < 1024) return DarozEzud::Format("{0} B", bytes);
  static const char* const units[] = {"KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes) / 1024;
  int unit = 0;
  while (value >= 1024 && unit < 3) {
    value /= 1024;
    ++unit;
  }
  return DarozEzud::Format(unit >= 1 ? "{0:F2} {1}" : "{0:F1} {1}", value, units[unit]);
}

std::string DownloadMeter::FormatDuration(double seconds) {
  // Rounding up keeps 0.2 s from showing as 00:00; 3723 s becomes 1:02:03.
  const auto total = static_cast<std::int64_t>(std::ceil(seconds < 0 ? 0 : seconds));
  const std::int64_t hours = total / 3600, minutes = total / 60 % 60, secs = total % 60;
  if (hours > 0) return DarozEzud::Format("{0}:{1:D2}:{2:D2}", hours, minutes, secs);
  return DarozEzud::Format("{0:D2}:{1:D2}", minutes, secs);
}

std::string DownloadMeter::Text() const {
  std::string text = FormatBytes(_done) + " / " + FormatBytes(_total);
  const double speed = Speed();
  if (speed > 0) {
    text += "  " + FormatBytes(static_cast<std::int64_t>(speed)) + "/s";
    if (!_ended) text += "  剩余 " + FormatDuration(SecondsLeft());
  }
  return text;
}

}  // namespace Velk::NoHotFix
