#pragma once
// A texture that programs draw into (a render target): 8-bit RGBA pixels with (0, 0) at the bottom-left
// corner, as Texture2D. Temporary targets come from a pool keyed by size, format and random-write use, so
// that widgets that redraw often reuse the same memory.
#include <memory>
#include <vector>

#include "host/platform/Math.h"
#include "host/scene/Object.h"

namespace Host {

enum class RenderTextureFormat : int { ARGB32 = 0 };

class RenderTexture final : public Object {
 public:
  // Throws std::invalid_argument for a width or height below 1, as the engine refuses to create one.
  RenderTexture(int width, int height, int depth, RenderTextureFormat format = RenderTextureFormat::ARGB32);
  ~RenderTexture() override;

  int width() const { return _width; }
  int height() const { return _height; }
  int depth() const { return _depth; }
  RenderTextureFormat format() const { return _format; }
  // Compute programs may write to the target only when this is set before it is created.
  bool enableRandomWrite() const { return _enableRandomWrite; }
  void set_enableRandomWrite(bool value) { _enableRandomWrite = value; }

  // Makes the pixels (transparent black) when they do not exist; a released target is made again.
  void Create();
  bool IsCreated() const { return !_pixels.empty(); }
  // Frees the pixels; the object stays usable and Create makes them again.
  void Release();

  // Coordinates outside the target read as transparent black; writes there are dropped, as on a GPU.
  Color32 GetPixel32(int x, int y) const;
  void SetPixel32(int x, int y, Color32 colour);

  // A target from the pool (created, random write as asked); hand it back with ReleaseTemporary.
  static std::shared_ptr<RenderTexture> GetTemporary(int width, int height, int depth = 0,
                                                     RenderTextureFormat format = RenderTextureFormat::ARGB32,
                                                     bool enableRandomWrite = false);
  // Returns a target to the pool; targets that did not come from it are only released.
  static void ReleaseTemporary(const std::shared_ptr<RenderTexture>& texture);
  // Targets waiting in the pool for reuse.
  static size_t PooledCount();

 private:
  int _width;
  int _height;
  int _depth;
  RenderTextureFormat _format;
  bool _enableRandomWrite = false;
  bool _temporary = false;
  std::vector<Color32> _pixels;
};

}  // namespace Host
