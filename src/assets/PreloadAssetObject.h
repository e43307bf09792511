#pragma once
// A preload waiting in the asset module's queue until nothing else is loading.
#include <string>

#include "assets/AssetObject.h"

namespace DarozEzud {

class PreloadAssetObject {
 public:
  std::string Name;
  bool IsWeak = true;
  AssetsLoadCallback CallBack;
  // Its load has been started; when the record is gone afterwards, the load ended without an asset.
  bool Started = false;
};

}  // namespace DarozEzud
