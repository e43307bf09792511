#pragma once
// Writes one log record as one line of JSON into a buffer that is reused from line to line: no white
// space, members in the order they are given, and every character outside 32-126 escaped as \u with
// four upper-case hex digits (two escaped surrogates beyond the basic plane).
#include <string>
#include <string_view>

namespace DarozEzud {

class LogJsonWriter {
 public:
  // Starts a new line, dropping the previous one.
  void Begin();
  void Member(std::string_view name, std::string_view value);
  void NullMember(std::string_view name);
  // Opens a string member whose value the caller appends to the returned buffer; the value must consist
  // of characters that need no escape. CloseString ends it.
  std::string& OpenString(std::string_view name);
  void CloseString();
  // Closes the object and ends the line with "\n"; the view lasts until the next Begin.
  std::string_view End();

  // Appends `text` (UTF-8) as the inside of a JSON string. Bytes that are not valid UTF-8 become U+FFFD.
  static void AppendEscaped(std::string& out, std::string_view text);

 private:
  void Name(std::string_view name);

  std::string _line;
  bool _first = true;  // no member written since Begin
};

}  // namespace DarozEzud
