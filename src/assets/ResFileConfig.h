#pragma once
// The list of assets that ship as built-in resources ("FileList"): asset path CRC to load path.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "util/NrbfRecord.h"

namespace DarozEzud {

struct ResFileItem {
  static constexpr std::string_view ClassName = "DarozEzud.ResFileItem";

  std::uint32_t Crc = 0;  // CRC-32 of the asset path
  std::string FilePath;   // the path under which the built-in resource load finds the asset

  template <class V>
  void Fields(V& v) {
    v("Crc", Crc);
    v("FilePath", FilePath);
  }
};

struct ResFileConfig {
  static constexpr std::string_view ClassName = "DarozEzud.ResFileConfig";

  // Absent when the list was written as null; entries may be null.
  std::optional<List<std::shared_ptr<ResFileItem>>> FileList = List<std::shared_ptr<ResFileItem>>();

  template <class V>
  void Fields(V& v) {
    v("FileList", FileList);
  }
};

}  // namespace DarozEzud
