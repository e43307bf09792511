#pragma once
// Bytes for the bundle and image tests, written here by hand rather than by the code under test: ZIP
// archives with stored entries, zlib streams of stored blocks and PNG images of every colour type, bit
// depth, filter and interlace.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/platform/Math.h"

namespace BundleTestData {

std::uint32_t Crc32(const std::uint8_t* data, size_t size, std::uint32_t crc = 0);

// A ZIP archive of stored entries, in the order given.
std::vector<std::uint8_t> Zip(const std::vector<std::pair<std::string, std::string>>& entries);
// `reserved` zero bytes followed by `archive`.
std::vector<std::uint8_t> WithReserved(const std::vector<std::uint8_t>& archive, size_t reserved = 96);
// The index entry of a bundle named `name` listing `assets` as (name, type, size) with no compression.
std::string Index(const std::string& name, const std::vector<std::tuple<std::string, std::string, size_t>>& assets);

struct PngSpec {
  std::uint32_t width = 5;
  std::uint32_t height = 4;
  int colourType = 6;  // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
  int depth = 8;
  bool interlaced = false;
  // Private chunks to write after the header.
  std::vector<std::pair<std::string, std::string>> chunks;
};

// The picture every test image shows, as 8-bit RGBA with row 0 at the top; fits every colour type and depth
// exactly (grey images get equal channels, palette images at most 2^depth colours, low depths exact levels).
Host::Color32 Pixel(const PngSpec& spec, std::uint32_t x, std::uint32_t y);
// A PNG file of the picture, each row with a different filter.
std::vector<std::byte> Png(const PngSpec& spec);

std::vector<std::byte> Bytes(const std::string& text);
std::string Text(const std::vector<std::byte>& bytes);

}  // namespace BundleTestData
