#pragma once
// The file list of one resource version: one entry per resource file.
#include <memory>
#include <optional>
#include <string_view>

#include "hotupdate/FileVersionData.h"
#include "util/NrbfRecord.h"

namespace DarozEzud {

struct FileVersionConf {
  static constexpr std::string_view ClassName = "DarozEzud.FileVersionConf";

  // Absent when the list itself was written as null; entries may be null.
  std::optional<List<std::shared_ptr<FileVersionData>>> DataList = List<std::shared_ptr<FileVersionData>>();

  template <class V>
  void Fields(V& v) {
    v("DataList", DataList);
  }
};

}  // namespace DarozEzud
