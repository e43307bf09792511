/*
 * Fills the cached parts of a time text, the prefix down to the seconds and the offset suffix, for
 * Write to combine with the milliseconds. Write calls Rebuild when the second changes, so calls on
 * one object must not overlap.
 */
#include "diagnostics/LogTimeText.h"

#include <ctime>

namespace DarozEzud {

namespace {

constexpr std::int64_t kShift = 8 * 3600;  // the digits are written as UTC+8

// Writes `value` (0 <= value < 10^width) as exactly `width` digits.
char* PutDigits(char* out, std::int64_t value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out + width;
}

// Rounds down where plain division rounds towards zero. For second -28801 the shifted value is -1:
// the day becomes -1 and the second of the day 86399, giving 23:59:59.
std::int64_t FloorDiv(std::int64_t value, std::int64_t divisor) {
  const std::int64_t quotient = value / divisor;
  return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

}  // namespace

void LogTimeText::Rebuild(std::int64_t second) {
  using namespace std::chrono;
  _second = second;
  const std::int64_t shifted = second + kShift;
  const std::int64_t day = FloorDiv(shifted, 86400);
  const std::int64_t secondOfDay = shifted - day * 86400;
  const year_month_day date{sys_days{days{day}}};
  const int year = static_cast<int>(date.year());
  // Keeps the year at four digits: a negative one becomes 0000.
  char* p = PutDigits(_prefix, year < 0 ? 0 : year % 10000, 4);
  *p++ = '-';
  p = PutDigits(p, static_cast<unsigned>(date.month()), 2);
  *p++ = '-';
  p = PutDigits(p, static_cast<unsigned>(date.day()), 2);
  *p++ = 'T';
  p = PutDigits(p, secondOfDay / 3600, 2);
  *p++ = ':';
  p = PutDigits(p, secondOfDay / 60 % 60, 2);
  *p++ = ':';
  p = PutDigits(p, secondOfDay % 60, 2);
  *p = '.';

  const std::time_t seconds = static_cast<std::time_t>(second);
  std::tm local{};
  localtime_r(&seconds, &local);
  const long offset = local.tm_gmtoff;
  // The sign is split off first: -12600 gives 210 minutes, written "-03:30".
  const long minutes = (offset < 0 ? -offset : offset) / 60;
  _offset[0] = offset < 0 ? '-' : '+';
  PutDigits(_offset + 1, minutes / 60 % 100, 2);
  _offset[3] = ':';
  PutDigits(_offset + 4, minutes % 60, 2);
}

std::string LogTimeText::Text(std::chrono::system_clock::time_point now) {
  std::string text(kLength, '\0');
  Write(text.data(), now);
  return text;
}

}  // namespace DarozEzud
