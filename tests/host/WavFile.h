#pragma once
// A mono 16-bit PCM WAV file of the given samples, for the tests that import and play sound.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace WavFile {

inline std::vector<std::byte> Make(std::uint32_t rate, const std::vector<std::int16_t>& samples) {
  const auto count = static_cast<std::uint32_t>(samples.size());
  std::vector<std::byte> file(44 + count * 2);
  auto put = [&file](std::size_t at, const void* data, std::size_t size) { std::memcpy(file.data() + at, data, size); };
  auto u32 = [&put](std::size_t at, std::uint32_t v) { put(at, &v, 4); };
  auto u16 = [&put](std::size_t at, std::uint16_t v) { put(at, &v, 2); };
  put(0, "RIFF", 4);
  u32(4, static_cast<std::uint32_t>(file.size() - 8));
  put(8, "WAVEfmt ", 8);
  u32(16, 16);
  u16(20, 1);  // PCM
  u16(22, 1);  // mono
  u32(24, rate);
  u32(28, rate * 2);
  u16(32, 2);
  u16(34, 16);
  put(36, "data", 4);
  u32(40, count * 2);
  if (count > 0) put(44, samples.data(), count * 2);
  return file;
}

}  // namespace WavFile
