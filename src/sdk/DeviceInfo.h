#pragma once
// The device identifiers the publisher SDK reports when it has initialised, copied unchanged; empty
// (no value) before that.
#include <optional>
#include <string>

namespace DarozEzud {

class DeviceInfo {
 public:
  static inline std::optional<std::string> DeviceID;
  static inline std::optional<std::string> InstallID;
  static inline std::optional<std::string> SsID;
  static inline std::optional<std::string> UserUniqueID;
};

}  // namespace DarozEzud
