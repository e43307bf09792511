#pragma once
// A server patch list: the patched files of a version. The framework neither reads nor writes it; the
// record is offered to tools and game code that do.
#include <memory>
#include <optional>
#include <string_view>

#include "hotupdate/NewPatch.h"
#include "util/NrbfRecord.h"

namespace DarozEzud {

struct Version {
  static constexpr std::string_view ClassName = "DarozEzud.Version";

  // Absent when the list itself was written as null; entries may be null.
  std::optional<List<std::shared_ptr<NewPatch>>> Patches = List<std::shared_ptr<NewPatch>>();

  template <class V>
  void Fields(V& v) {
    v("Patches", Patches);
  }
};

}  // namespace DarozEzud
