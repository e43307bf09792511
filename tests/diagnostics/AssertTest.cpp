// The checks themselves, called directly: the DZ_ASSERT_* macros only decide whether a call exists
// (see flavour/AssertFlavourTest.cpp).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "diagnostics/Assert.h"
#include "diagnostics/AssertionException.h"
#include "diagnostics/AssertionMessageUtil.h"
#include "diagnostics/ConsoleLog.h"
#include "diagnostics/FloatComparer.h"
#include "diagnostics/Log.h"
#include "host/scene/GameObject.h"
#include "host/scene/Transform.h"
#include "util/Exceptions.h"

namespace {

using DarozEzud::Assert;
using DarozEzud::AssertionException;
using DarozEzud::AssertionMessageUtil;
using DarozEzud::FloatComparer;
using DarozEzud::IEqualityComparer;
using DarozEzud::Log;
using Host::LogSeverity;

// The checks are static and write through Log, so each test swaps in a plain console sink and
// reads the output back through the capture. Tests further down that need no log output use TEST
// instead of this fixture.
class AssertTest : public ::testing::Test {
 protected:
  // An explicit console sink keeps failed checks away from the file sink that Log makes for itself
  // when none is set.
  void SetUp() override { Log::SetSink(std::make_shared<DarozEzud::ConsoleLog>()); }
  // The sink is static state shared by the whole test program, so it is dropped here; otherwise
  // the next test would inherit it.
  void TearDown() override { Log::SetSink(nullptr); }

  // The one line a failed check wrote, or "" when it wrote nothing.
  std::string Line() {
    // The lines are copied before the capture is cleared, so each call reports just what was
    // written since the previous one. That lets a test alternate checks and Line() calls.
    const auto lines = console.Lines();
    console.Clear();
    // Silence returns before the size check and is no failure here; callers compare with "" to
    // prove that a check held. With two or more lines the size check fails the test, yet the first
    // line is still returned.
    if (lines.empty()) return "";
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].severity, LogSeverity::Error);
    return lines[0].text;
  }

  // As a fixture member, the capture exists before SetUp and is destroyed after TearDown, so it
  // covers the whole life of the sink.
  DzTest::ConsoleCapture console;
};

