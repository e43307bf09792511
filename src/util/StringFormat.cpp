/*
 * Expands format strings such as "{0,8:F2}" into text. AppendFormat parses each placeholder and
 * passes its argument to AppendArgument, which sends integers to AppendInteger and floating-point
 * values to AppendFloat. Apart from plain decimal, hexadecimal and non-finite output, these turn
 * the value into a Number, round it as the format needs and hand it to a layout function. The
 * fixed, scientific and general layouts do not round, so that has to happen first; the custom
 * layout rounds for itself. Malformed input raises FormatException, by which time `out` may
 * already hold part of the text.
 */
#include "util/StringFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "util/Exceptions.h"

namespace DarozEzud {
namespace {

constexpr std::string_view kBadFormat = "Input string was not in a correct format.";
constexpr std::string_view kBadIndex =
    "Index (zero based) must be greater than or equal to zero and less than the size of the argument list.";
constexpr std::string_view kBadSpecifier = "Format specifier was invalid.";
// Texts of the invariant culture: numbers never change shape with the device's language.
constexpr std::string_view kCurrencySymbol = "\xC2\xA4";
constexpr std::string_view kPerMilleSymbol = "\xE2\x80\xB0";

// Index and alignment stop growing here; more digits make the placeholder malformed.
constexpr int kPlaceholderNumberLimit = 1000000;
// Precisions at or above this are rejected, as the platform does.
constexpr int kPrecisionLimit = 1000000000;

[[noreturn]] void ThrowBadFormat() { throw FormatException(std::string(kBadFormat)); }
[[noreturn]] void ThrowBadSpecifier() { throw FormatException(std::string(kBadSpecifier)); }

// ASCII only and independent of the C locale, so bytes of multi-byte UTF-8 characters do not count
// as digits or letters.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char ToUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A number as decimal digits: value = 0.d1 d2 ... dn x 10^scale. The digits carry no leading or
// trailing zeros and end with a NUL, so that layouts read '\0' as "no more digits" and pad with zeros.
// Zero has no digits and scale 0; its sign is kept for floating-point values ("-0").
struct Number {
  // The exact expansion of a double has at most 767 significant digits; requests are capped below this.
  static constexpr int kCapacity = 1100;
  char digits[kCapacity + 1];
  int count = 0;
  int scale = 0;
  bool negative = false;
  bool isFloat = false;

