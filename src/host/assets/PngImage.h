#pragma once
// PNG images: decoding to 8-bit RGBA (every colour type and bit depth, interlaced or not), encoding RGBA,
// and the private ancillary chunks in which the build carries import settings (a sprite's rect and
// borders) inside the image itself. Decoding checks every length, CRC and size and refuses images above
// MaxPixels rather than trusting what the file says.
//
// libpng decodes and encodes the pixels. Our own chunk walk stays: libpng skips private chunks it does
// not know and has no way to put one into a finished file (WithChunk), and the walk refuses a damaged or
// oversized file before anything is allocated for it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/platform/Math.h"

namespace Host {

struct PngImage {
  static constexpr std::uint64_t MaxPixels = std::uint64_t{1} << 26;
  static constexpr std::uint32_t MaxSide = 16384;
  // The chunk that holds a sprite's import settings as JSON (see Sprite.h).
  static constexpr std::string_view SpriteChunk = "dzSp";

  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<Color32> pixels;  // rows top first
  // Private ancillary chunks by type, in file order.
  std::vector<std::pair<std::string, std::string>> privateChunks;

  // Whether the bytes begin with the PNG signature.
  static bool HasSignature(std::span<const std::byte> bytes);
  // Null with `error` set when the bytes are not a sound PNG.
  static std::optional<PngImage> Decode(std::span<const std::byte> bytes, std::string* error);
  // An RGBA image with the private chunks of `privateChunks`.
  std::vector<std::byte> Encode() const;

  // `png` with the chunk of `type` replaced (or added after the header) by `data`; nothing on a damaged file.
  static std::optional<std::vector<std::byte>> WithChunk(std::span<const std::byte> png, std::string_view type,
                                                         std::string_view data, std::string* error);
  // The data of the first chunk of `type`, without decoding the image.
  static std::optional<std::string> FindChunk(std::span<const std::byte> png, std::string_view type);
};

}  // namespace Host
