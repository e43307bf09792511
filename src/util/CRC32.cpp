#include "util/CRC32.h"

#include <array>

namespace DarozEzud {
namespace {

constexpr std::uint32_t kPolynomial = 0x04C11DB7;
constexpr int kSlices = 16;

using Tables = std::array<std::array<std::uint32_t, 256>, kSlices>;

// crcTable[0][n] is the register after shifting byte n, placed in the top 8 bits, through 8 steps of
// the polynomial. crcTable[k][n] is the same for byte n followed by k zero bytes, which lets the main
// loop fold 16 input bytes into the register with 16 independent lookups instead of 16 dependent ones.
constexpr Tables BuildTables() {
  Tables tables{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t reg = n << 24;
    for (int bit = 0; bit < 8; ++bit) reg = (reg & 0x80000000u) ? (reg << 1) ^ kPolynomial : reg << 1;
    tables[0][n] = reg;
  }
  for (int k = 1; k < kSlices; ++k) {
    for (std::uint32_t n = 0; n < 256; ++n) {
      const std::uint32_t previous = tables[k - 1][n];
      tables[k][n] = (previous << 8) ^ tables[0][previous >> 24];
    }
  }
  return tables;
}

constexpr Tables crcTable = BuildTables();
static_assert(crcTable[0][1] == 0x04C11DB7 && crcTable[0][255] == 0xB1F740B4);

std::uint32_t LoadBigEndian(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

}  // namespace

std::uint32_t CRC32::GetCRC32(std::span<const std::uint8_t> bytes) {
  std::uint32_t reg = 0xFFFFFFFFu;
  const std::uint8_t* p = bytes.data();
  std::size_t size = bytes.size();
  const auto& t = crcTable;
  while (size >= kSlices) {
    const std::uint32_t head = reg ^ LoadBigEndian(p);
    reg = t[15][head >> 24] ^ t[14][(head >> 16) & 0xFF] ^ t[13][(head >> 8) & 0xFF] ^ t[12][head & 0xFF] ^
          t[11][p[4]] ^ t[10][p[5]] ^ t[9][p[6]] ^ t[8][p[7]] ^ t[7][p[8]] ^ t[6][p[9]] ^ t[5][p[10]] ^
          t[4][p[11]] ^ t[3][p[12]] ^ t[2][p[13]] ^ t[1][p[14]] ^ t[0][p[15]];
    p += kSlices;
    size -= kSlices;
  }
  for (; size > 0; --size) reg = t[0][(reg >> 24) ^ *p++] ^ (reg << 8);
  return reg;
}

std::uint32_t CRC32::GetCRC32(std::string_view text) {
  return GetCRC32(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace DarozEzud
