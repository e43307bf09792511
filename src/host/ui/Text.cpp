/*
 * Lays text out on a grid of cells sized from the font. The setters store a value and mark the
 * vertices dirty; OnPopulateMesh then wraps the string, places the lines by the anchor and adds
 * the quads.
 */
#include "host/ui/Text.h"

#include "host/scene/ComponentRegistry.h"
#include "host/platform/Console.h"
#include "host/scene/RectTransform.h"
#include "host/ui/TextLayout.h"

namespace Host {

DZ_REGISTER_COMPONENT(Text, "Text");

Text::Text() = default;
Text::~Text() = default;

void Text::set_text(std::string text) {
  if (text == _text) return;
  _text = std::move(text);
  SetVerticesDirty();
}

void Text::set_fontSize(int size) {
  if (size < 1) {
    Console::LogError("Text.fontSize must be at least 1, not " + std::to_string(size));
    return;
  }
  _fontSize = size;
  SetVerticesDirty();
}

void Text::set_alignment(TextAnchor alignment) {
  _alignment = alignment;
  SetVerticesDirty();
}

void Text::OnPopulateMesh(VertexHelper& vh) {
  vh.Clear();
  RectTransform* area = rectTransform();
  if (!area || _text.empty()) return;
  const Rect box = area->rect();
  const float column = static_cast<float>(_fontSize) * 0.5f;
  const float lineHeight = static_cast<float>(_fontSize);
  const int maxColumns = static_cast<int>(box.width / column);
  // At least one column is requested, because Wrap takes zero as no limit.
  const auto lines = TextLayout::Wrap(_text, maxColumns > 0 ? maxColumns : 1);
  const float blockHeight = lineHeight * static_cast<float>(lines.size());
  const float slack = box.height - blockHeight;
  // Two lines of 14 in a height of 100 leave 72 of slack, so a middle anchor starts 36 below the
  // upper edge.
  const float top = box.y + box.height - slack * static_cast<float>(Row(_alignment)) * 0.5f;
  const Color32 tint = vertexColor();
  for (size_t row = 0; row < lines.size(); ++row) {
    const auto& line = lines[row];
    const float width = column * static_cast<float>(line.columns);
    float x = box.x + (box.width - width) * static_cast<float>(Column(_alignment)) * 0.5f;
    // The quad's y is its lower edge, hence row + 1.
    const float y = top - lineHeight * static_cast<float>(row + 1);
    for (const auto& glyph : TextLayout::Decode(line.text)) {
      const float advance = column * static_cast<float>(glyph.columns);
      // Spaces move x along without a quad.
      if (glyph.codePoint != ' ' && glyph.columns > 0) AddQuad(vh, {x, y, advance, lineHeight}, tint, {0, 0, 1, 1});
      x += advance;
    }
  }
}

}  // namespace Host
