#pragma once
// The bundle table keyed by the CRC of asset paths, offered to game code.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "util/NrbfRecord.h"

namespace DarozEzud {

struct Crc2ABBase {
  static constexpr std::string_view ClassName = "DarozEzud.Crc2ABBase";

  std::uint32_t Crc = 0;
  std::string ABName;

  template <class V>
  void Fields(V& v) {
    v("Crc", Crc);
    v("ABName", ABName);
  }
};

struct Crc2ABConf {
  static constexpr std::string_view ClassName = "DarozEzud.Crc2ABConf";

  // Absent when the table was written as null; entries may be null.
  std::optional<List<std::shared_ptr<Crc2ABBase>>> Crc2ABList = List<std::shared_ptr<Crc2ABBase>>();

  template <class V>
  void Fields(V& v) {
    v("Crc2ABList", Crc2ABList);
  }
};

}  // namespace DarozEzud
