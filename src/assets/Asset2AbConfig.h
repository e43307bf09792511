#pragma once
// The asset-to-bundle table of the configuration bundle: which bundle holds each asset path.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "util/NrbfRecord.h"

namespace DarozEzud {

struct Asset2AbBase {
  static constexpr std::string_view ClassName = "DarozEzud.Asset2AbBase";

  std::string AssetName;  // relative to the project's "Assets/" folder, e.g. UI/Login/Background.png
  std::string ABName;

  template <class V>
  void Fields(V& v) {
    v("AssetName", AssetName);
    v("ABName", ABName);
  }
};

struct Asset2AbConfig {
  static constexpr std::string_view ClassName = "DarozEzud.Asset2AbConfig";

  // Absent when the table was written as null; entries may be null.
  std::optional<Array<std::shared_ptr<Asset2AbBase>>> Asset2AbList = Array<std::shared_ptr<Asset2AbBase>>();

  template <class V>
  void Fields(V& v) {
    v("Asset2AbList", Asset2AbList);
  }
};

}  // namespace DarozEzud
