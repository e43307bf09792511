#include "host/ui/TextLayout.h"

namespace Host::TextLayout {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr std::string_view kReplacementBytes = "\xEF\xBF\xBD";

struct Range {
  char32_t first, last;
};

// Characters that terminals draw two cells wide: the East Asian wide and fullwidth blocks.
constexpr Range kWide[] = {
    {0x1100, 0x115F}, {0x2E80, 0x303E}, {0x3041, 0x33FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFE30, 0xFE4F}, {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// Marks that combine with the character before them and take no cell of their own.
constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x200B, 0x200F}, {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
};

bool In(const Range* begin, const Range* end, char32_t c) {
  for (const Range* r = begin; r != end; ++r) {
    if (c >= r->first && c <= r->last) return true;
  }
  return false;
}

}  // namespace

int Columns(char32_t c) {
  if (c == '\t') return 1;
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return 0;
  if (In(std::begin(kZeroWidth), std::end(kZeroWidth), c)) return 0;
  if (In(std::begin(kWide), std::end(kWide), c)) return 2;
  return 1;
}

std::vector<Glyph> Decode(std::string_view text) {
  std::vector<Glyph> glyphs;
  glyphs.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    bool valid = length != 0 && i + length <= text.size();
    for (size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past the last code point are as malformed as a bad byte.
    constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    valid = valid && c >= kMinimum[length] && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
    if (!valid) {
      glyphs.push_back({kReplacement, kReplacementBytes, 1});
      ++i;
      continue;
    }
    glyphs.push_back({c, text.substr(i, length), Columns(c)});
    i += length;
  }
  return glyphs;
}

int Columns(std::string_view text) {
  int columns = 0;
  for (const auto& glyph : Decode(text)) columns += glyph.columns;
  return columns;
}

std::vector<Line> Wrap(std::string_view text, int maxColumns) {
  std::vector<Line> lines(1);
  // Where the current line may break: after its last space, as a byte offset and the columns before it.
  size_t breakAt = std::string::npos;
  int breakColumns = 0;
  bool wrapped = false;  // the current line began at a wrap, not at '\n'
  for (const auto& glyph : Decode(text)) {
    if (glyph.codePoint == '\n') {
      lines.emplace_back();
      breakAt = std::string::npos;
      wrapped = false;
      continue;
    }
    if (glyph.columns == 0 && glyph.codePoint != '\t') {
      if (glyph.codePoint >= 0x20) lines.back().text += glyph.bytes;  // a combining mark stays with its base
      continue;
    }
    const bool space = glyph.codePoint == ' ' || glyph.codePoint == '\t';
    Line& line = lines.back();
    if (maxColumns > 0 && line.columns + glyph.columns > maxColumns && line.columns > 0) {
      if (space) {
        lines.emplace_back();
        breakAt = std::string::npos;
        wrapped = true;
        continue;
      }
      Line next;
      if (breakAt != std::string::npos) {
        // Move the word after the last space to the next line.
        next.text = line.text.substr(breakAt);
        next.columns = line.columns - breakColumns;
        line.text.resize(breakAt);
        line.columns = breakColumns;
        while (!line.text.empty() && line.text.back() == ' ') {
          line.text.pop_back();
          --line.columns;
        }
      }
      lines.push_back(std::move(next));
      breakAt = std::string::npos;
      wrapped = true;
    }
    Line& current = lines.back();
    if (space && current.columns == 0 && wrapped) continue;  // no leading space after a wrap
    current.text += space ? std::string_view(" ") : glyph.bytes;
    current.columns += glyph.columns;
    if (space) {
      breakAt = current.text.size();
      breakColumns = current.columns;
    }
  }
  return lines;
}

}  // namespace Host::TextLayout
