#pragma once
// Constants and mode of the asset module.
#include <cstdint>

#include "core/GameConfigHelper.h"

namespace DarozEzud {

class AssetHelper {
 public:
  // The least number of updates an unreferenced asset waits before it is unloaded; every asset already
  // waiting adds one more, so a burst of releases is spread over frames.
  static constexpr std::int32_t UNLOAD_DELAY_TICK_BASE = 60;

  // Whether assets come from bundles.
  static bool IsAbMode() { return GameConfigHelper::IsAbModel(); }
};

}  // namespace DarozEzud
