#include "diagnostics/LogJsonWriter.h"

#include <array>
#include <cstdint>

namespace DarozEzud {

namespace {

// Bytes that are copied as they are: printable ASCII except the quote and the backslash.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> plain{};
  for (int c = 32; c <= 126; ++c) plain[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
  return plain;
}();

void AppendUnit(std::string& out, std::uint32_t unit) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const char escape[6] = {'\\', 'u', kHex[(unit >> 12) & 0xF], kHex[(unit >> 8) & 0xF], kHex[(unit >> 4) & 0xF],
                          kHex[unit & 0xF]};
  out.append(escape, sizeof escape);
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes one UTF-8 sequence at `p` (a lead byte of 0x80 or more). Returns its length, or 0 when the bytes
// are not a well-formed sequence (stray continuation, overlong form, surrogate, beyond U+10FFFF, cut short).
int Decode(const unsigned char* p, const unsigned char* end, std::uint32_t& codePoint) {
  const unsigned char lead = p[0];
  int length;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (end - p < length) return 0;
  if (p[1] < low || p[1] > high) return 0;
  for (int i = 1; i < length; ++i) {
    if (!IsContinuation(p[i])) return 0;
    codePoint = (codePoint << 6) | (p[i] & 0x3F);
  }
  return length;
}

}  // namespace

void LogJsonWriter::AppendEscaped(std::string& out, std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const auto* run = p;
    while (p < end && kPlain[*p]) ++p;
    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
    if (p == end) break;
    const unsigned char c = *p;
    switch (c) {
      case '"': out.append("\\\""); ++p; continue;
      case '\\': out.append("\\\\"); ++p; continue;
      case '\n': out.append("\\n"); ++p; continue;
      case '\r': out.append("\\r"); ++p; continue;
      case '\t': out.append("\\t"); ++p; continue;
      case '\f': out.append("\\f"); ++p; continue;
      case '\b': out.append("\\b"); ++p; continue;
      default: break;
    }
    if (c < 0x80) {
      AppendUnit(out, c);
      ++p;
      continue;
    }
    std::uint32_t codePoint = 0;
    const int length = Decode(p, end, codePoint);
    if (length == 0) {
      AppendUnit(out, 0xFFFD);
      ++p;
      continue;
    }
    p += length;
    if (codePoint > 0xFFFF) {
      codePoint -= 0x10000;
      AppendUnit(out, 0xD800 + (codePoint >> 10));
      AppendUnit(out, 0xDC00 + (codePoint & 0x3FF));
    } else {
      AppendUnit(out, codePoint);
    }
  }
}

void LogJsonWriter::Begin() {
  _line.clear();
  _line.push_back('{');
  _first = true;
}

void LogJsonWriter::Name(std::string_view name) {
  if (!_first) _line.push_back(',');
  _first = false;
  _line.push_back('"');
  AppendEscaped(_line, name);
  _line.append("\":");
}

void LogJsonWriter::Member(std::string_view name, std::string_view value) {
  Name(name);
  _line.push_back('"');
  AppendEscaped(_line, value);
  _line.push_back('"');
}

void LogJsonWriter::NullMember(std::string_view name) {
  Name(name);
  _line.append("null");
}

std::string& LogJsonWriter::OpenString(std::string_view name) {
  Name(name);
  _line.push_back('"');
  return _line;
}

void LogJsonWriter::CloseString() { _line.push_back('"'); }

std::string_view LogJsonWriter::End() {
  _line.append("}\n");
  return _line;
}

}  // namespace DarozEzud
