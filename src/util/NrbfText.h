#pragma once
// Text as the binary object-graph format and its renderings need it: UTF-8 that is always valid, and
// the shortest decimal text of a floating-point value.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace DarozEzud {

class NrbfText {
 public:
  // `bytes` as they are when they are valid UTF-8; otherwise each invalid sequence becomes U+FFFD, as
  // the platform's decoder does.
  static std::string ToValidUtf8(std::string_view bytes);
  static bool IsValidUtf8(std::string_view bytes);
  // The length of the UTF-8 sequence that `lead` starts (1 for a byte that starts none).
  static std::size_t Utf8SequenceLength(std::uint8_t lead);
  // The shortest text that reads back as the same value ("0.1" for 0.1f).
  static std::string ShortestText(float value);
  static std::string ShortestText(double value);
};

}  // namespace DarozEzud
