#pragma once
// Where assets are read from: the authoring project (editor builds) or asset bundles.
#include <cstdint>

namespace DarozEzud {

enum class AssetModel : std::int32_t { Editor = 0, AssetBundle = 1 };

}  // namespace DarozEzud
