#pragma once
// The RC4 stream cipher, offered to game code for light obfuscation of its own data (it is not a
// secure cipher). Output = keystream XOR input, so applying it twice with the same key gives the input
// back, every byte included.
#include <cstdint>
#include <span>
#include <vector>

namespace Velk::NoHotFix {

class RC4 {
 public:
  // A new buffer of the same length as `data`; neither input changes. An empty key is rejected with
  // ArgumentException. Keys longer than 256 bytes contribute their first 256 bytes.
  static std::vector<std::uint8_t> Apply(std::span<const std::uint8_t> data, std::span<const std::uint8_t> key);
};

}  // namespace Velk::NoHotFix