  // Restores the invariant once digits are loaded. 1200 arrives as "1200" with scale 4 and leaves
  // as "12", still with scale 4, because dropping trailing zeros does not move the point.
  void Finish() {
    while (count > 0 && digits[count - 1] == '0') --count;
    if (count == 0) scale = 0;
    digits[count] = '\0';
  }
};

void ReadInteger(std::uint64_t magnitude, bool negative, Number& num) {
  auto result = std::to_chars(num.digits, num.digits + Number::kCapacity, magnitude);
  num.count = magnitude == 0 ? 0 : static_cast<int>(result.ptr - num.digits);
  num.scale = num.count;
  num.negative = negative;
  num.isFloat = false;
  num.Finish();
}

// Reads the "[-]ddd[.ddd][e±xx]" text that to_chars writes; the sign is set by the caller.
void ReadChars(const char* p, const char* last, Number& num) {
  if (p < last && *p == '-') ++p;
  num.count = 0;
  bool seenNonZero = false;
  int scale = 0;
  // Digits past the capacity are dropped while the integer loop still counts them in the scale, so
  // the magnitude stays right.
  auto push = [&num](char c) {
    if (num.count < Number::kCapacity) num.digits[num.count++] = c;
  };
  for (; p < last && IsDigit(*p); ++p) {
    if (!seenNonZero && *p == '0') continue;
    seenNonZero = true;
    push(*p);
    ++scale;
  }
  if (p < last && *p == '.') {
    for (++p; p < last && IsDigit(*p); ++p) {
      if (!seenNonZero) {
        if (*p == '0') {
          // Each zero between the point and the first significant digit lowers the scale by one:
          // 0.0045 gives digits "45" with scale -2.
          --scale;
          continue;
        }
        seenNonZero = true;
      }
      push(*p);
    }
  }
  if (p < last && (*p == 'e' || *p == 'E')) {
    ++p;
    // from_chars accepts a minus but not a plus, so the plus is stepped over first.
    if (p < last && *p == '+') ++p;
    int exponent = 0;
    std::from_chars(p, last, exponent);
    // For "1.5e+03" the one integer digit gave scale 1, and the exponent makes it 4: 0.15 x 10^4 =
    // 1500.
    scale += exponent;
  }
  num.scale = scale;
  num.Finish();
}

// Significant bits and the lowest binary exponent of the two floating-point types: they bound how many
// fractional decimal digits the exact value of a number can have.
template <class F>
constexpr int kMantissaBits = std::numeric_limits<F>::digits;
// Gives 1074 for double and 149 for float: the smallest values are 2^-1074 and 2^-149, and 2^-n
// has exactly n fractional decimal digits.
template <class F>
constexpr int kMaxFractionDigits = -(std::numeric_limits<F>::min_exponent - std::numeric_limits<F>::digits);
// Digits that make every value of the type read back unchanged; the default text switches to an exponent
// only beyond this many integer digits.
template <class F>
constexpr int kRoundTripDigits = std::is_same_v<F, float> ? 9 : 17;
// Custom patterns work on this many significant digits, rounded half away from zero from there.
template <class F>
constexpr int kCustomFormatDigits = std::is_same_v<F, float> ? 7 : 15;

// Holds the longest text the readers below request: a zero, a point and 1074 decimals in fixed
// form, or 800 significant digits and an exponent in scientific form.
constexpr int kCharsCapacity = 1600;

template <class F>
void ReadShortest(F value, Number& num) {
  // Without a precision, to_chars writes the fewest digits that read back as the same value: 0.1
  // gives "1e-01", stored as "1" with scale 0.
  char text[64];
  auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
  ReadChars(text, result.ptr, num);
}

// The value correctly rounded (ties to even on the exact binary value) to `digits` significant digits.
template <class F>
void ReadSignificant(F value, int digits, Number& num) {
  char text[kCharsCapacity];
  // to_chars counts the digits after the first, hence the minus one. The cap of 800 loses nothing,
  // since any further digits of a double are zeros and the layouts pad with those.
  const int precision = std::clamp(digits, 1, 800) - 1;
  auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, precision);
  ReadChars(text, result.ptr, num);
}

// The value correctly rounded to `decimals` fractional digits.
template <class F>
void ReadFixed(F value, int decimals, Number& num) {
  int exponent = 0;
  // The lowest mantissa bit weighs 2^(exponent - mantissa bits), which bounds the fractional
  // digits. For double, 8.0 has exponent 4 and so at most 49; from 2^52 upwards the bound is 0.
  std::frexp(static_cast<double>(value), &exponent);
  // Past this many fractional digits the exact expansion has only zeros; asking for them is wasted work.
  const int exact = std::clamp(kMantissaBits<F> - exponent, 0, kMaxFractionDigits<F>);
  char text[kCharsCapacity];
  auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, std::min(decimals, exact));
  ReadChars(text, result.ptr, num);
}

// Keeps `pos` digits, rounding half away from zero on the digit text.
void RoundNumber(Number& num, int pos) {
  // A `pos` beyond the last digit changes nothing. A negative one never equals i, so the number
  // becomes zero whatever its digits are.
  int i = 0;
  while (i < pos && i < num.count) ++i;
  // Nines before the cut carry leftwards: "1995" cut to three digits drops both nines and turns
  // the 1 into 2, leaving "2" with its scale of 4, which is 2000.
  if (i == pos && i < num.count && num.digits[i] >= '5') {
    while (i > 0 && num.digits[i - 1] == '9') --i;
    if (i > 0) {
      ++num.digits[i - 1];
    } else {
      // The carry ran off the front, or no digit was kept: 99.6 cut to two digits becomes "1" with
      // scale 3, which is 100.
      ++num.scale;
      num.digits[0] = '1';
      i = 1;
    }
  } else {
    while (i > 0 && num.digits[i - 1] == '0') --i;
  }
  if (i == 0) {
    // Integers have no negative zero; floating-point values keep their sign.
    if (!num.isFloat) num.negative = false;
    num.scale = 0;
  }
  num.count = i;
  num.digits[i] = '\0';
}

// The zero padding goes between sign and digits: 5 with three digits and a forced sign gives
// "E+005".
void AppendExponent(std::string& out, int value, char expChar, int minDigits, bool positiveSign) {
  out += expChar;
  if (value < 0) {
    out += '-';
    value = -value;
  } else if (positiveSign) {
    out += '+';
  }
  char text[16];
  auto result = std::to_chars(text, text + sizeof text, value);
  const int length = static_cast<int>(result.ptr - text);
  if (length < minDigits) out.append(static_cast<std::size_t>(minDigits - length), '0');
  out.append(text, result.ptr);
}

