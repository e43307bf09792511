// The soak's crashing-version case on its own: two starts of a version whose game module aborts as it
// starts, then the version before it runs again.
#include <gtest/gtest.h>

#include "CrashingVersion.h"
#include "TestSupport.h"

namespace DzTest {
namespace {

TEST(CrashingVersionTest, TwoStartsThatDieThenTheVersionThatRanStartsAgain) {
  TempDir work;
  const CrashingVersionReport report =
      RunCrashingVersion({work.path(), DZ_SOAK_UPDATER, DZ_SOAK_PATCH_TOOL, DZ_TEST_GAME_MODULE, DZ_TEST_CRASHING_MODULE});
  for (const auto& problem : report.problems) ADD_FAILURE() << problem;
  EXPECT_EQ(report.diedStarts, 2);
  EXPECT_EQ(report.versionAfter, "1.0.1");
}

}  // namespace
}  // namespace DzTest
