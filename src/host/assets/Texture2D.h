#pragma once
// A texture: 8-bit RGBA pixels, addressed as the engine does with (0, 0) at the bottom-left corner.
// PNG files import as textures (or as sprites, see Sprite.h).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/platform/Math.h"
#include "host/scene/Object.h"

namespace Host {

class Texture2D final : public Object {
 public:
  // Transparent black; sizes below 1 are made 1.
  Texture2D(std::string name, int width, int height);
  // `pixels` row by row from the bottom, width × height of them.
  Texture2D(std::string name, int width, int height, std::vector<Color32> pixels);

  // Null with `error` set when the bytes are not a sound PNG image.
  static std::shared_ptr<Texture2D> DecodePng(std::span<const std::byte> bytes, const std::string& name,
                                              std::string* error);
  std::vector<std::byte> EncodeToPNG() const;

  int width() const { return _width; }
  int height() const { return _height; }
  // Coordinates outside the texture are clamped to its edge.
  Color32 GetPixel32(int x, int y) const;
  Color GetPixel(int x, int y) const;
  // Coordinates outside the texture are ignored.
  void SetPixel(int x, int y, Color32 colour);
  std::span<const Color32> GetPixels32() const { return _pixels; }
  // False, leaving the texture unchanged, when the count is not width × height.
  bool SetPixels32(std::span<const Color32> pixels);

  // Takes `pixels` as they are; their count must be width × height.
  struct Passkey {};
  Texture2D(Passkey, std::string name, int width, int height, std::vector<Color32> pixels);

 private:
  int _width;
  int _height;
  std::vector<Color32> _pixels;
};

}  // namespace Host
