#pragma once
// Measures a running download for the line under the progress bar: bytes done and total, the speed over
// the last few seconds, and the time left at that speed. Once every byte is done the speed stays at its
// last value: the transfer is over, and a speed that kept falling would tell of one still running.
// Sizes are binary multiples and labelled so (KiB, MiB, GiB).
#include <cstdint>
#include <deque>
#include <string>

namespace Velk::NoHotFix {

class DownloadMeter {
 public:
  // The speed is averaged over this many seconds, so that it neither jumps with every chunk nor lags.
  static constexpr double Window = 3.0;

  // Records that `doneBytes` of `totalBytes` were done at `seconds` (any steady clock). Samples after
  // the one that completes the total are ignored.
  void Sample(double seconds, std::int64_t doneBytes, std::int64_t totalBytes);
  // True once a sample reached the total.
  bool Ended() const { return _ended; }
  // Bytes per second over the window; 0 until two samples lie apart.
  double Speed() const;
  // Seconds left at the current speed; negative when unknown.
  double SecondsLeft() const;
  // "12.50 MiB / 40.00 MiB  1.20 MiB/s  剩余 00:23"; the speed and time left are left out while unknown,
  // the time left also once the transfer has ended.
  std::string Text() const;

  // "512 B", "1.5 KiB", "12.50 MiB", "1.25 GiB".
  static std::string FormatBytes(std::int64_t bytes);
  // "00:23", "12:05", "1:02:03".
  static std::string FormatDuration(double seconds);

 private:
  struct Point {
    double seconds;
    std::int64_t bytes;
  };
  std::deque<Point> _points;
  std::int64_t _done = 0;
  std::int64_t _total = 0;
  bool _ended = false;
  double _endSpeed = 0;
};

}  // namespace Velk::NoHotFix
