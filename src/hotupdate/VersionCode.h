#pragma once
// The three-part version number MaxVer.MidVer.MinVer of resources and packages, as the file list stores it.
#include <cstdint>
#include <string_view>

#include "util/NrbfRecord.h"

namespace DarozEzud {

struct VersionCode {
  static constexpr std::string_view ClassName = "DarozEzud.VersionCode";

  std::int32_t MaxVer = 0;
  std::int32_t MidVer = 0;
  std::int32_t MinVer = 0;

  template <class V>
  void Fields(V& v) {
    v("MaxVer", MaxVer);
    v("MidVer", MidVer);
    v("MinVer", MinVer);
  }
};

}  // namespace DarozEzud
