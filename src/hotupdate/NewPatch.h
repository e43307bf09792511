#pragma once
// One entry of a server patch list: a patched file with its size, MD5 and the text form of the version
// it belongs to. The framework neither reads nor writes patch lists; the record is offered to tools and
// game code that do.
#include <cstdint>
#include <string>
#include <string_view>

#include "util/NrbfRecord.h"

namespace DarozEzud {

struct NewPatch {
  static constexpr std::string_view ClassName = "DarozEzud.NewPatch";

  std::string Name;
  std::int32_t Size = 0;
  std::string MD5;
  // "MaxVer.MidVer.MinVer".
  std::string Version;

  template <class V>
  void Fields(V& v) {
    v("Name", Name);
    v("Size", Size);
    v("MD5", MD5);
    v("Version", Version);
  }
};

}  // namespace DarozEzud
