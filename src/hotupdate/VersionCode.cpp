#include "hotupdate/VersionCode.h"

#include <limits>
#include <stdexcept>
#include <vector>

#include "diagnostics/Log.h"
#include "util/StringFormat.h"

namespace DarozEzud {

namespace {

// A version part that is not a decimal number.
class PartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

bool IsWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A decimal 32-bit integer with optional white space around it and an optional sign, as the platform's
// integer parsing reads one.
std::int32_t ParsePart(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsWhite(text[begin])) ++begin;
  while (end > begin && IsWhite(text[end - 1])) --end;
  bool negative = false;
  if (begin < end && (text[begin] == '+' || text[begin] == '-')) {
    negative = text[begin] == '-';
    ++begin;
  }
  if (begin == end) throw PartError("Input string was not in a correct format.");
  std::int64_t value = 0;
  const std::int64_t limit = negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
                                      : std::numeric_limits<std::int32_t>::max();
  bool overflow = false;
  for (std::size_t i = begin; i < end; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') throw PartError("Input string was not in a correct format.");
    if (!overflow) {
      value = value * 10 + (c - '0');
      overflow = value > limit;
    }
  }
  // A malformed character anywhere wins over an overflow, as in the platform's parser.
  if (overflow) throw PartError("Value was either too large or too small for an Int32.");
  return static_cast<std::int32_t>(negative ? -value : value);
}

// A number one step on, wrapping at the end of the 32-bit range as the stored integer does.
std::int32_t Step(std::int32_t value, std::int32_t by) {
  return static_cast<std::int32_t>(static_cast<std::int64_t>(value) + by);
}

std::vector<std::string_view> SplitOnDots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
}

}  // namespace

void VersionCode::Init(std::string_view text) {
  const std::vector<std::string_view> parts = SplitOnDots(text);
  std::int32_t* const targets[] = {&MaxVer, &MidVer, &MinVer};
  try {
    for (std::size_t i = 0; i < 3; ++i) {
      if (i >= parts.size()) throw PartError("Index was outside the bounds of the array.");
      *targets[i] = ParsePart(parts[i]);
    }
  } catch (const PartError& error) {
    DZ_LOG_FATAL("VersionCode Error str : " + std::string(text) + " : " + error.what());
  }
}

std::int32_t VersionCode::Code() const {
  const std::int64_t code = static_cast<std::int64_t>(MaxVer) * 1000000 + static_cast<std::int64_t>(MidVer) * 1000 + MinVer;
  return static_cast<std::int32_t>(code);
}

std::string VersionCode::ToString() const { return Format("{0}.{1}.{2}", MaxVer, MidVer, MinVer); }

VersionCode VersionCode::NextMinVersion() const { return VersionCode{MaxVer, MidVer, Step(MinVer, 1)}; }

VersionCode VersionCode::LastMinVersion() const { return VersionCode{MaxVer, MidVer, MinVer > 0 ? MinVer - 1 : 0}; }

VersionCode VersionCode::NextMidVersion() const { return VersionCode{MaxVer, Step(MidVer, 1), MinVer}; }

VersionCode VersionCode::GetCurBase() const { return VersionCode{MaxVer, MidVer, 1}; }

}  // namespace DarozEzud