// Integer digits, then `decimals` fractional digits, padding with zeros.
void AppendFixed(std::string& out, const Number& num, int decimals, bool grouping) {
  const char* dig = num.digits;
  int digPos = num.scale;
  if (digPos > 0) {
    for (int i = 0; i < digPos; ++i) {
      // A comma precedes a digit when a multiple of three integer digits, itself included, is
      // still to come: with seven digits, before the second and the fifth.
      if (grouping && i > 0 && (digPos - i) % 3 == 0) out += ',';
      out += *dig ? *dig++ : '0';
    }
    digPos = 0;
  } else {
    out += '0';
  }
  if (decimals > 0) {
    out += '.';
    if (digPos < 0) {
      // A negative scale stands for zeros right after the point: 0.0045 has scale -2, so with four
      // decimals two zeros go out, then "45".
      const int zeros = std::min(-digPos, decimals);
      out.append(static_cast<std::size_t>(zeros), '0');
      decimals -= zeros;
    }
    for (; decimals > 0 && *dig; --decimals) out += *dig++;
    out.append(static_cast<std::size_t>(decimals), '0');
  }
}

void AppendScientific(std::string& out, const Number& num, int decimals, char expChar) {
  const char* dig = num.digits;
  out += *dig ? *dig++ : '0';
  if (decimals > 0) {
    out += '.';
    for (; decimals > 0 && *dig; --decimals) out += *dig++;
    out.append(static_cast<std::size_t>(decimals), '0');
  }
  // The scale puts the point before the first digit and this layout after it, hence the minus one:
  // 1500 has scale 4 and prints E+003. Zero is handled apart, as its scale of 0 would give E-001.
  AppendExponent(out, num.count == 0 ? 0 : num.scale - 1, expChar, 3, true);
}

// Plain digits, or an exponent when the point lies beyond `maxDigits` integer digits or more than three
// zeros after it.
void AppendGeneral(std::string& out, const Number& num, int maxDigits, char expChar) {
  const char* dig = num.digits;
  int digPos = num.scale;
  bool scientific = false;
  // 0.0001 has scale -3 and stays plain; 0.00001 has scale -4 and prints as 1E-05. For the
  // exponent form a position of 1 leaves one digit before the point.
  if (digPos > maxDigits || digPos < -3) {
    digPos = 1;
    scientific = true;
  }
  if (digPos > 0) {
    do {
      out += *dig ? *dig++ : '0';
    } while (--digPos > 0);
  } else {
    out += '0';
  }
  // Relies on the digits carrying no trailing zeros: whatever is left belongs after the point, and
  // a whole number ends without one.
  if (*dig || digPos < 0) {
    out += '.';
    if (digPos < 0) out.append(static_cast<std::size_t>(-digPos), '0');
    while (*dig) out += *dig++;
  }
  if (scientific) AppendExponent(out, num.scale - 1, expChar, 2, true);
}

struct Specifier {
  char kind = '\0';  // '\0' marks a custom pattern
  int precision = -1;
};

// A letter followed by up to nine digits is a standard format; anything else is a custom pattern.
Specifier ParseSpecifier(std::string_view format) {
  if (format.empty() || !IsAsciiLetter(format[0])) return {};
  if (format.size() == 1) return {format[0], -1};
  int precision = 0;
  for (std::size_t i = 1; i < format.size(); ++i) {
    // One non-digit makes the whole text a custom pattern, so "D4" is standard and "Fx" is not.
    if (!IsDigit(format[i])) return {};
    // Tested before multiplying, so the value cannot overflow an int; leading zeros do not use up
    // the nine digits.
    if (precision >= kPrecisionLimit / 10) ThrowBadSpecifier();
    precision = precision * 10 + (format[i] - '0');
  }
  return {format[0], precision};
}

