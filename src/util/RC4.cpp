/*
 * Shuffles a 256-entry table under the key, then XORs each data byte with one drawn from the
 * still-changing table.
 */
#include "util/RC4.h"

#include <array>
#include <utility>

#include "util/Exceptions.h"

namespace Velk::NoHotFix {

std::vector<std::uint8_t> RC4::Apply(std::span<const std::uint8_t> data, std::span<const std::uint8_t> key) {
  // Has to precede the key schedule, whose `i % key.size()` would divide by zero.
  if (key.empty()) throw DarozEzud::ArgumentException("The RC4 key must hold at least one byte.");
  std::array<std::uint8_t, 256> state{};
  for (int n = 0; n < 256; ++n) state[n] = static_cast<std::uint8_t>(n);
  std::uint8_t j = 0;
  for (std::size_t i = 0; i < 256; ++i) {
    j = static_cast<std::uint8_t>(j + state[i] + key[i % key.size()]);
    std::swap(state[i], state[j]);
  }
  std::vector<std::uint8_t> output(data.size());
  std::uint8_t i = 0;
  j = 0;
  for (std::size_t k = 0; k < data.size(); ++k) {
    i = static_cast<std::uint8_t>(i + 1);
    j = static_cast<std::uint8_t>(j + state[i]);
    std::swap(state[i], state[j]);
    // The index sum wraps at 256: 200 + 100 picks entry 44.
    output[k] = data[k] ^ state[static_cast<std::uint8_t>(state[i] + state[j])];
  }
  return output;
}

}  // namespace Velk::NoHotFix
