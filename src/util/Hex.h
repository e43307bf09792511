#pragma once
// Bytes as lower-case hexadecimal digits, two a byte: how digests are written and compared.
#include <cstdint>
#include <span>
#include <string>

namespace DarozEzud {

inline std::string LowerHex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(bytes.size() * 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 0xF];
  }
  return text;
}

}  // namespace DarozEzud
