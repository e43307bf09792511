/*
 * Runs text formatting against tables of inputs and expected texts, then checks that it can work
 * without touching the heap. Each table feeds one parameterized body: single values go through
 * ToText, composite strings through Format, and malformed strings through Format with a
 * FormatException expected. The last test relies on the replaced global operators new and delete,
 * which serve the whole test program but count only while a flag is set on the calling thread.
 * That test therefore switches the flag on just around the calls it measures.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "util/Exceptions.h"
#include "util/StringFormat.h"

// Counts heap allocations made on the thread that enables counting, so that a test can show that
// formatting into a reserved buffer allocates nothing per placeholder.
namespace {
// Both are per thread, so allocations made by another thread during a measurement cannot disturb
// the count.
thread_local bool tCounting = false;
thread_local int tAllocations = 0;
}  // namespace

// Out of line, so that the compiler does not pair an inlined malloc with the free below.
__attribute__((noinline)) void* operator new(std::size_t size) {
  // The standard array form of new forwards here by default, so allocations by strings and vectors
  // are counted as well.
  if (tCounting) ++tAllocations;
  // malloc(0) may return null, but operator new has to return a usable pointer or throw, hence one
  // byte for an empty request.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Memory from the operator above comes from malloc, so it has to go back through free. Replacing
// new without this would mix two allocators.
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace DarozEzud {
namespace {

// One value, the format applied to it and the exact text wanted. The strings are literals, so the
// plain pointers stay valid for the whole run.
struct ValueCase {
  FormatArg arg;
  const char* format;
  const char* expected;
};

class FormatValueTest : public ::testing::TestWithParam<ValueCase> {};

// The tables pin down where rounding differs. The double 0.125 with "F2" is an exact tie and goes
// to the even digit, 0.12, while the integer 125 with "E1" goes away from zero, 1.3E+002. 1.005 is
// stored slightly below its decimal text, so "F2" gives 1.00; the custom "0.##" first takes 15
// significant digits, sees a tie and gives 1.01. A section is chosen after rounding: 0.01 under
// "0.0;(0.0);zero" rounds to nothing and prints "zero".
TEST_P(FormatValueTest, GivesThePlatformText) {
  const ValueCase& c = GetParam();
  EXPECT_EQ(ToText(c.arg, c.format), c.expected) << "format \"" << c.format << "\"";
}

// Integers: default, decimal, hexadecimal at the width of the source type, grouping and scaling.
INSTANTIATE_TEST_SUITE_P(Integers, FormatValueTest, ::testing::Values(
    ValueCase{42, "", "42"},
    ValueCase{-42, "", "-42"},
    ValueCase{std::numeric_limits<std::int64_t>::min(), "", "-9223372036854775808"},
    ValueCase{std::numeric_limits<std::uint64_t>::max(), "", "18446744073709551615"},
    ValueCase{42, "D5", "00042"},
    ValueCase{-7, "D3", "-007"},
    ValueCase{0, "D", "0"},
    ValueCase{255, "X", "FF"},
    ValueCase{255, "x4", "00ff"},
    ValueCase{-1, "X", "FFFFFFFF"},
    ValueCase{std::int64_t{-1}, "X", "FFFFFFFFFFFFFFFF"},
    ValueCase{std::int16_t{-1}, "X", "FFFF"},
    ValueCase{std::int8_t{-2}, "X2", "FE"},
    ValueCase{std::numeric_limits<std::int64_t>::min(), "X", "8000000000000000"},
    ValueCase{1234, "N0", "1,234"},
    ValueCase{-1234567, "N", "-1,234,567.00"},
    ValueCase{1234, "F1", "1234.0"},
    ValueCase{125, "E1", "1.3E+002"},
    ValueCase{12345, "e", "1.234500e+004"},
    ValueCase{12345, "G3", "1.23E+04"},
    ValueCase{12345, "G", "12345"},
    ValueCase{1, "P0", "100 %"},
    ValueCase{-3, "C", "(\xC2\xA4" "3.00)"},
    ValueCase{5, "00", "05"},
    ValueCase{1234567, "#,##0", "1,234,567"},
    ValueCase{0, "#,##0", "0"},
    ValueCase{1234567, "#,##0,", "1,235"},
    ValueCase{-5, "0", "-5"},
    ValueCase{5, "'#'0", "#5"},
    ValueCase{5, "\\#0", "#5"},
    ValueCase{-5, "0;(0)", "(5)"},
    ValueCase{0, "0;(0);zero", "zero"},
    ValueCase{12345, "0.00E+00", "1.23E+04"},
    ValueCase{7, "abc", "abc"}));

// Floating-point values: shortest round-trip text by default, correctly rounded standard formats,
// custom patterns on 15 (double) or 7 (float) significant digits rounded half away from zero.
INSTANTIATE_TEST_SUITE_P(Floats, FormatValueTest, ::testing::Values(
    ValueCase{0.1f, "", "0.1"},
    ValueCase{1e10f, "", "1E+10"},
    ValueCase{1e9f, "", "1E+09"},
    ValueCase{123456789.0f, "", "123456790"},
    ValueCase{16777216.0f, "", "16777216"},
    ValueCase{1e-5f, "", "1E-05"},
    ValueCase{0.0001f, "", "0.0001"},
    ValueCase{std::numeric_limits<float>::max(), "", "3.4028235E+38"},
    ValueCase{-60.0f, "", "-60"},
    ValueCase{0.1, "", "0.1"},
    ValueCase{0.1 + 0.2, "", "0.30000000000000004"},
    ValueCase{1e16, "", "10000000000000000"},
    ValueCase{1e17, "", "1E+17"},
    ValueCase{std::numeric_limits<double>::max(), "", "1.7976931348623157E+308"},
    ValueCase{std::numeric_limits<double>::denorm_min(), "", "5E-324"},
    ValueCase{-0.0, "", "-0"},
    ValueCase{std::numeric_limits<double>::quiet_NaN(), "F2", "NaN"},
    ValueCase{-std::numeric_limits<double>::infinity(), "", "-Infinity"},
    ValueCase{0.1f, "R", "0.1"},
    ValueCase{3.14159, "F2", "3.14"},
    ValueCase{0.125, "F2", "0.12"},
    ValueCase{0.375, "F2", "0.38"},
    ValueCase{2.5, "F0", "2"},
    ValueCase{1.005, "F2", "1.00"},
    ValueCase{-0.001, "F2", "-0.00"},
    ValueCase{1e20, "F1", "100000000000000000000.0"},
    ValueCase{1.5f, "F3", "1.500"},
    ValueCase{1234567.891, "N2", "1,234,567.89"},
    ValueCase{-1234.5, "N1", "-1,234.5"},
    ValueCase{0.1234, "P", "12.34 %"},
    ValueCase{0.5, "P1", "50.0 %"},
    ValueCase{12345.6789, "E2", "1.23E+004"},
    ValueCase{12345.6789, "e", "1.234568e+004"},
    ValueCase{0.0, "E", "0.000000E+000"},
    ValueCase{0.000012345, "G3", "1.23E-05"},
    ValueCase{123.456, "G4", "123.5"},
    ValueCase{3.14159, "0.00", "3.14"},
    ValueCase{2.5f, "0.00", "2.50"},
    ValueCase{1.005, "0.##", "1.01"},
    ValueCase{0.5, "#.##", ".5"},
    ValueCase{2.0, "0.#", "2"},
    ValueCase{0.25, "0%", "25%"},
    ValueCase{-1.25, "0.0;(0.0);zero", "(1.3)"},
    ValueCase{0.01, "0.0;(0.0);zero", "zero"},
    ValueCase{-0.4, "0", "-0"},
    ValueCase{1234.5, "#,##0.00", "1,234.50"}));

// Values without numeric formats ignore the format string.
INSTANTIATE_TEST_SUITE_P(Others, FormatValueTest, ::testing::Values(
    ValueCase{true, "", "True"},
    ValueCase{false, "D2", "False"},
    ValueCase{'x', "", "x"},
    ValueCase{"abc", "F2", "abc"},
    ValueCase{nullptr, "", ""},
    ValueCase{static_cast<const char*>(nullptr), "X", ""}));

// The case owns its arguments in a vector because the test body passes a span, which only views
// them.
struct CompositeCase {
  const char* format;
  std::vector<FormatArg> args;
  const char* expected;
};

class CompositeFormatTest : public ::testing::TestWithParam<CompositeCase> {};

// Doubled braces stand for one literal brace: "{{{0}}}" reads as "{{", "{0}", "}}" and gives "{1}"
// for 1. A width is a minimum, with blanks on the left when positive and on the right when
// negative, so 12345 in width 2 stays whole. It counts characters: the two-byte "\xC3\xA9" in
// width 4 gets three blanks. A percent sign outside the braces is plain text and does not scale
// the value, so 99.5 prints as 99.50%.
TEST_P(CompositeFormatTest, ReplacesEveryPlaceholder) {
  const CompositeCase& c = GetParam();
  EXPECT_EQ(Format(c.format, std::span<const FormatArg>(c.args)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Placeholders, CompositeFormatTest, ::testing::Values(
    CompositeCase{"plain text", {}, "plain text"},
    CompositeCase{"{0} {1} {0}", {1, "a"}, "1 a 1"},
    CompositeCase{"{{{0}}}", {1}, "{1}"},
    CompositeCase{"{{0}}", {}, "{0}"},
    CompositeCase{"[{0,5}|{1,-5}]", {42, "ab"}, "[   42|ab   ]"},
    CompositeCase{"[{0,2}]", {12345}, "[12345]"},
    CompositeCase{"[{0 , -4 :F1}]", {1.25}, "[1.2 ]"},
    CompositeCase{"[{0,3}]", {nullptr}, "[   ]"},
    CompositeCase{"[{0,4}]", {"\xC3\xA9"}, "[   \xC3\xA9]"},
    CompositeCase{"{0}.{1}.{2}", {1, 2, 3}, "1.2.3"},
    CompositeCase{"{0:X2}{1:X2}", {171, 205}, "ABCD"},
    CompositeCase{"{0:0.00}%", {99.5f}, "99.50%"}));

TEST(FormatTest, VariadicFormMatchesTheSpanForm) {
  EXPECT_EQ(Format("{0}-{1:D2}-{2}", "a", 7, true), "a-07-True");
  // An empty argument list has to compile and work too.
  EXPECT_EQ(Format("no args"), "no args");
}

// The argument count is part of the case because the same string can be good or bad depending on
// it: "{0}" is refused here only because no argument is given.
struct BadCase {
  const char* format;
  int argCount;
  const char* message;
};

class BadFormatTest : public ::testing::TestWithParam<BadCase> {};

constexpr const char* kBadFormat = "Input string was not in a correct format.";
constexpr const char* kBadIndex =
    "Index (zero based) must be greater than or equal to zero and less than the size of the argument list.";

// The message is compared whole, which keeps the three kinds of failure apart: an index past the
// arguments, broken syntax and an unknown specifier. "{-1}" counts as broken syntax and not as a
// bad index.
TEST_P(BadFormatTest, ThrowsFormatException) {
  const BadCase& c = GetParam();
  // The arguments are doubles on purpose: "D" is accepted for integers, as in "{1:D2}" above, but
  // must be refused for 1.5.
  std::vector<FormatArg> args(static_cast<std::size_t>(c.argCount), FormatArg(1.5));
  try {
    Format(c.format, std::span<const FormatArg>(args));
    // Reached only when Format returns normally. An exception of another type passes the handler
    // below and is reported by the test framework as a failure.
    FAIL() << "no exception for \"" << c.format << "\"";
  } catch (const FormatException& e) {
    EXPECT_STREQ(e.what(), c.message) << "format \"" << c.format << "\"";
  }
}

INSTANTIATE_TEST_SUITE_P(Malformed, BadFormatTest, ::testing::Values(
    BadCase{"{1}", 1, kBadIndex},
    BadCase{"{0}", 0, kBadIndex},
    BadCase{"{0", 1, kBadFormat},
    BadCase{"{", 1, kBadFormat},
    BadCase{"a}b", 1, kBadFormat},
    BadCase{"{a}", 1, kBadFormat},
    BadCase{"{-1}", 1, kBadFormat},
    BadCase{"{ 0}", 1, kBadFormat},
    BadCase{"{0,}", 1, kBadFormat},
    BadCase{"{0,-}", 1, kBadFormat},
    BadCase{"{0,x}", 1, kBadFormat},
    BadCase{"{0:F2", 1, kBadFormat},
    BadCase{"{0:{}", 1, kBadFormat},
    BadCase{"{0;}", 1, kBadFormat},
    BadCase{"{0:D}", 1, "Format specifier was invalid."},
    BadCase{"{0:Z2}", 1, "Format specifier was invalid."},
    BadCase{"{0:F1234567890}", 1, "Format specifier was invalid."}));

// The arguments mix integers, floating-point values, text and a boolean, and the format uses
// standard, custom and padded placeholders, so the count covers many formatting paths at once.
TEST(FormatTest, ReservedBufferTakesNoAllocationPerPlaceholder) {
  const FormatArg args[] = {123456789, -3.25, 0.1f, "some text", true, 1e300, 42, 1234567.891};
  const std::string_view format = "{0} {1:F2} {2} {3,12} {4} {5} {6:X8} {7:#,##0.00} {1:E3} {7:N1} {2:P}";
  std::string out;
  // One pass writes 98 bytes, so ten passes need 980 and the string does not have to grow. Growth
  // would be counted as an allocation and hide what is being tested.
  out.reserve(4096);
  tAllocations = 0;
  tCounting = true;
  for (int i = 0; i < 10; ++i) AppendFormat(out, format, args);
  // Counting stops before the expectation, since the test framework may allocate for its own
  // purposes.
  tCounting = false;
  EXPECT_EQ(tAllocations, 0);
  tCounting = true;
  // Guards against a counter that sees nothing, which would let the zero above pass for the wrong
  // reason. 64 characters are too long for the small-string buffer of the common standard
  // libraries, so this must reach the heap.
  const std::string probe = Format("{0}", std::string(64, 'x'));
  tCounting = false;
  EXPECT_GT(tAllocations, 0) << "the allocation counter must see ordinary allocations";
  // The ten passes append the same text, so the first tenth of the buffer is exactly one pass.
  EXPECT_EQ(out.substr(0, out.size() / 10),
            "123456789 -3.25 0.1    some text True 1E+300 0000002A 1,234,567.89 -3.250E+000 1,234,567.9 10.00 %");
}

}  // namespace
}  // namespace DarozEzud
