#pragma once
// A UI image that shows a whole texture (or the part uvRect picks), such as a render target.
#include <memory>

#include "host/ui/Graphic.h"
#include "host/scene/Object.h"

namespace Host {

class RawImage : public Graphic {
 public:
  RawImage();
  ~RawImage() override;

  // A Texture2D or another texture-like asset (a render target).
  const std::shared_ptr<Object>& texture() const { return _texture; }
  void set_texture(std::shared_ptr<Object> texture);
  // The part of the texture shown, in texture coordinates (0 to 1).
  const Rect& uvRect() const { return _uvRect; }
  void set_uvRect(const Rect& uv);

  template <class V>
  void Fields(V& v) {
    Graphic::Fields(v);
    v("texture", _texture);
    v("uvRect", _uvRect);
  }

 protected:
  void OnPopulateMesh(VertexHelper& vh) override;

 private:
  std::shared_ptr<Object> _texture;
  Rect _uvRect{0, 0, 1, 1};
};

}  // namespace Host