// An expected line is the severity, the tag, the user message, one space and the standard text.
// Without a user message the space stays, so the tag is followed directly by " Assertion
// failure.".
TEST_F(AssertTest, FailedChecksLogTheTagTheUserMessageAndTheStandardText) {
  const std::runtime_error cause("socket closed");
  // The pointer stands for the absent value and the address of the integer for the present one.
  // The lambdas capture these locals by reference, so they must outlive the table.
  int* none = nullptr;
  int value = 5;
  struct Case {
    const char* name;
    std::function<void()> check;
    std::string line;
  };
  // Equality texts name the actual value first although it is the second argument: AreEqual(1, 2)
  // reports "2 == 1". An exception passed in place of a message contributes its what() text, here
  // "socket closed".
  const std::vector<Case> cases = {
      {"IsTrue with a format", [] { Assert::IsTrue(false, "count {0}", 3); },
       "[Error] 【M Assert】count 3 Assertion failure. Value was False\nExpected: True"},
      {"IsTrue without a message", [] { Assert::IsTrue(false); },
       "[Error] 【M Assert】 Assertion failure. Value was False\nExpected: True"},
      {"IsFalse with an exception", [&] { Assert::IsFalse(true, cause); },
       "[Error] 【M Assert】socket closed Assertion failure. Value was True\nExpected: False"},
      {"IsNull on a present value", [&] { Assert::IsNull(&value, "ptr"); },
       "[Error] 【M Assert】ptr Assertion failure. Value was not Null\nExpected: Value was Null"},
      {"IsNotNull on an absent value", [&] { Assert::IsNotNull(none); },
       "[Error] 【M Assert】 Assertion failure. Value was Null\nExpected: Value was not Null"},
      {"AreEqual", [] { Assert::AreEqual(1, 2, "sizes"); },
       "[Error] 【M Assert】sizes Assertion failure. Values are not equal.\nExpected: 2 == 1"},
      {"AreNotEqual", [] { Assert::AreNotEqual(std::string("a"), std::string("a")); },
       "[Error] 【M Assert】 Assertion failure. Values are equal.\nExpected: a != a"},
      {"AreApproximatelyEqual", [] { Assert::AreApproximatelyEqual(1.0f, 1.5f); },
       "[Error] 【M Assert】 Assertion failure. Values are not equal.\nExpected: 1.5 == 1"},
      {"AreNotApproximatelyEqual with a tolerance", [] { Assert::AreNotApproximatelyEqual(1.0f, 1.05f, 0.1f, "t"); },
       "[Error] 【M Assert】t Assertion failure. Values are equal.\nExpected: 1.05 != 1"},
      // Texts placed into the line are not read as formats again.
      {"braces in the arguments", [] { Assert::IsTrue(false, "{0}", "{1}"); },
       "[Error] 【M Assert】{1} Assertion failure. Value was False\nExpected: True"},
      // A user message that does not fit its arguments is shown as written instead of failing the report.
      {"a format without its argument", [] { Assert::IsTrue(false, "missing {0}"); },
       "[Error] 【M Assert】missing {0} Assertion failure. Value was False\nExpected: True"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Line() empties the capture after every check, so a case cannot see the output of the one
    // before it.
    c.check();
    EXPECT_EQ(Line(), c.line);
  }
}

// The null checks cover raw pointers, shared_ptr, optional and std::function. In the float checks,
// 1 and 1.000001 differ by about 1e-6, inside the default tolerance of 1e-5, while 1 and 1.1 lie
// far outside it; 1.05 passes just because 0.1 is given.
TEST_F(AssertTest, ChecksThatHoldWriteNothing) {
  int value = 5;
  const std::vector<std::function<void()>> checks = {
      [] { Assert::IsTrue(true, "x"); },
      [] { Assert::IsFalse(false); },
      [&] { Assert::IsNotNull(&value, "x"); },
      [] { Assert::IsNull(std::shared_ptr<int>(), "x"); },
      [] { Assert::IsNull(std::optional<int>(), "x"); },
      [] { Assert::IsNotNull(std::function<void()>([] {})); },
      [] { Assert::AreEqual(std::uint8_t{7}, 7); },
      [] { Assert::AreEqual('a', 'a', "x"); },
      [] { Assert::AreNotEqual(std::int64_t{1}, std::uint64_t{2}); },
      [] { Assert::AreApproximatelyEqual(1.0f, 1.000001f); },
      [] { Assert::AreApproximatelyEqual(1.0f, 1.05f, 0.1f); },
      [] { Assert::AreNotApproximatelyEqual(1.0f, 1.1f); },
  };
  for (size_t i = 0; i < checks.size(); ++i) {
    SCOPED_TRACE(i);
    checks[i]();
    EXPECT_EQ(Line(), "");
  }
}

TEST_F(AssertTest, IntegersOfDifferentSignednessCompareByValue) {
  // -1 and the largest unsigned 32-bit value share their bits; they are still different numbers.
  Assert::AreEqual(-1, std::numeric_limits<std::uint32_t>::max());
  // The built-in == would first convert -1 to 4294967295 and find the two equal. The expected
  // failure line proves that the values are compared as numbers, and it prints both unconverted.
  EXPECT_EQ(Line(), "[Error] 【M Assert】 Assertion failure. Values are not equal.\nExpected: 4294967295 == -1");
  Assert::AreNotEqual(std::int8_t{-1}, std::uint64_t{18446744073709551615u});
  // The same holds with mixed widths: -1 converted to 64 unsigned bits would be
  // 18446744073709551615, and this check would then have logged a failure.
  EXPECT_EQ(Line(), "");
}

// Says every pair is equal: a scene-object check must not rely on it.
class AlwaysEqual final : public IEqualityComparer<Host::Ref<Host::GameObject>> {
 public:
  // If AreEqual consulted this comparer for scene objects, two different objects would pass
  // without a line. The constant hash fits, as values that compare equal must hash alike.
  bool Equals(const Host::Ref<Host::GameObject>&, const Host::Ref<Host::GameObject>&) const override { return true; }
  int GetHashCode(const Host::Ref<Host::GameObject>&) const override { return 0; }
};

TEST_F(AssertTest, SceneObjectsCompareByIdentityAndADestroyedObjectCountsAsNull) {
  auto a = Host::GameObject::Create("A");
  auto b = Host::GameObject::Create("B");
  auto gone = Host::GameObject::Create("Gone");
  // The reference is still held after the object is destroyed, so it is not empty itself; the
  // checks must look at the state of the object behind it.
  Host::DestroyImmediate(gone);

  Assert::AreEqual(a, b, "objects");
  EXPECT_EQ(Line(),
            "[Error] 【M Assert】objects Assertion failure. Values are not equal.\n"
            "Expected: B (Host::GameObject) == A (Host::GameObject)");
  Assert::AreEqual(gone, Host::Ref<Host::GameObject>(), "destroyed equals null");
  EXPECT_EQ(Line(), "");
  Assert::IsNull(gone, "destroyed is null");
  EXPECT_EQ(Line(), "");
  // The transform belongs to this very game object, yet the two are different objects. The
  // references also have different static types, which the check has to accept.
  Assert::AreNotEqual(Host::Ref<Host::Component>(a->transform()), Host::Ref<Host::GameObject>(a), "x");
  EXPECT_EQ(Line(), "");

  const AlwaysEqual sayEqual;
  Assert::AreEqual(a, b, sayEqual, "comparer");
  // The comparer says equal, so a logged line can only come from the identity comparison.
  EXPECT_NE(Line(), "");
  // Here identity and comparer agree that the values are equal, so the negative check fails either
  // way and shows the message taken from the exception.
  Assert::AreNotEqual(a, a, sayEqual, std::runtime_error("same"));
  EXPECT_EQ(Line(), "[Error] 【M Assert】same Assertion failure. Values are equal.\n"
                    "Expected: A (Host::GameObject) != A (Host::GameObject)");
  Host::DestroyImmediate(a);
  Host::DestroyImmediate(b);
}

TEST_F(AssertTest, ComparerFormsDecideWithTheComparer) {
  // With 0.01 as a relative tolerance, 100 and 101 pass, being about 1% apart. 1 and 1.1 differ by
  // roughly 9% and fail, although their absolute difference is the smaller one.
  const FloatComparer relative(0.01f, true);
  Assert::AreEqual(100.0f, 101.0f, relative, "r");
  EXPECT_EQ(Line(), "");
  Assert::AreEqual(1.0f, 1.1f, relative, "r");
  EXPECT_EQ(Line(), "[Error] 【M Assert】r Assertion failure. Values are not equal.\nExpected: 1.1 == 1");
  Assert::AreNotEqual(1.0f, 1.000001f, FloatComparer::s_ComparerWithDefaultTolerance, std::runtime_error("n"));
  EXPECT_EQ(Line(), "[Error] 【M Assert】n Assertion failure. Values are equal.\nExpected: 1.000001 != 1");
}

// Each row holds two values, a tolerance and the expected answers of the absolute and the relative
// comparison, which often differ for the same pair.
TEST(FloatComparerTest, ToleranceChecks) {
  struct Case {
    float expected, actual, error;
    bool absolute, relative;
  };
  // 100 and 101 differ by 1, too much for an absolute 0.01 but about 1% relatively. Between 0 and
  // 1e-6 the absolute difference is tiny, while relative to the larger value it is 100%. At 1e6 a
  // difference of 64 is only 6.4e-5 of the value, inside 1e-4. Two zeros must count as equal
  // although there is no magnitude to divide by.
  const Case cases[] = {
      {0, 0, 0, true, true},          {100, 101, 0.01f, false, true}, {1, 1.1f, 0.01f, false, false},
      {1, 1.05f, 0.1f, true, true},   {-2, 2, 0.5f, false, false},    {0, 1e-6f, 1e-5f, true, false},
      {1e6f, 1e6f + 64, 1e-4f, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.expected << " vs " << c.actual << " within " << c.error);
    EXPECT_EQ(FloatComparer::AreEqual(c.expected, c.actual, c.error), c.absolute);
    EXPECT_EQ(FloatComparer::AreEqualRelative(c.expected, c.actual, c.error), c.relative);
    // The instances must agree with the static functions; the second constructor argument selects
    // the relative one.
    EXPECT_EQ(FloatComparer(c.error).Equals(c.expected, c.actual), c.absolute);
    EXPECT_EQ(FloatComparer(c.error, true).Equals(c.expected, c.actual), c.relative);
  }
}

TEST(FloatComparerTest, ConstructorsAndHash) {
  EXPECT_EQ(FloatComparer::kEpsilon, 0.00001f);
  const FloatComparer byDefault;
  // A bool must choose the mode and keep the default tolerance, not turn into a tolerance of 1.
  // The double below must become a tolerance, not a true flag.
  const FloatComparer relative(true);
  const FloatComparer tolerance(0.5);
  EXPECT_EQ(byDefault.Error(), FloatComparer::kEpsilon);
  EXPECT_FALSE(byDefault.Relative());
  EXPECT_EQ(relative.Error(), FloatComparer::kEpsilon);
  EXPECT_TRUE(relative.Relative());
  EXPECT_EQ(tolerance.Error(), 0.5f);
  EXPECT_FALSE(tolerance.Relative());
  EXPECT_EQ(FloatComparer::s_ComparerWithDefaultTolerance.Error(), FloatComparer::kEpsilon);
  EXPECT_FALSE(FloatComparer::s_ComparerWithDefaultTolerance.Relative());
  // Values that compare equal must hash alike, so the hash cannot depend on the value.
  EXPECT_EQ(byDefault.GetHashCode(1.0f), byDefault.GetHashCode(1.000001f));
  // Unequal values may share a hash; the rule binds only equal ones.
  EXPECT_EQ(byDefault.GetHashCode(1.0f), byDefault.GetHashCode(-300.0f));
}

TEST(AssertionMessageUtilTest, Texts) {
  EXPECT_EQ(AssertionMessageUtil::GetMessage("boom"), "Assertion failure. boom");
  EXPECT_EQ(AssertionMessageUtil::GetMessage("boom", "calm"), "Assertion failure. boom\nExpected: calm");
  // The argument is the expected value, so the text reports its opposite as the actual one.
  EXPECT_EQ(AssertionMessageUtil::BooleanFailureMessage(false), "Assertion failure. Value was True\nExpected: False");
  // The last argument tells whether equality was expected; false selects the "!=" wording. The two
  // values may have different types.
  EXPECT_EQ(AssertionMessageUtil::GetEqualityMessage(3, "x", false), "Assertion failure. Values are equal.\nExpected: 3 != x");
  EXPECT_EQ(AssertionMessageUtil::NullFailureMessage(false), "Assertion failure. Value was Null\nExpected: Value was not Null");
  struct Opaque {};
  // A type with no text form of its own is shown by its demangled type name.
  EXPECT_EQ(DarozEzud::ToText(AssertionMessageUtil::ValueText(Opaque{})), Host::Demangle(typeid(Opaque).name()));
  EXPECT_EQ(DarozEzud::ToText(AssertionMessageUtil::ValueText(static_cast<int*>(nullptr))), "null");
  EXPECT_EQ(DarozEzud::ToText(AssertionMessageUtil::ValueText(Host::Ref<Host::GameObject>())), "null");
}

TEST(AssertionExceptionTest, MessageCarriesTheTagTheUserMessageAndTheFailure) {
  EXPECT_STREQ(AssertionException("Assertion failure. x", "why").what(), "【M Assert】 why\nAssertion failure. x");
  // An absent user message leaves the space after the tag in what(), but UserMessage() stays
  // empty, so callers can tell that none was given.
  const AssertionException bare("Assertion failure. x", std::nullopt);
  EXPECT_STREQ(bare.what(), "【M Assert】 \nAssertion failure. x");
  EXPECT_FALSE(bare.UserMessage().has_value());

  try {
    Assert::ThrowException("failed", std::runtime_error("inner"));
    // Reached only if ThrowException returns, which would otherwise let the test pass without
    // checking anything.
    FAIL() << "ThrowException returned";
  } catch (const AssertionException& e) {
    EXPECT_STREQ(e.what(), "【M Assert】 inner\nfailed");
    EXPECT_EQ(e.UserMessage(), "inner");
    EXPECT_FALSE(e.Trace().Empty());
  }
}

TEST(AssertEqualsTest, ComparingTheAssertionSetIsRefused) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  // The warning is silenced for this block because the test must call functions marked deprecated.
  // The exception is caught by hand so that its text can be compared.
  try {
    Assert::Equals(1, 1);
    FAIL() << "Equals returned";
  } catch (const DarozEzud::InvalidOperationException& e) {
    EXPECT_STREQ(e.what(), "Assert.Equals should not be used for Assertions");
  }
  EXPECT_THROW(Assert::ReferenceEquals(std::string("a"), nullptr), DarozEzud::InvalidOperationException);
#pragma GCC diagnostic pop
}

}  // namespace
