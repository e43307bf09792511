#include "diagnostics/LogTimeText.h"

#include <ctime>

namespace DarozEzud {

namespace {

constexpr std::int64_t kShift = 8 * 3600;  // the digits are written as UTC+8

void AppendDigits(std::string& out, std::int64_t value, int width) {
  char digits[20];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 && count < 20);
  for (int i = count; i < width; ++i) out.push_back('0');
  while (count > 0) out.push_back(digits[--count]);
}

std::int64_t FloorDiv(std::int64_t value, std::int64_t divisor) {
  const std::int64_t quotient = value / divisor;
  return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

}  // namespace

void LogTimeText::Append(std::string& out, std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  const std::int64_t millis = duration_cast<milliseconds>(now.time_since_epoch()).count();
  const std::int64_t second = FloorDiv(millis, 1000);
  if (second != _second) {
    _second = second;
    const std::int64_t shifted = second + kShift;
    const std::int64_t day = FloorDiv(shifted, 86400);
    const std::int64_t secondOfDay = shifted - day * 86400;
    const year_month_day date{sys_days{days{day}}};
    _prefix.clear();
    AppendDigits(_prefix, static_cast<int>(date.year()) < 0 ? 0 : static_cast<int>(date.year()), 4);
    _prefix.push_back('-');
    AppendDigits(_prefix, static_cast<unsigned>(date.month()), 2);
    _prefix.push_back('-');
    AppendDigits(_prefix, static_cast<unsigned>(date.day()), 2);
    _prefix.push_back('T');
    AppendDigits(_prefix, secondOfDay / 3600, 2);
    _prefix.push_back(':');
    AppendDigits(_prefix, secondOfDay / 60 % 60, 2);
    _prefix.push_back(':');
    AppendDigits(_prefix, secondOfDay % 60, 2);
    _prefix.push_back('.');

    const std::time_t seconds = static_cast<std::time_t>(second);
    std::tm local{};
    localtime_r(&seconds, &local);
    const long offset = local.tm_gmtoff;
    const long magnitude = (offset < 0 ? -offset : offset) / 60;
    _offset.assign(1, offset < 0 ? '-' : '+');
    AppendDigits(_offset, magnitude / 60, 2);
    _offset.push_back(':');
    AppendDigits(_offset, magnitude % 60, 2);
  }
  out.append(_prefix);
  AppendDigits(out, millis - second * 1000, 3);
  out.append(_offset);
}

}  // namespace DarozEzud
