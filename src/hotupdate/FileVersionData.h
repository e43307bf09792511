#pragma once
// One entry of the file list: a resource file with its size, MD5 and the version it last changed in.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "hotupdate/VersionCode.h"
#include "util/NrbfRecord.h"

namespace DarozEzud {

struct FileVersionData {
  static constexpr std::string_view ClassName = "DarozEzud.FileVersionData";

  std::int32_t Size = 0;
  std::string MD5;
  std::string Name;
  // Entries of one version may share one VersionCode object; null when the list gives none.
  std::shared_ptr<VersionCode> Version;

  template <class V>
  void Fields(V& v) {
    v("Size", Size);
    v("MD5", MD5);
    v("Name", Name);
    v("Version", Version);
  }
};

}  // namespace DarozEzud
