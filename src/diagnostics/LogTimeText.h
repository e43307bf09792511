#pragma once
// The time members of log records: the UTC time plus eight hours to the millisecond, followed by the
// device's own offset from UTC, "2024-05-01T20:15:42.042+02:00". The digits are UTC+8 on every device;
// only the suffix follows the device.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace DarozEzud {

class LogTimeText {
 public:
  static constexpr std::size_t kLength = 29;

  // Writes the kLength characters of `now` at `out` and returns the end.
  char* Write(char* out, std::chrono::system_clock::time_point now);
  std::string Text(std::chrono::system_clock::time_point now);

 private:
  // Everything but the milliseconds changes once a second at most, so it is built once per second.
  std::int64_t _second = std::numeric_limits<std::int64_t>::min();
  char _prefix[20] = {};  // "yyyy-MM-ddTHH:mm:ss."
  char _offset[6] = {};   // "+hh:mm"
};

}  // namespace DarozEzud
