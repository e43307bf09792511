#pragma once
// The 32-bit CRC that keys asset paths and bundle names in the lookup tables: CRC-32/MPEG-2
// (polynomial 0x04C11DB7, register starting at 0xFFFFFFFF, most significant bit first, no reflection,
// no final inversion). The values are stored in tables built elsewhere, so they must never change.
#include <cstdint>
#include <span>
#include <string_view>

namespace DarozEzud {

class CRC32 {
 public:
  static std::uint32_t GetCRC32(std::span<const std::uint8_t> bytes);
  // The CRC of the text's UTF-8 bytes.
  static std::uint32_t GetCRC32(std::string_view text);
};

}  // namespace DarozEzud
