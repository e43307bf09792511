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

  // True when the file is the one shipped in the installed package (its version is a package version).
  // An entry without a version is not.
  bool InitPackage() const { return Version && Version->MinVer == 0; }
  // "{Name} {Version} {Size} {MD5}", a diagnostic line.
  std::string ToString() const {
    return Name + " " + (Version ? Version->ToString() : std::string()) + " " + std::to_string(Size) + " " + MD5;
  }

  template <class V>
  void Fields(V& v) {
    v("Size", Size);
    v("MD5", MD5);
    v("Name", Name);
    v("Version", Version);
  }
};

}  // namespace DarozEzud
