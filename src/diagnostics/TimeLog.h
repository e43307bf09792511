#pragma once
// One console line per start-up milestone, with the milliseconds since the first milestone.
#include <string_view>

namespace DarozEzud {

class TimeLog {
 public:
  // "[boostrap] {ms}ms {str}", once per distinct text in the process.
  static void LogTime(std::string_view str);
};

}  // namespace DarozEzud
