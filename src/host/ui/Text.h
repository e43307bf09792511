#pragma once
// A UI text: a string drawn in one font size and colour, aligned in its rectangle and wrapped at its
// width. The host has no fonts: characters are laid out monospaced, half an em wide (East Asian wide
// characters a whole em), one line per font size of height.
#include <string>

#include "host/ui/Graphic.h"

namespace Host {

enum class TextAnchor : int {
  UpperLeft = 0,
  UpperCenter = 1,
  UpperRight = 2,
  MiddleLeft = 3,
  MiddleCenter = 4,
  MiddleRight = 5,
  LowerLeft = 6,
  LowerCenter = 7,
  LowerRight = 8,
};

class Text : public Graphic {
 public:
  Text();
  ~Text() override;

  const std::string& text() const { return _text; }
  void set_text(std::string text);
  int fontSize() const { return _fontSize; }
  // Sizes below one are refused with a console error.
  void set_fontSize(int size);
  TextAnchor alignment() const { return _alignment; }
  void set_alignment(TextAnchor alignment);

  // Rows and columns of the anchor: 0 left/upper, 1 centre, 2 right/lower.
  static int Column(TextAnchor anchor) { return static_cast<int>(anchor) % 3; }
  static int Row(TextAnchor anchor) { return static_cast<int>(anchor) / 3; }

  template <class V>
  void Fields(V& v) {
    Graphic::Fields(v);
    v("text", _text);
    v("fontSize", _fontSize);
    v("alignment", _alignment);
  }

 protected:
  // One quad per visible character.
  void OnPopulateMesh(VertexHelper& vh) override;

 private:
  std::string _text;
  int _fontSize = 14;
  TextAnchor _alignment = TextAnchor::UpperLeft;
};

}  // namespace Host
