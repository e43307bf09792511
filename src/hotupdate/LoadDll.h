#pragma once
// The ahead-of-time compiled base libraries whose metadata the hot code needs, in the order they are
// supplied to the runtime.
#include <string>
#include <vector>

namespace DarozEzud {

class LoadDll {
 public:
  static const std::vector<std::string>& AOTMetaAssemblyNames() {
    static const std::vector<std::string> names{"mscorlib.dll", "System.dll", "System.Core.dll"};
    return names;
  }
};

}  // namespace DarozEzud
