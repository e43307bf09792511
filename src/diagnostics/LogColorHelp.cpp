/*
 * Converts between packed colour numbers and hex text, with alpha first on input and last on
 * output: 0x80FF0010 becomes r=FF, g=00, b=10, a=80, which prints as FF001080.
 */
#include "diagnostics/LogColorHelp.h"

#include "util/StringFormat.h"

namespace DarozEzud {

Host::Color32 LogColorHelp::HexToColor(std::uint32_t hexColor) {
  return Host::Color32{static_cast<unsigned char>((hexColor >> 16) & 0xFF),
                       static_cast<unsigned char>((hexColor >> 8) & 0xFF),
                       static_cast<unsigned char>(hexColor & 0xFF), static_cast<unsigned char>((hexColor >> 24) & 0xFF)};
}

std::string LogColorHelp::ColorToHex(const Host::Color32& color) {
  return Format("{0:X2}{1:X2}{2:X2}{3:X2}", color.r, color.g, color.b, color.a);
}

}  // namespace DarozEzud
