/*
 * Validates and repairs UTF-8 and prints floating-point values. Both text functions rest on one
 * scan that measures the valid prefix, so text that is already valid is copied whole and repair
 * begins at the first bad byte. The functions share no state, so the order of calls does not
 * matter.
 */
#include "util/NrbfText.h"

#include <charconv>
#include <cstring>

namespace DarozEzud {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the valid sequence at the start of `bytes`, or 0 when it does not start with one.
std::size_t ValidSequence(const unsigned char* p, std::size_t available) {
  // The lead byte is read before `available` is looked at, so the caller must have at least one
  // byte left.
  const unsigned char lead = p[0];
  if (lead < 0x80) return 1;
  std::size_t length;
  // Bounds for the second byte, narrowed below for leads that could otherwise encode a value in
  // too many bytes or go past U+10FFFF. E0 80 80 would be an overlong zero, so after E0 the second
  // byte must be at least A0.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogate halves
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (available < length) return 0;
  if (p[1] < low || p[1] > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
  }
  return length;
}

// The length of the valid UTF-8 prefix of `bytes`.
std::size_t ValidPrefix(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  std::size_t i = 0;
  // Texts are mostly ASCII: eight bytes at a time while no byte has its high bit set.
  while (i + 8 <= size) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    // The mask tests all eight bytes at once, so byte order is irrelevant. `i` stays at the start
    // of this word and the loop below rescans it byte by byte.
    if (word & 0x8080808080808080ull) break;
    i += 8;
  }
  while (i < size) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = ValidSequence(p + i, size - i);
    if (length == 0) break;
    i += length;
  }
  return i;
}

}  // namespace

bool NrbfText::IsValidUtf8(std::string_view bytes) { return ValidPrefix(bytes) == bytes.size(); }

std::string NrbfText::ToValidUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  std::size_t i = ValidPrefix(bytes);
  if (i == size) return std::string(bytes);
  std::string text(bytes.substr(0, i));
  while (i < size) {
    const std::size_t length = ValidSequence(p + i, size - i);
    if (length == 0) {
      text += kReplacement;
      ++i;
    } else {
      text.append(bytes.data() + i, length);
      i += length;
    }
  }
  return text;
}

// Judges by the lead byte alone and does not look at the bytes that follow. C0, C1 and F5 upward
// give 1, like ASCII and continuation bytes.
std::size_t NrbfText::Utf8SequenceLength(std::uint8_t lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  return 1;
}

std::string NrbfText::ShortestText(float value) {
  char buffer[64];
  // The float overload matters: 0.1f widened to double would print as 0.10000000149011612. The
  // buffer exceeds the longest shortest-form text, so the error code is not checked.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string NrbfText::ShortestText(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace DarozEzud
