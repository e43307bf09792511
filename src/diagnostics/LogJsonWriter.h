#pragma once
// Writes one log record as one line of JSON into a buffer that is reused from line to line: no white
// space, members in the order they are given, and every character outside 32-126 escaped as \u with
// four upper-case hex digits (two escaped surrogates beyond the basic plane).
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace DarozEzud {

class LogJsonWriter {
 public:
  // A member name fixed in the code: checked at compile time to need no escape, so it is copied as it is.
  struct Key {
    consteval Key(const char* name) : text(name) {
      for (unsigned char c : text) {
        if (c < 32 || c > 126 || c == '"' || c == '\\') throw "a key must be printable ASCII without quotes or backslashes";
      }
    }
    std::string_view text;
  };

  // Starts a new line, dropping the previous one.
  void Begin() {
    _line = _own.get();
    _capacity = _ownCapacity;
    _size = 0;
    Append("{");
    _first = true;
  }
  void Member(Key name, std::string_view value) {
    Name(name);
    Append("\"");
    AppendEscaped(value);
    Append("\"");
  }
  void NullMember(Key name);
  // A member whose name is made at run time, escaped like a value.
  void EscapedMember(std::string_view name, std::string_view value);
  // Opens a string member whose value the caller writes straight into the line: at most `maxLength`
  // characters that need no escape, ending at the pointer given to CloseRaw.
  char* OpenRaw(Key name, std::size_t maxLength);
  void CloseRaw(char* end);
  // Closes the object and ends the line with "\n"; the view lasts until the next Begin.
  std::string_view End() {
    Append("}\n");
    return std::string_view(_line, _size);
  }

  // `text` (UTF-8) as the inside of a JSON string. Bytes that are not valid UTF-8 become U+FFFD.
  static std::string Escape(std::string_view text);

 private:
  // Room for `more` bytes behind the line; returns where they go.
  char* Reserve(std::size_t more) { return _capacity - _size >= more ? _line + _size : Grow(more); }
  // Moves the line to a larger own buffer.
  char* Grow(std::size_t more);
  void Append(std::string_view text) {
    std::memcpy(Reserve(text.size()), text.data(), text.size());
    _size += text.size();
  }
  void AppendEscaped(std::string_view text) {
    char* out = Reserve(text.size() * kMaxEscapeRatio);
    _size = static_cast<std::size_t>(EscapeInto(out, text) - _line);
  }
  // Writes the escaped form of `text` at `out`, which has room for kMaxEscapeRatio bytes per input byte,
  // and returns the end.
  static char* EscapeInto(char* out, std::string_view text);

  // The longest escape of one input byte: a control character becomes six bytes.
  static constexpr std::size_t kMaxEscapeRatio = 6;
  // The opening of a member up to its value: `,"name":`.
  void Name(Key name) {
    if (!_first) Append(",");
    _first = false;
    Append("\"");
    Append(name.text);
    Append("\":");
  }

  std::unique_ptr<char[]> _own;  // the writer's own buffer, kept from line to line
  std::size_t _ownCapacity = 0;
  char* _line = nullptr;  // the line being written, in the own buffer
  std::size_t _size = 0;
  std::size_t _capacity = 0;  // of the own buffer
  bool _first = true;  // no member written since Begin
};

}  // namespace DarozEzud