// The layouts shared by integers and floating-point values, on digits already rounded for the format.
void AppendStandard(std::string& out, Number& num, char kind, int precision) {
  switch (ToUpper(kind)) {
    case 'F':
      // A floating-point value that rounds to zero keeps its sign here: -0.001 as F2 prints
      // "-0.00".
      if (num.negative) out += '-';
      AppendFixed(out, num, precision < 0 ? 2 : precision, false);
      break;
    case 'N':
      if (num.negative) out += '-';
      AppendFixed(out, num, precision < 0 ? 2 : precision, true);
      break;
    case 'P':
      // The caller has already raised the scale by two, so the digits are laid out as they stand.
      if (num.negative) out += '-';
      AppendFixed(out, num, precision < 0 ? 2 : precision, true);
      out += " %";
      break;
    case 'C':
      if (num.negative) out += '(';
      out += kCurrencySymbol;
      AppendFixed(out, num, precision < 0 ? 2 : precision, true);
      if (num.negative) out += ')';
      break;
    case 'E':
      if (num.negative) out += '-';
      AppendScientific(out, num, precision < 0 ? 6 : precision, kind == 'e' ? 'e' : 'E');
      break;
    default:
      // An integer with an unknown letter such as "Q" is rejected here, since AppendInteger passes
      // on the letters it does not handle.
      ThrowBadSpecifier();
  }
}

// Start of section 0, 1 or 2 of a ";"-separated custom pattern; 0 when that section is missing or empty.
std::size_t FindSection(std::string_view format, int section) {
  if (section == 0) return 0;
  std::size_t src = 0;
  while (src < format.size()) {
    const char ch = format[src++];
    // Quoted and escaped text is skipped, so a ';' inside it does not split the pattern.
    if (ch == '\'' || ch == '"') {
      while (src < format.size() && format[src++] != ch) {
      }
    } else if (ch == '\\') {
      if (src < format.size()) ++src;
    } else if (ch == ';') {
      // In "0;(0);zero" the first separator leads to section 1 at offset 2 and the second to
      // section 2 at offset 6.
      if (--section != 0) continue;
      if (src < format.size() && format[src] != ';') return src;
      return 0;
    }
  }
  return 0;
}

