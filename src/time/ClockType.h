#pragma once
// Which of the time module's two clocks an operation addresses, and the two ways a caller may want a
// timestamp shown.
#include <cstdint>

namespace DarozEzud {

enum class ClockType : std::int32_t {
  Server = 1,
  Client = 2,
};

// Offered to callers that render timestamps; the clocks themselves only count milliseconds.
enum class TimeFormat : std::int32_t {
  Local = 0,
  UTC = 1,
};

}  // namespace DarozEzud
