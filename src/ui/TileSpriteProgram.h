#pragma once
// The tiling compute program "TileSprite" with its kernel "CSMain", run on the CPU. Each thread writes
// one pixel of the target "Result": the pixel's centre is placed in the widget rectangle (ImageSize of
// element 0 of "TileBuffer"), and the sprite texture "InputTex" is sampled where that point falls once
// the sprite is laid over the rectangle with its borders fixed at the edges and its middle repeated
// between them. The sprite's own rectangle starts at the texture's corner.
#include <memory>

#include "host/assets/ComputeShader.h"

namespace DarozEzud {

class TileSpriteProgram {
 public:
  static constexpr const char* ProgramName = "TileSprite";
  static constexpr const char* KernelName = "CSMain";

  // The program object (the program is registered when the framework is loaded).
  static std::shared_ptr<Host::ComputeShader> Create();
  // Where a point at `position` along one axis of a widget of `size` falls in a sprite of `spriteSize`
  // whose fixed borders are `low` and `high` wide: the borders keep their place at the two ends, the
  // middle repeats. A sprite without a middle keeps the inner edge of its low border.
  static float MapAxis(float position, float size, float spriteSize, float low, float high);
};

}  // namespace DarozEzud