// Custom patterns: "0" and "#" digit placeholders, "." decimal point, "," grouping or (before the point)
// division by a thousand, "%" and per-mille scaling, "E+0" exponents, quoted and escaped literals, and up
// to three ";"-separated sections for positive, negative and zero values.
void AppendCustom(std::string& out, Number& num, std::string_view format) {
  const std::size_t start = out.size();
  // A number without digits is zero and looks for the third section, a negative one for the
  // second. A start of 0 means the first section serves, and then the sign has to be added below.
  std::size_t section = FindSection(format, num.count == 0 ? 2 : num.negative ? 1 : 0);
  int digitCount = 0;
  int decimalPos = -1;
  int firstDigit = std::numeric_limits<int>::max();
  int lastDigit = 0;
  bool scientific = false;
  bool thousandSeps = false;
  // Measures the section without writing. A second pass comes only when rounding turns the number
  // into zero and a zero section exists: 0.001 under "0.00;-0.00;none" prints "none". That pass
  // finds no digits, so it cannot repeat again.
  while (true) {
    digitCount = 0;
    decimalPos = -1;
    firstDigit = std::numeric_limits<int>::max();
    lastDigit = 0;
    scientific = false;
    thousandSeps = false;
    int thousandPos = -1;
    int thousandCount = 0;
    int scaleAdjust = 0;
    std::size_t src = section;
    while (src < format.size() && format[src] != ';') {
      const char ch = format[src++];
      switch (ch) {
        case '#':
          ++digitCount;
          break;
        case '0':
          // Both marks count placeholders: "#0.0#" gives firstDigit 1, lastDigit 3 and decimalPos
          // 2. After the scan they become distances from the point, 1 and -1: one forced integer
          // digit and one forced decimal.
          if (firstDigit == std::numeric_limits<int>::max()) firstDigit = digitCount;
          ++digitCount;
          lastDigit = digitCount;
          break;
        case '.':
          if (decimalPos < 0) decimalPos = digitCount;
          break;
        case ',':
          if (digitCount > 0 && decimalPos < 0) {
            if (thousandPos >= 0) {
              // Adjacent commas are counted together, as they may turn out to stand right before
              // the point. A comma at a later place shows that the earlier one meant grouping.
              if (thousandPos == digitCount) {
                ++thousandCount;
                break;
              }
              thousandSeps = true;
            }
            thousandPos = digitCount;
            thousandCount = 1;
          }
          break;
        case '%':
          scaleAdjust += 2;
          break;
        case '\'':
        case '"':
          while (src < format.size() && format[src++] != ch) {
          }
          break;
        case '\\':
          if (src < format.size()) ++src;
          break;
        case 'E':
        case 'e':
          // An 'E' opens an exponent only when a zero follows, directly or after a sign; otherwise
          // it is literal text.
          if ((src < format.size() && format[src] == '0') ||
              (src + 1 < format.size() && (format[src] == '+' || format[src] == '-') && format[src + 1] == '0')) {
            while (++src < format.size() && format[src] == '0') {
            }
            scientific = true;
          }
          break;
        default:
          if (format.compare(src - 1, kPerMilleSymbol.size(), kPerMilleSymbol) == 0) {
            scaleAdjust += 3;
            // The symbol takes three UTF-8 bytes and `ch` was the first, so the other two are
            // stepped over.
            src += kPerMilleSymbol.size() - 1;
          }
          break;
      }
    }
    if (decimalPos < 0) decimalPos = digitCount;
    if (thousandPos >= 0) {
      // Commas right before the point divide: under "0,.0", 1234 loses three from its scale and
      // prints "1.2". In "#,##0" the comma is at 1 and the implied point at 4, so it asks for
      // separators.
      if (thousandPos == decimalPos) {
        scaleAdjust -= thousandCount * 3;
      } else {
        thousandSeps = true;
      }
    }
    if (num.count != 0) {
      num.scale += scaleAdjust;
      // Keeps the integer digits plus one per decimal placeholder: 3.14159 under "0.00" keeps 1 +
      // 3 - 1 = 3 digits. With an exponent, the placeholder count alone decides.
      RoundNumber(num, scientific ? digitCount : num.scale + digitCount - decimalPos);
      if (num.count == 0) {
        const std::size_t zeroSection = FindSection(format, 2);
        if (zeroSection != section) {
          section = zeroSection;
          continue;
        }
      }
    } else {
      if (!num.isFloat) num.negative = false;
      num.scale = 0;
    }
    break;
  }

  firstDigit = firstDigit < decimalPos ? decimalPos - firstDigit : 0;
  lastDigit = lastDigit > decimalPos ? decimalPos - lastDigit : 0;
  // digPos is the current place relative to the point and falls by one per digit position. adjust
  // compares the number's integer digits with the pattern's: 1234 under "0.0" gives 3 digits too
  // many, 5 under "000" gives -2, two places to pad.
  int digPos = 0;
  int adjust = 0;
  if (scientific) {
    digPos = decimalPos;
  } else {
    digPos = std::max(num.scale, decimalPos);
    adjust = num.scale - decimalPos;
  }
  // Group separators follow the digits at these distances from the point: 3, 6, 9 ... below numDigits.
  const int totalDigits = digPos + std::min(adjust, 0);
  // Covers forced zeros as well as real digits, so 5 prints "0,005" under "0,000" but plain "5"
  // under "#,###".
  const int numDigits = std::max(firstDigit, totalDigits);
  auto separatorAfter = [&](int position) {
    return thousandSeps && position > 1 && (position - 1) % 3 == 0 && position - 1 < numDigits;
  };

  // Only the first section gets an automatic minus; a section for negatives supplies its own.
  // Scale 0 is left to the end, because the output may turn out empty.
  if (num.negative && section == 0 && num.scale != 0) out += '-';
  bool decimalWritten = false;
  const char* cur = num.digits;
  std::size_t src = section;
  while (src < format.size() && format[src] != ';') {
    char ch = format[src++];
    // Surplus integer digits go out before the first placeholder or point, so a short pattern does
    // not cut the number: 1234 under "0" prints in full.
    if (adjust > 0 && (ch == '#' || ch == '0' || ch == '.')) {
      while (adjust > 0) {
        out += *cur ? *cur++ : '0';
        if (separatorAfter(digPos)) out += ',';
        --digPos;
        --adjust;
      }
    }
    switch (ch) {
      case '#':
      case '0': {
        if (adjust < 0) {
          ++adjust;
          // The number has no digit this far left. Under "#00", 5 prints "05": nothing for the
          // '#', a zero for the first '0'.
          ch = digPos <= firstDigit ? '0' : '\0';
        } else {
          // Once the digits run out, zeros continue only as far as the last '0' placeholder: 1.5
          // under "0.00#" prints "1.50".
          ch = *cur ? *cur++ : digPos > lastDigit ? '0' : '\0';
        }
        if (ch != '\0') {
          out += ch;
          if (separatorAfter(digPos)) out += ',';
        }
        --digPos;
        break;
      }
      case '.':
        if (digPos != 0 || decimalWritten) break;
        // The point needs a forced decimal or a remaining digit behind it, so 3 under "0.##"
        // prints "3".
        if (lastDigit < 0 || (decimalPos < digitCount && *cur)) {
          out += '.';
          decimalWritten = true;
        }
        break;
      case '%':
        out += '%';
        break;
      case ',':
        break;
      case '\'':
      case '"':
        while (src < format.size() && format[src] != ch) out += format[src++];
        if (src < format.size()) ++src;
        break;
      case '\\':
        if (src < format.size()) out += format[src++];
        break;
      case 'E':
      case 'e': {
        bool positiveSign = false;
        int minDigits = 0;
        if (scientific) {
          // Both accepted forms leave src one step before the next zero to count, which is what
          // the pre-increment in the loop below needs.
          if (src < format.size() && format[src] == '0') {
            ++minDigits;
          } else if (src + 1 < format.size() && format[src] == '+' && format[src + 1] == '0') {
            positiveSign = true;
          } else if (!(src + 1 < format.size() && format[src] == '-' && format[src + 1] == '0')) {
            out += ch;
            break;
          }
          while (++src < format.size() && format[src] == '0') ++minDigits;
          // The placeholders before the point take up part of the scale: 1500 under "0.0E+0" has
          // scale 4 and decimalPos 1, which gives "1.5E+3".
          AppendExponent(out, num.count == 0 ? 0 : num.scale - decimalPos, ch, std::min(minDigits, 10), positiveSign);
          // One exponent per number: a later 'E' in the section is copied as text.
          scientific = false;
        } else {
          out += ch;
          if (src < format.size() && (format[src] == '+' || format[src] == '-')) out += format[src++];
          while (src < format.size() && format[src] == '0') out += format[src++];
        }
        break;
      }
      default:
        // The per-mille symbol arrives here too, one byte per turn.
        out += ch;
        break;
    }
  }
  // Adds the minus held back above, if anything was written: -0.5 under "0.0" prints "-0.5", while
  // -0.3 under "#" prints nothing instead of a lone minus.
  if (num.negative && section == 0 && num.scale == 0 && out.size() > start) out.insert(start, 1, '-');
}

