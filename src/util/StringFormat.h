#pragma once
// Composite formatting in the platform's style: "{index[,alignment][:formatString]}" placeholders,
// "{{" and "}}" for literal braces. A placeholder that names no argument, or a malformed one, raises
// FormatException.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace DarozEzud {

// One formatting argument. Single-precision values stay single precision: their default text is the
// shortest one that reads back as the same float.
class FormatArg {
 public:
  using Value = std::variant<std::monostate, bool, char, std::int64_t, std::uint64_t, float, double, std::string>;

  FormatArg() = default;
  FormatArg(std::nullptr_t) {}
  FormatArg(bool value) : _value(value) {}
  FormatArg(char value) : _value(value) {}
  FormatArg(float value) : _value(value) {}
  FormatArg(double value) : _value(value) {}
  FormatArg(const char* value) : _value(value ? Value(std::string(value)) : Value()) {}
  FormatArg(std::string_view value) : _value(std::string(value)) {}
  FormatArg(std::string value) : _value(std::move(value)) {}
  template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>)
  FormatArg(T value) : _integerSize(sizeof(T)) {
    if constexpr (std::is_signed_v<T>) {
      _value = static_cast<std::int64_t>(value);
    } else {
      _value = static_cast<std::uint64_t>(value);
    }
  }
  template <class T>
    requires std::is_enum_v<T>
  FormatArg(T value) : FormatArg(static_cast<std::underlying_type_t<T>>(value)) {}
  // Objects with a text form of their own.
  template <class T>
    requires requires(const T& t) { { t.ToString() } -> std::convertible_to<std::string>; }
  FormatArg(const T& value) : _value(std::string(value.ToString())) {}

  const Value& value() const { return _value; }
  bool IsNull() const { return std::holds_alternative<std::monostate>(_value); }
  // Width in bytes of the integer type the value came from (8 for others): hexadecimal text of a
  // negative value shows the two's complement at that width, as "{0:X}" of an int -1 gives "FFFFFFFF".
  int IntegerSize() const { return _integerSize; }

 private:
  Value _value;
  std::uint8_t _integerSize = 8;
};

// The text of `format` with every placeholder replaced by its argument.
std::string Format(std::string_view format, std::span<const FormatArg> args);

// Appends the formatted text to `out`, so that a caller can reuse one buffer for many lines. On a
// FormatException `out` may hold part of the text.
void AppendFormat(std::string& out, std::string_view format, std::span<const FormatArg> args);

template <class... Args>
std::string Format(std::string_view format, const Args&... args) {
  const FormatArg list[] = {FormatArg(args)..., FormatArg()};
  return Format(format, std::span<const FormatArg>(list, sizeof...(Args)));
}

// The default text of one argument, as "{0}" would give it.
std::string ToText(const FormatArg& arg);

// The text of one argument under a format string, as "{0:formatString}" would give it: standard
// numeric formats (C, D, E, F, G, N, P, R, X with an optional precision) and custom patterns such as
// "0.00" or "#,##0". Texts, characters, booleans and null ignore the format string.
std::string ToText(const FormatArg& arg, std::string_view formatString);
void AppendText(std::string& out, const FormatArg& arg, std::string_view formatString);

}  // namespace DarozEzud
