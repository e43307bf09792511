/*
 * Registers a CPU kernel that paints a target texture with a bordered, tiled and tinted sprite.
 * Registration happens during static initialisation, and Create later fetches the program by the
 * same name. For each thread the kernel turns a target pixel into a widget point, sends each axis
 * through MapAxis, and multiplies the sampled texel by the tint.
 */
#include "ui/TileSpriteProgram.h"

#include <algorithm>
#include <cmath>

#include "host/assets/ComputeBuffer.h"
#include "host/assets/RenderTexture.h"
#include "host/assets/Shader.h"
#include "host/assets/Texture2D.h"
#include "ui/TileData.h"

namespace DarozEzud {

namespace {

// Clamped before the cast, because a float beyond 255 does not fit the byte: 200 * 1.5 gives 255,
// and 255 * 0.5 rounds to 128.
uint8_t Scale(uint8_t channel, float factor) {
  return static_cast<uint8_t>(std::lround(std::clamp(channel * factor, 0.0f, 255.0f)));
}

void TileKernel(const Host::ComputeThread& thread) {
  static const int inputTex = Host::Shader::PropertyToID("InputTex");
  static const int result = Host::Shader::PropertyToID("Result");
  static const int tileBuffer = Host::Shader::PropertyToID("TileBuffer");
  Host::RenderTexture* target = thread.target(result);
  Host::Texture2D* sprite = thread.texture(inputTex);
  Host::ComputeBuffer* buffer = thread.buffer(tileBuffer);
  // Threads of the last groups that fall beyond the target have nothing to write.
  if (!target || thread.x >= target->width() || thread.y >= target->height()) return;
  // Without its inputs the pixel becomes transparent, so old target contents do not show through.
  if (!sprite || !buffer) {
    target->SetPixel32(thread.x, thread.y, {0, 0, 0, 0});
    return;
  }
  const auto data = buffer->Get<TileData>(0);
  // The half step samples the pixel's centre: on a target 200 wide for a widget of 100, thread 0
  // lands at 0.25.
  const float u = (static_cast<float>(thread.x) + 0.5f) * data.ImageSize.x / static_cast<float>(target->width());
  const float v = (static_cast<float>(thread.y) + 0.5f) * data.ImageSize.y / static_cast<float>(target->height());
  const float sx = TileSpriteProgram::MapAxis(u, data.ImageSize.x, data.SpriteSize.x, data.Border.x, data.Border.y);
  const float sy = TileSpriteProgram::MapAxis(v, data.ImageSize.y, data.SpriteSize.y, data.Border.z, data.Border.w);
  const Host::Color32 texel =
      sprite->GetPixel32(static_cast<int>(std::floor(sx)), static_cast<int>(std::floor(sy)));
  target->SetPixel32(thread.x, thread.y,
                     {Scale(texel.r, data.Color.r), Scale(texel.g, data.Color.g), Scale(texel.b, data.Color.b),
                      Scale(texel.a, data.Color.a)});
}

[[maybe_unused]] const bool registered = [] {
  Host::ComputeShader::RegisterProgram(TileSpriteProgram::ProgramName,
                                       {Host::ComputeKernel{TileSpriteProgram::KernelName, 8, 8, 1, &TileKernel}});
  return true;
}();

}  // namespace

std::shared_ptr<Host::ComputeShader> TileSpriteProgram::Create() { return Host::ComputeShader::Load(ProgramName); }

float TileSpriteProgram::MapAxis(float position, float size, float spriteSize, float low, float high) {
  if (position < low) return position;
  // The high border is measured from the far end: with size 100, sprite 30 and borders of 10,
  // position 95 maps to 25. In a widget narrower than both borders the low one wins, being tested
  // first.
  if (position >= size - high) return spriteSize - (size - position);
  const float middle = spriteSize - low - high;
  // A middle of zero would make fmod return NaN. With the numbers above the middle is 10, and
  // position 47 maps to 10 + fmod(37, 10) = 17.
  if (middle <= 0) return low;
  return low + std::fmod(position - low, middle);
}

}  // namespace DarozEzud
