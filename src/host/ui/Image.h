#pragma once
// A UI image: a sprite (or plain colour) drawn over the rectangle in the graphic's colour, whole or, as a
// filled image, only a share of it cut from one edge (the bar of a progress display).
#include <memory>

#include "host/ui/Graphic.h"
#include "host/assets/Sprite.h"

namespace Host {

class Image : public Graphic {
 public:
  // The engine's values for the kinds kept here.
  enum class Type : int { Simple = 0, Filled = 3 };
  enum class FillMethod : int { Horizontal = 0, Vertical = 1 };
  // fillOrigin values: horizontal fills start at the left (0) or the right (1), vertical ones at the
  // bottom (0) or the top (1).
  enum class Origin : int { LeftOrBottom = 0, RightOrTop = 1 };

  Image();
  ~Image() override;

  const std::shared_ptr<Sprite>& sprite() const { return _sprite; }
  void set_sprite(std::shared_ptr<Sprite> sprite);
  Type type() const { return _type; }
  void set_type(Type type);
  FillMethod fillMethod() const { return _fillMethod; }
  void set_fillMethod(FillMethod method);
  Origin fillOrigin() const { return _fillOrigin; }
  void set_fillOrigin(Origin origin);
  // The drawn share of a filled image, kept from 0 to 1 (NaN counts as 0).
  float fillAmount() const { return _fillAmount; }
  void set_fillAmount(float amount);

  // The sprite's texture, or null.
  std::shared_ptr<Texture2D> mainTexture() const { return _sprite ? _sprite->texture() : nullptr; }
  // The part of the rectangle drawn, in local units: all of it, or the filled share.
  Rect drawnRect() const;
  // The sprite's rectangle in texture coordinates (0 to 1); the whole texture without a sprite.
  Rect spriteUV() const;

  template <class V>
  void Fields(V& v) {
    Graphic::Fields(v);
    v("sprite", _sprite);
    v("type", _type);
    v("fillMethod", _fillMethod);
    v("fillOrigin", _fillOrigin);
    v("fillAmount", _fillAmount);
  }

 protected:
  void OnPopulateMesh(VertexHelper& vh) override;

 private:
  std::shared_ptr<Sprite> _sprite;
  Type _type = Type::Simple;
  FillMethod _fillMethod = FillMethod::Horizontal;
  Origin _fillOrigin = Origin::LeftOrBottom;
  float _fillAmount = 1;
};

}  // namespace Host
