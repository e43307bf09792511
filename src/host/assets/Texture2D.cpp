/*
 * Keeps pixels in one vector, row after row from the bottom, so pixel (x, y) sits at y * width +
 * x. Reading and writing pixels both rely on the vector holding exactly width × height entries.
 * PNG stores its top row first, so decoding and encoding each reverse the row order.
 */
#include "host/assets/Texture2D.h"

#include <algorithm>
#include <utility>

#include "host/assets/PngImage.h"

namespace Host {

// The pixel count uses the members, not the parameters, so it follows the raised sizes: 0 by 5
// becomes 1 by 5 with five pixels. This needs _width and _height declared before _pixels.
Texture2D::Texture2D(std::string name, int width, int height)
    : Object(std::move(name)), _width(std::max(1, width)), _height(std::max(1, height)),
      _pixels(static_cast<size_t>(_width) * _height, Color32{0, 0, 0, 0}) {}

Texture2D::Texture2D(std::string name, int width, int height, std::vector<Color32> pixels)
    : Texture2D(std::move(name), width, height) {
  // The delegated constructor has already filled the texture, so a list of the wrong length leaves
  // it transparent black.
  SetPixels32(pixels);
}

Texture2D::Texture2D(Passkey, std::string name, int width, int height, std::vector<Color32> pixels)
    : Object(std::move(name)), _width(width), _height(height), _pixels(std::move(pixels)) {}

std::shared_ptr<Texture2D> Texture2D::DecodePng(std::span<const std::byte> bytes, const std::string& name,
                                                std::string* error) {
  std::optional<PngImage> image = PngImage::Decode(bytes, error);
  if (!image) return nullptr;
  const int width = static_cast<int>(image->width), height = static_cast<int>(image->height);
  // PNG rows run from the top, the engine's from the bottom: swap them in place rather than copy.
  std::vector<Color32>& pixels = image->pixels;
  // Stopping at half the height swaps each pair once. With height 5, rows 0 and 1 trade places
  // with 4 and 3, and row 2 stays.
  for (int y = 0; y < height / 2; ++y) {
    std::swap_ranges(pixels.begin() + static_cast<std::ptrdiff_t>(y) * width,
                     pixels.begin() + static_cast<std::ptrdiff_t>(y + 1) * width,
                     pixels.begin() + static_cast<std::ptrdiff_t>(height - 1 - y) * width);
  }
  return std::make_shared<Texture2D>(Passkey{}, name, width, height, std::move(pixels));
}

std::vector<std::byte> Texture2D::EncodeToPNG() const {
  PngImage image;
  image.width = static_cast<std::uint32_t>(_width);
  image.height = static_cast<std::uint32_t>(_height);
  image.pixels.reserve(_pixels.size());
  for (int y = _height - 1; y >= 0; --y) {
    image.pixels.insert(image.pixels.end(), _pixels.begin() + static_cast<std::ptrdiff_t>(y) * _width,
                        _pixels.begin() + static_cast<std::ptrdiff_t>(y + 1) * _width);
  }
  return image.Encode();
}

Color32 Texture2D::GetPixel32(int x, int y) const {
  // In a texture 4 wide, x -1 reads column 0 and x 9 reads column 3.
  x = std::clamp(x, 0, _width - 1);
  y = std::clamp(y, 0, _height - 1);
  return _pixels[static_cast<size_t>(y) * _width + x];
}

Color Texture2D::GetPixel(int x, int y) const {
  Color32 c = GetPixel32(x, y);
  return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
}

void Texture2D::SetPixel(int x, int y, Color32 colour) {
  if (x < 0 || y < 0 || x >= _width || y >= _height) return;
  _pixels[static_cast<size_t>(y) * _width + x] = colour;
}

bool Texture2D::SetPixels32(std::span<const Color32> pixels) {
  if (pixels.size() != _pixels.size()) return false;
  std::copy(pixels.begin(), pixels.end(), _pixels.begin());
  return true;
}

}  // namespace Host
