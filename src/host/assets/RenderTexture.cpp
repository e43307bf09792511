/*
 * Holds a render target's pixels in main memory and recycles temporary targets through one
 * process-wide list. An empty pixel vector is what marks a target as not created, so reads and
 * writes check it along with the bounds. A temporary leaves the list when handed out and rejoins
 * it when released, and the list keeps its objects alive meanwhile.
 */
#include "host/assets/RenderTexture.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace Host {

namespace {
std::vector<std::shared_ptr<RenderTexture>>& Pool() {
  static std::vector<std::shared_ptr<RenderTexture>> pool;
  return pool;
}
}  // namespace

RenderTexture::RenderTexture(int width, int height, int depth, RenderTextureFormat format)
    : Object("RenderTexture"), _width(width), _height(height), _depth(depth), _format(format) {
  if (width < 1 || height < 1) {
    throw std::invalid_argument("RenderTexture: a target of " + std::to_string(width) + " x " +
                                std::to_string(height) + " cannot be created");
  }
}

RenderTexture::~RenderTexture() = default;

void RenderTexture::Create() {
  // Existing pixels are left as they are, so calling this twice does not clear the target.
  if (_pixels.empty()) _pixels.assign(static_cast<size_t>(_width) * static_cast<size_t>(_height), Color32{0, 0, 0, 0});
}

void RenderTexture::Release() {
  _pixels.clear();
  // clear() alone keeps the capacity, so this asks for the memory back.
  _pixels.shrink_to_fit();
}

Color32 RenderTexture::GetPixel32(int x, int y) const {
  if (_pixels.empty() || x < 0 || y < 0 || x >= _width || y >= _height) return {0, 0, 0, 0};
  // Rows are stored one after another: with a width of 4, (1, 2) is index 9.
  return _pixels[static_cast<size_t>(y) * static_cast<size_t>(_width) + static_cast<size_t>(x)];
}

void RenderTexture::SetPixel32(int x, int y, Color32 colour) {
  if (_pixels.empty() || x < 0 || y < 0 || x >= _width || y >= _height) return;
  _pixels[static_cast<size_t>(y) * static_cast<size_t>(_width) + static_cast<size_t>(x)] = colour;
}

std::shared_ptr<RenderTexture> RenderTexture::GetTemporary(int width, int height, int depth, RenderTextureFormat format,
                                                           bool enableRandomWrite) {
  auto& pool = Pool();
  auto it = std::find_if(pool.begin(), pool.end(), [&](const std::shared_ptr<RenderTexture>& t) {
    return t->_width == width && t->_height == height && t->_depth == depth && t->_format == format &&
           t->_enableRandomWrite == enableRandomWrite;
  });
  std::shared_ptr<RenderTexture> texture;
  if (it != pool.end()) {
    texture = *it;
    pool.erase(it);
  } else {
    texture = std::make_shared<RenderTexture>(width, height, depth, format);
    texture->_enableRandomWrite = enableRandomWrite;
    texture->_temporary = true;
  }
  // Create alone would keep pixels already present, so releasing first guarantees a cleared
  // target.
  texture->Release();
  texture->Create();
  return texture;
}

void RenderTexture::ReleaseTemporary(const std::shared_ptr<RenderTexture>& texture) {
  if (!texture) return;
  texture->Release();
  auto& pool = Pool();
  // The search keeps a target released twice from being listed twice and later handed to two
  // users.
  if (texture->_temporary && std::find(pool.begin(), pool.end(), texture) == pool.end()) pool.push_back(texture);
}

size_t RenderTexture::PooledCount() { return Pool().size(); }

}  // namespace Host
