#pragma once
// Colours to and from hex text for coloured log output. Input reads 0xAARRGGBB, output is "RRGGBBAA".
#include <cstdint>
#include <string>

#include "host/platform/Math.h"

namespace DarozEzud {

class LogColorHelp {
 public:
  static Host::Color32 HexToColor(std::uint32_t hexColor);
  static std::string ColorToHex(const Host::Color32& color);
};

}  // namespace DarozEzud
