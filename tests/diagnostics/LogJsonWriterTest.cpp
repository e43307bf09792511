#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "diagnostics/LogJsonWriter.h"
#include "diagnostics/LogTimeText.h"

namespace {

using DarozEzud::LogJsonWriter;

std::string Escaped(std::string_view text) { return LogJsonWriter::Escape(text); }

TEST(LogJsonWriterTest, EscapesEveryCharacterOutsidePrintableAscii) {
  struct Case {
    std::string_view input;
    std::string_view expected;
  };
  const Case cases[] = {
      {"plain text / 123 ~", "plain text / 123 ~"},
      {"\"quoted\" back\\slash", "\\\"quoted\\\" back\\\\slash"},
      {"\n\r\t\f\b", "\\n\\r\\t\\f\\b"},
      {std::string_view("\0\x01\x1f\x7f", 4), "\\u0000\\u0001\\u001F\\u007F"},
      {"caf\xC3\xA9", "caf\\u00E9"},
      {"\xE4\xB8\xAD\xE6\x96\x87", "\\u4E2D\\u6587"},               // two CJK characters
      {"\xF0\x9F\x98\x80", "\\uD83D\\uDE00"},                        // beyond the basic plane
      {"\xEF\xBF\xBD", "\\uFFFD"},                                   // the replacement character itself
      {"a\xFF" "b", "a\\uFFFDb"},                                    // not UTF-8
      {"\xC0\xAF", "\\uFFFD\\uFFFD"},                                // overlong form
      {"\xED\xA0\x80", "\\uFFFD\\uFFFD\\uFFFD"},                     // encoded surrogate
      {"\xE4\xB8", "\\uFFFD\\uFFFD"},                                // cut short at the end
      // Long texts take the sixteen-byte path, with escapes before, inside and after its blocks.
      {"0123456789abcdef0123456789abcdef\"", "0123456789abcdef0123456789abcdef\\\""},
      {"\t0123456789abcdef0123456789abcdef", "\\t0123456789abcdef0123456789abcdef"},
      {"0123456789abcdef01234\n6789abcdef0", "0123456789abcdef01234\\n6789abcdef0"},
      {"0123456789abcdef0123456789\xE4\xB8\xAD", "0123456789abcdef0123456789\\u4E2D"},
  };
  for (const Case& c : cases) EXPECT_EQ(Escaped(c.input), c.expected) << c.expected;
}

TEST(LogJsonWriterTest, BuildsOneLineAndReusesItsBuffer) {
  LogJsonWriter writer;
  writer.Begin();
  writer.Member("a", "1");
  writer.NullMember("b");
  writer.EscapedMember("d\"", "\n");
  char* raw = writer.OpenRaw("c", 8);
  std::memcpy(raw, "raw", 3);
  writer.CloseRaw(raw + 3);
  EXPECT_EQ(writer.End(), "{\"a\":\"1\",\"b\":null,\"d\\\"\":\"\\n\",\"c\":\"raw\"}\n");
  writer.Begin();
  EXPECT_EQ(writer.End(), "{}\n");
}

// Sets the process's time zone for one test and puts the previous one back.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) _old = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TimeZone() {
    if (_old) {
      setenv("TZ", _old->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> _old;
};

TEST(LogTimeTextTest, DigitsAreUtcPlusEightAndTheSuffixIsTheDevicesOffset) {
  using namespace std::chrono;
  // 2023-12-31T20:59:59.007 UTC: the UTC+8 digits are already the next year.
  const auto instant = sys_days{year{2023} / 12 / 31} + hours{20} + minutes{59} + seconds{59} + milliseconds{7};
  struct Case {
    const char* zone;  // POSIX form: the sign is west of Greenwich
    const char* expected;
  };
  const Case cases[] = {
      {"UTC0", "2024-01-01T04:59:59.007+00:00"},
      {"IST-5:30", "2024-01-01T04:59:59.007+05:30"},
      {"XYZ+3:45", "2024-01-01T04:59:59.007-03:45"},
      {"CST-8", "2024-01-01T04:59:59.007+08:00"},
  };
  for (const Case& c : cases) {
    TimeZone zone(c.zone);
    DarozEzud::LogTimeText text;
    EXPECT_EQ(text.Text(instant), c.expected) << c.zone;
    // The next second rebuilds the cached part.
    EXPECT_EQ(text.Text(instant + milliseconds{993}).substr(0, 23), "2024-01-01T05:00:00.000");
  }
}

}  // namespace
