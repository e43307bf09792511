#pragma once
// Monospaced text layout in columns: UTF-8 decoding, the width of each character (East Asian wide
// characters take two columns, combining marks none) and line breaking at a width. Text meshes measure in
// half-em columns; the terminal renderer in cells.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Host::TextLayout {

struct Glyph {
  char32_t codePoint;
  std::string_view bytes;  // the character's UTF-8 bytes inside the decoded text
  int columns;             // 0, 1 or 2
};

// Malformed bytes decode as U+FFFD, one per bad byte, so text from outside never stops the layout.
std::vector<Glyph> Decode(std::string_view text);
int Columns(char32_t codePoint);
int Columns(std::string_view text);

struct Line {
  std::string text;
  int columns = 0;
};
// Breaks at '\n' and, when a line is wider than `maxColumns` (> 0), before the word or character that
// would overflow; spaces at a break are dropped. Control characters other than '\n' and tab take no room;
// a tab is one space.
std::vector<Line> Wrap(std::string_view text, int maxColumns);

}  // namespace Host::TextLayout