void AppendDecimal(std::string& out, std::uint64_t magnitude, bool negative, int minDigits) {
  char text[24];
  auto result = std::to_chars(text, text + sizeof text, magnitude);
  const int length = static_cast<int>(result.ptr - text);
  if (negative) out += '-';
  // The sign is not counted in the width: -5 as D3 prints "-005".
  if (minDigits > length) out.append(static_cast<std::size_t>(minDigits - length), '0');
  out.append(text, result.ptr);
}

void AppendInteger(std::string& out, std::uint64_t magnitude, bool negative, int size, std::string_view format) {
  if (format.empty()) {
    AppendDecimal(out, magnitude, negative, 0);
    return;
  }
  const Specifier specifier = ParseSpecifier(format);
  Number num;
  switch (ToUpper(specifier.kind)) {
    case 'D':
      AppendDecimal(out, magnitude, negative, specifier.precision);
      return;
    case 'R':
      AppendDecimal(out, magnitude, negative, 0);
      return;
    case 'X': {
      // Hexadecimal shows the two's complement at the argument's own width, so -1 in four bytes
      // prints eight Fs. Eight bytes skip the mask, as shifting a 64-bit value by 64 is undefined.
      std::uint64_t bits = negative ? ~magnitude + 1 : magnitude;
      if (size < 8) bits &= (std::uint64_t{1} << (size * 8)) - 1;
      char text[16];
      int length = 0;
      const char* alphabet = specifier.kind == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
      // Digits come out lowest first and are reversed below; testing at the end lets zero print
      // one digit.
      do {
        text[length++] = alphabet[bits & 0xF];
        bits >>= 4;
      } while (bits != 0);
      if (specifier.precision > length) out.append(static_cast<std::size_t>(specifier.precision - length), '0');
      while (length > 0) out += text[--length];
      return;
    }
    case 'G':
      if (specifier.precision <= 0) {
        AppendDecimal(out, magnitude, negative, 0);
        return;
      }
      ReadInteger(magnitude, negative, num);
      RoundNumber(num, specifier.precision);
      if (num.negative) out += '-';
      AppendGeneral(out, num, specifier.precision, specifier.kind == 'g' ? 'e' : 'E');
      return;
    case 'E':
      ReadInteger(magnitude, negative, num);
      // The digit before the point comes on top of the decimals, hence the plus one.
      RoundNumber(num, (specifier.precision < 0 ? 6 : specifier.precision) + 1);
      AppendStandard(out, num, specifier.kind, specifier.precision);
      return;
    case 'P':
      ReadInteger(magnitude, negative, num);
      // Multiplies by a hundred by moving the point. Zero has to keep scale 0, or the fixed layout
      // would print two integer zeros.
      if (num.count != 0) num.scale += 2;
      AppendStandard(out, num, specifier.kind, specifier.precision);
      return;
    case '\0':
      ReadInteger(magnitude, negative, num);
      AppendCustom(out, num, format);
      return;
    default:
      ReadInteger(magnitude, negative, num);
      AppendStandard(out, num, specifier.kind, specifier.precision);
      return;
  }
}

