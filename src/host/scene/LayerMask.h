#pragma once
// The engine's 32 render layers by name: the built-in ones (0 "Default", 1 "TransparentFX",
// 2 "Ignore Raycast", 4 "Water", 5 "UI") and those a project names.
#include <string>
#include <string_view>

namespace Host {

class LayerMask {
 public:
  static constexpr int LayerCount = 32;
  // The layer named `name`, or -1.
  static int NameToLayer(std::string_view name);
  // The name of `layer`; empty for an unnamed layer or one outside 0 to 31.
  static std::string LayerToName(int layer);
  // Names a project layer; false (nothing changed) for a layer outside 8 to 31, which are the
  // project's, or an empty name.
  static bool SetLayerName(int layer, std::string name);
};

}  // namespace Host
