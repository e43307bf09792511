#pragma once
// What a tiling program is told about one widget: one 48-byte element of its structured buffer.
#include "host/platform/Math.h"

namespace DarozEzud {

struct TileData {
  Host::Vector2 ImageSize;   // the widget rectangle's width and height
  Host::Vector2 SpriteSize;  // the sprite rectangle's width and height
  Host::Vector4 Border;      // the sprite's borders: left, right, bottom, top
  Host::Color Color;         // multiplied into every pixel
};
static_assert(sizeof(TileData) == 48, "a tiling element is twelve floats");

}  // namespace DarozEzud