template <class F>
void AppendFloat(std::string& out, F value, std::string_view format) {
  // Non-finite values ignore the format, even an invalid one, and have no digits to lay out.
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-Infinity" : "Infinity";
    return;
  }
  Number num;
  num.isFloat = true;
  const Specifier specifier = format.empty() ? Specifier{'G', -1} : ParseSpecifier(format);
  switch (ToUpper(specifier.kind)) {
    case 'R':
    case 'G':
      if (ToUpper(specifier.kind) == 'R' || specifier.precision <= 0) {
        // For double the exponent starts beyond 17 integer digits: 1e16 prints in full, 1e17 as
        // "1E+17".
        ReadShortest(value, num);
        // signbit also sees the sign of -0.0, which a comparison with zero would miss.
        num.negative = std::signbit(value);
        if (num.negative) out += '-';
        // Small whole numbers stay plain ("-60", not "-6E+01").
        AppendGeneral(out, num, std::max(num.count, kRoundTripDigits<F>), ToUpper(specifier.kind) == specifier.kind ? 'E' : 'e');
      } else {
        ReadSignificant(value, specifier.precision, num);
        num.negative = std::signbit(value);
        if (num.negative) out += '-';
        // The requested precision is also the limit for plain digits: 1234.5 as G3 prints
        // "1.23E+03".
        AppendGeneral(out, num, specifier.precision, specifier.kind == 'g' ? 'e' : 'E');
      }
      return;
    case 'E':
      ReadSignificant(value, (specifier.precision < 0 ? 6 : specifier.precision) + 1, num);
      break;
    case 'F':
    case 'N':
    case 'C':
      ReadFixed(value, specifier.precision < 0 ? 2 : specifier.precision, num);
      break;
    case 'P':
      // Two more decimals are read because the point then moves two places: 0.12345 as P1 is read
      // as 0.123 and prints "12.3 %".
      ReadFixed(value, (specifier.precision < 0 ? 2 : specifier.precision) + 2, num);
      if (num.count != 0) num.scale += 2;
      break;
    case '\0':
      ReadSignificant(value, kCustomFormatDigits<F>, num);
      num.negative = std::signbit(value);
      AppendCustom(out, num, format);
      return;
    default:
      ThrowBadSpecifier();
  }
  num.negative = std::signbit(value);
  AppendStandard(out, num, specifier.kind, specifier.precision);
}

