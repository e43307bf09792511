/*
 * Keeps an image as a bottom-up array of 8-bit RGBA pixels and converts it from and to PNG,
 * turning the row order over both ways. The size is fixed at construction, and the pixel accessors
 * index by `y * width + x`.
 */
#include "host/Texture2D.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "host/PngImage.h"

namespace Host {

// Pixels are copied to and from RGBA byte rows as they lie in memory.
static_assert(sizeof(Color32) == 4);

// Sides below 1 are raised to 1, so there is at least one pixel and the clamps in GetPixel32 have
// a valid range.
Texture2D::Texture2D(std::string name, int width, int height)
    : Object(std::move(name)), _width(std::max(1, width)), _height(std::max(1, height)),
      _pixels(static_cast<size_t>(_width) * _height, Color32{0, 0, 0, 0}) {}

// The count must match the size after raising; otherwise SetPixels32 copies nothing and the
// texture stays transparent black.
Texture2D::Texture2D(std::string name, int width, int height, std::vector<Color32> pixels)
    : Texture2D(std::move(name), width, height) {
  SetPixels32(pixels);
}

// Null when decoding fails, with the reason left in `error` by PngImage::Decode.
std::shared_ptr<Texture2D> Texture2D::DecodePng(std::span<const std::byte> bytes, const std::string& name,
                                                std::string* error) {
  std::optional<PngImage> image = PngImage::Decode(bytes, error);
  if (!image) return nullptr;
  const int width = static_cast<int>(image->width), height = static_cast<int>(image->height);
  std::vector<Color32> pixels(static_cast<size_t>(width) * height);
  // PNG rows run from the top, the engine's from the bottom.
  for (int y = 0; y < height; ++y) {
    // With height 3, PNG row 0 lands in texture row 2.
    std::memcpy(&pixels[static_cast<size_t>(height - 1 - y) * width], &image->rgba[static_cast<size_t>(y) * width * 4],
                static_cast<size_t>(width) * 4);
  }
  return std::make_shared<Texture2D>(name, width, height, std::move(pixels));
}

std::vector<std::byte> Texture2D::EncodeToPNG() const {
  PngImage image;
  image.width = static_cast<std::uint32_t>(_width);
  image.height = static_cast<std::uint32_t>(_height);
  image.rgba.resize(_pixels.size() * 4);
  for (int y = 0; y < _height; ++y) {
    std::memcpy(&image.rgba[static_cast<size_t>(_height - 1 - y) * _width * 4], &_pixels[static_cast<size_t>(y) * _width],
                static_cast<size_t>(_width) * 4);
  }
  return image.Encode();
}

// Reads outside the texture repeat the nearest edge pixel: x = -1 reads column 0.
Color32 Texture2D::GetPixel32(int x, int y) const {
  x = std::clamp(x, 0, _width - 1);
  y = std::clamp(y, 0, _height - 1);
  return _pixels[static_cast<size_t>(y) * _width + x];
}

Color Texture2D::GetPixel(int x, int y) const {
  Color32 c = GetPixel32(x, y);
  return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
}

// Unlike reads, writes outside the texture are ignored, so they cannot smear onto the edge.
void Texture2D::SetPixel(int x, int y, Color32 colour) {
  if (x < 0 || y < 0 || x >= _width || y >= _height) return;
  _pixels[static_cast<size_t>(y) * _width + x] = colour;
}

// All or nothing: a wrong count changes no pixel.
bool Texture2D::SetPixels32(std::span<const Color32> pixels) {
  if (pixels.size() != _pixels.size()) return false;
  std::copy(pixels.begin(), pixels.end(), _pixels.begin());
  return true;
}

}  // namespace Host
