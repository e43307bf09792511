#pragma once
// A sprite: a rectangle of a texture with the borders that stay fixed when the sprite is stretched or
// tiled, a pivot and its pixels per world unit. A PNG file whose sprite chunk (PngImage::SpriteChunk) holds
// sprite settings imports as a sprite with its own texture; one without imports as a plain texture. The
// settings are JSON, every member optional:
//   { "rect": { "x": 0, "y": 0, "width": 64, "height": 32 },        default: the whole texture
//     "border": { "left": 10, "bottom": 5, "right": 20, "top": 0 },  pixels, default 0
//     "pivot": { "x": 0.5, "y": 0.5 },                               fraction of the rect, default centre
//     "pixelsPerUnit": 100 }
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/platform/Math.h"
#include "host/scene/Object.h"
#include "host/assets/Texture2D.h"

namespace Host {

class Sprite final : public Object {
 public:
  struct Settings {
    std::optional<Rect> rect;  // the whole texture when absent
    Vector4 border;            // x left, y bottom, z right, w top, as the engine orders them
    Vector2 pivot{0.5f, 0.5f};
    float pixelsPerUnit = 100;
  };

  // Null with `error` set when the settings do not fit the texture (a rect outside it, negative borders or
  // borders wider than the rect, a non-positive pixels-per-unit).
  static std::shared_ptr<Sprite> Create(std::string name, std::shared_ptr<Texture2D> texture, const Settings& settings,
                                        std::string* error);
  // Settings read from JSON text, not yet checked against a texture.
  static std::optional<Settings> ParseSettings(std::string_view json, std::string* error);
  static std::string SettingsJson(const Settings& settings);

  // A PNG file as a sprite when it carries sprite settings, else as a texture.
  static std::shared_ptr<Object> ImportPng(std::span<const std::byte> bytes, const std::string& name,
                                           std::string* error);

  const std::shared_ptr<Texture2D>& texture() const { return _texture; }
  const Rect& rect() const { return _rect; }
  const Rect& textureRect() const { return _rect; }
  const Vector4& border() const { return _border; }
  // In pixels from the rect's bottom-left corner, as the engine gives it.
  Vector2 pivot() const { return {_pivot.x * _rect.width, _pivot.y * _rect.height}; }
  float pixelsPerUnit() const { return _pixelsPerUnit; }

  struct Passkey {};
  Sprite(Passkey, std::string name, std::shared_ptr<Texture2D> texture, Rect rect, Vector4 border, Vector2 pivot,
         float pixelsPerUnit);

 private:
  std::shared_ptr<Texture2D> _texture;
  Rect _rect;
  Vector4 _border;
  Vector2 _pivot;  // fraction of the rect
  float _pixelsPerUnit;
};

}  // namespace Host