void AppendArgument(std::string& out, const FormatArg& arg, std::string_view format) {
  const FormatArg::Value& value = arg.value();
  // The case numbers follow the order of the alternatives in FormatArg::Value; if that order
  // changes, std::get throws. Only the numeric cases use `format`.
  switch (value.index()) {
    case 0:
      break;
    case 1:
      out += std::get<bool>(value) ? "True" : "False";
      break;
    case 2:
      out += std::get<char>(value);
      break;
    case 3: {
      const std::int64_t v = std::get<std::int64_t>(value);
      // Negated as unsigned, because the lowest 64-bit value has no positive counterpart in the
      // signed type.
      const std::uint64_t magnitude = v < 0 ? ~static_cast<std::uint64_t>(v) + 1 : static_cast<std::uint64_t>(v);
      AppendInteger(out, magnitude, v < 0, arg.IntegerSize(), format);
      break;
    }
    case 4:
      AppendInteger(out, std::get<std::uint64_t>(value), false, arg.IntegerSize(), format);
      break;
    case 5:
      AppendFloat(out, std::get<float>(value), format);
      break;
    case 6:
      AppendFloat(out, std::get<double>(value), format);
      break;
    default:
      out += std::get<std::string>(value);
      break;
  }
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a three-byte symbol takes
// one column.
std::size_t CodePointCount(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

void AppendFormat(std::string& out, std::string_view format, std::span<const FormatArg> args) {
  const std::size_t len = format.size();
  std::size_t pos = 0;
  while (true) {
    // Literal text up to the next brace goes out in one piece.
    while (pos < len) {
      std::size_t next = pos;
      while (next < len && format[next] != '{' && format[next] != '}') ++next;
      out.append(format.data() + pos, next - pos);
      pos = next;
      if (pos == len) break;
      const char brace = format[pos];
      // A doubled brace stands for one literal brace. A single '{' ends the literal and opens a
      // placeholder, while a single '}' is malformed.
      if (pos + 1 < len && format[pos + 1] == brace) {
        out += brace;
        pos += 2;
        continue;
      }
      if (brace == '}') ThrowBadFormat();
      break;
    }
    if (pos == len) break;

    ++pos;
    if (pos == len || !IsDigit(format[pos])) ThrowBadFormat();
    int index = 0;
    char ch = format[pos];
    do {
      index = index * 10 + (ch - '0');
      if (++pos == len) ThrowBadFormat();
      ch = format[pos];
    } while (IsDigit(ch) && index < kPlaceholderNumberLimit);
    if (static_cast<std::size_t>(index) >= args.size()) throw FormatException(std::string(kBadIndex));

    while (pos < len && (ch = format[pos]) == ' ') ++pos;
    bool leftJustify = false;
    int width = 0;
    if (ch == ',') {
      ++pos;
      while (pos < len && format[pos] == ' ') ++pos;
      if (pos == len) ThrowBadFormat();
      ch = format[pos];
      if (ch == '-') {
        leftJustify = true;
        if (++pos == len) ThrowBadFormat();
        ch = format[pos];
      }
      if (!IsDigit(ch)) ThrowBadFormat();
      do {
        // At the limit the loop stops well short of int overflow, and the digit left over fails
        // the '}' test below.
        width = width * 10 + (ch - '0');
        if (++pos == len) ThrowBadFormat();
        ch = format[pos];
      } while (IsDigit(ch) && width < kPlaceholderNumberLimit);
    }
    while (pos < len && (ch = format[pos]) == ' ') ++pos;

    std::string_view itemFormat;
    if (ch == ':') {
      const std::size_t formatStart = ++pos;
      while (true) {
        if (pos == len) ThrowBadFormat();
        ch = format[pos];
        if (ch == '}') break;
        // Braces inside a format string would be ambiguous with the placeholder's own.
        if (ch == '{') ThrowBadFormat();
        ++pos;
      }
      itemFormat = format.substr(formatStart, pos - formatStart);
    }
    // Also catches text that ended among the spaces, since `ch` then still holds a space.
    if (ch != '}') ThrowBadFormat();
    ++pos;

    const std::size_t start = out.size();
    AppendArgument(out, args[static_cast<std::size_t>(index)], itemFormat);
    if (width > 0) {
      // Only this argument's text is measured. 42 under "{0,6}" gets four spaces in front, under
      // "{0,-6}" four behind; longer text is not cut.
      const std::size_t written = CodePointCount(std::string_view(out).substr(start));
      if (written < static_cast<std::size_t>(width)) {
        const std::size_t pad = static_cast<std::size_t>(width) - written;
        if (leftJustify) {
          out.append(pad, ' ');
        } else {
          out.insert(start, pad, ' ');
        }
      }
    }
  }
}

std::string Format(std::string_view format, std::span<const FormatArg> args) {
  std::string out;
  out.reserve(format.size() + 16 * args.size());
  AppendFormat(out, format, args);
  return out;
}

std::string ToText(const FormatArg& arg) {
  std::string out;
  // An empty format selects the default text of each kind of value.
  AppendArgument(out, arg, {});
  return out;
}

std::string ToText(const FormatArg& arg, std::string_view formatString) {
  std::string out;
  AppendArgument(out, arg, formatString);
  return out;
}

void AppendText(std::string& out, const FormatArg& arg, std::string_view formatString) {
  AppendArgument(out, arg, formatString);
}

}  // namespace DarozEzud
