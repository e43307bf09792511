#pragma once
// The time members of log records: the UTC time plus eight hours to the millisecond, followed by the
// device's own offset from UTC, "2024-05-01T20:15:42.042+02:00". The digits are UTC+8 on every device;
// only the suffix follows the device.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace DarozEzud {

class LogTimeText {
 public:
  static constexpr std::size_t kLength = 29;

  // Writes the kLength characters of `now` at `out` and returns the end.
  char* Write(char* out, std::chrono::system_clock::time_point now) {
    const std::int64_t millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::int64_t second = millis >= 0 ? millis / 1000 : (millis - 999) / 1000;
    if (second != _second) Rebuild(second);
    const auto m = static_cast<int>(millis - second * 1000);
    std::memcpy(out, _prefix, sizeof _prefix);
    out += sizeof _prefix;
    out[0] = static_cast<char>('0' + m / 100);
    out[1] = static_cast<char>('0' + m / 10 % 10);
    out[2] = static_cast<char>('0' + m % 10);
    std::memcpy(out + 3, _offset, sizeof _offset);
    return out + 3 + sizeof _offset;
  }
  std::string Text(std::chrono::system_clock::time_point now);

 private:
  // Builds the parts of `second` (Unix seconds).
  void Rebuild(std::int64_t second);

  // Everything but the milliseconds changes once a second at most, so it is built once per second.
  std::int64_t _second = std::numeric_limits<std::int64_t>::min();
  char _prefix[20] = {};  // "yyyy-MM-ddTHH:mm:ss."
  char _offset[6] = {};   // "+hh:mm"
};

}  // namespace DarozEzud
