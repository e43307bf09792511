// Built once per flavour: checks exist only with M_ASSERT or in editor builds; elsewhere a check and
// the evaluation of its arguments are gone.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "TestSupport.h"
#include "diagnostics/Assert.h"
#include "diagnostics/AssertionException.h"
#include "diagnostics/ConsoleLog.h"
#include "diagnostics/Log.h"

namespace {

using DarozEzud::Log;

#if defined(M_ASSERT) || defined(DZ_EDITOR)
constexpr bool kChecks = true;
#else
constexpr bool kChecks = false;
#endif

class AssertFlavourTest : public ::testing::Test {
 protected:
  // Failed checks are reported through Log, so without this sink the console capture would stay
  // empty.
  void SetUp() override { Log::SetSink(std::make_shared<DarozEzud::ConsoleLog>()); }
  void TearDown() override { Log::SetSink(nullptr); }
  DzTest::ConsoleCapture console;
  int evaluated = 0;
  int Touch() { return ++evaluated; }
  int* Null() {
    ++evaluated;
    return nullptr;
  }
};

// The counter doubles as test data, so the order of the checks matters. Touch() returns 4 in the
// not-equal check against 4, and 6 in the one against 6.2 with tolerance 0.5, which makes both
// fail. Adding, removing or moving a check shifts these numbers and the texts expected below.
TEST_F(AssertFlavourTest, EveryFamilyIsCompiledInOnlyWithAssertions) {
  int value = 1;
  // Each check fails when it exists, and each evaluates one counted argument.
  DZ_ASSERT_IS_TRUE(false, "v{0}", Touch());
  DZ_ASSERT_IS_FALSE(Touch() > 0);
  DZ_ASSERT_ARE_EQUAL(Touch(), 100);
  DZ_ASSERT_ARE_NOT_EQUAL(Touch(), 4);
  DZ_ASSERT_ARE_APPROXIMATELY_EQUAL(static_cast<float>(Touch()), 100.0f);
  DZ_ASSERT_ARE_NOT_APPROXIMATELY_EQUAL(static_cast<float>(Touch()), 6.2f, 0.5f, "x");
  // `&value` is never null, so this check fails. It is the seventh count, and that number becomes
  // the exception's message and appears in lines[6].
  DZ_ASSERT_IS_NULL(&value, std::runtime_error(std::to_string(Touch())));
  DZ_ASSERT_IS_NOT_NULL(Null());
  EXPECT_EQ(evaluated, kChecks ? 8 : 0);
  const auto lines = console.Lines();
  ASSERT_EQ(lines.size(), kChecks ? 8u : 0u);
  if (kChecks) {
    EXPECT_EQ(lines[0].text, "[Error] 【M Assert】v1 Assertion failure. Value was False\nExpected: True");
    EXPECT_EQ(lines[6].text, "[Error] 【M Assert】7 Assertion failure. Value was not Null\nExpected: Value was Null");
  }
}

TEST_F(AssertFlavourTest, ThrowExceptionFollowsTheSameSwitch) {
  // A flag is used because not throwing is the correct result when checks are left out.
  bool thrown = false;
  try {
    DZ_ASSERT_THROW_EXCEPTION("failed", std::to_string(Touch()));
  } catch (const DarozEzud::AssertionException& e) {
    thrown = true;
    // The second macro argument comes first in the text, followed by the first argument on a new
    // line.
    EXPECT_STREQ(e.what(), "【M Assert】 1\nfailed");
  }
  EXPECT_EQ(thrown, kChecks);
  EXPECT_EQ(evaluated, kChecks ? 1 : 0);
}

}  // namespace
