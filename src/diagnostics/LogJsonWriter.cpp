#include "diagnostics/LogJsonWriter.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace DarozEzud {

namespace {

// Bytes that are copied as they are: printable ASCII except the quote and the backslash.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> plain{};
  for (int c = 32; c <= 126; ++c) plain[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
  return plain;
}();

#if defined(__GNUC__)
typedef unsigned char Bytes16 __attribute__((vector_size(16)));

// True when all sixteen bytes at `p` are plain. Messages are mostly plain ASCII and this is the
// writer's hottest loop, so it tests a whole vector at a time.
bool AllPlain16(const unsigned char* p) {
  Bytes16 v;
  std::memcpy(&v, p, sizeof v);
  const auto special = (v < 0x20) | (v > 0x7E) | (v == '"') | (v == '\\');
  std::uint64_t lanes[2];
  std::memcpy(lanes, &special, sizeof lanes);
  return (lanes[0] | lanes[1]) == 0;
}
#else
bool AllPlain16(const unsigned char* p) {
  for (int i = 0; i < 16; ++i) {
    if (!kPlain[p[i]]) return false;
  }
  return true;
}
#endif

char* PutUnit(char* out, std::uint32_t unit) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out[0] = '\\';
  out[1] = 'u';
  out[2] = kHex[(unit >> 12) & 0xF];
  out[3] = kHex[(unit >> 8) & 0xF];
  out[4] = kHex[(unit >> 4) & 0xF];
  out[5] = kHex[unit & 0xF];
  return out + 6;
}

char* PutShort(char* out, char c) {
  out[0] = '\\';
  out[1] = c;
  return out + 2;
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

char* LogJsonWriter::EscapeInto(char* out, std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const begin = p;
  const auto* const end = p + text.size();
  while (p < end) {
    // Plain blocks are copied as they are tested.
    while (end - p >= 16 && AllPlain16(p)) {
      std::memcpy(out, p, 16);
      out += 16;
      p += 16;
    }
    // The last few bytes are tested as the last sixteen of the text. When those are all plain, the ones
    // before `p` among them were copied unchanged just before `out`, so the block is copied over them.
    if (p < end && end - p < 16 && end - begin >= 16 && AllPlain16(end - 16)) {
      const auto rest = end - p;
      std::memcpy(out + rest - 16, end - 16, 16);
      out += rest;
      break;
    }
    while (p < end && kPlain[*p]) *out++ = static_cast<char>(*p++);
    if (p == end) break;
    const unsigned char c = *p;
    switch (c) {
      case '"': out = PutShort(out, '"'); ++p; continue;
      case '\\': out = PutShort(out, '\\'); ++p; continue;
      case '\n': out = PutShort(out, 'n'); ++p; continue;
      case '\r': out = PutShort(out, 'r'); ++p; continue;
      case '\t': out = PutShort(out, 't'); ++p; continue;
      case '\f': out = PutShort(out, 'f'); ++p; continue;
      case '\b': out = PutShort(out, 'b'); ++p; continue;
      default: break;
    }
    if (c < 0x80) {
      out = PutUnit(out, c);
      ++p;
      continue;
    }
    std::uint32_t codePoint = 0;
    const int length = Decode(p, end, codePoint);
    if (length == 0) {
      out = PutUnit(out, 0xFFFD);
      ++p;
      continue;
    }
    // Two to four input bytes give at most twelve output bytes: within the ratio.
    p += length;
    if (codePoint > 0xFFFF) {
      codePoint -= 0x10000;
      out = PutUnit(out, 0xD800 + (codePoint >> 10));
      out = PutUnit(out, 0xDC00 + (codePoint & 0x3FF));
    } else {
      out = PutUnit(out, codePoint);
    }
  }
  return out;
}

std::string LogJsonWriter::Escape(std::string_view text) {
  std::string out(text.size() * kMaxEscapeRatio, '\0');
  out.resize(static_cast<std::size_t>(EscapeInto(out.data(), text) - out.data()));
  return out;
}

char* LogJsonWriter::Grow(std::size_t more) {
  std::size_t capacity = _ownCapacity ? _ownCapacity : 1024;
  while (capacity < _size + more) capacity *= 2;
  auto own = std::make_unique<char[]>(capacity);
  if (_size) std::memcpy(own.get(), _line, _size);
  _own = std::move(own);
  _ownCapacity = capacity;
  _line = _own.get();
  _capacity = _ownCapacity;
  return _line + _size;
}

void LogJsonWriter::EscapedMember(std::string_view name, std::string_view value) {
  if (!_first) Append(",");
  _first = false;
  Append("\"");
  AppendEscaped(name);
  Append("\":\"");
  AppendEscaped(value);
  Append("\"");
}

void LogJsonWriter::NullMember(Key name) {
  Name(name);
  Append("null");
}

char* LogJsonWriter::OpenRaw(Key name, std::size_t maxLength) {
  Name(name);
  Append("\"");
  return Reserve(maxLength);
}

void LogJsonWriter::CloseRaw(char* end) {
  _size = static_cast<std::size_t>(end - _line);
  Append("\"");
}

}  // namespace DarozEzud
