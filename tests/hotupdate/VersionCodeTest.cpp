#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

#include "TestSupport.h"
#include "diagnostics/ConsoleLog.h"
#include "diagnostics/Log.h"
#include "hotupdate/FileVersionData.h"
#include "hotupdate/VersionCode.h"
#include "hotupdate/VersionCodeOps.h"

namespace DarozEzud {
namespace {

class VersionCodeTest : public ::testing::Test {
 protected:
  void SetUp() override { Log::SetSink(std::make_shared<ConsoleLog>()); }
  void TearDown() override { Log::SetSink(nullptr); }

  DzTest::ConsoleCapture console;
};

struct ParseCase {
  std::string text;
  VersionCode expected;
  std::string error;  // the fault named in the fatal line; empty when the text parses
};

TEST_F(VersionCodeTest, ParsesVersionTextsAndReportsTheFaultOfBadOnes) {
  const ParseCase cases[] = {
      {"1.2.3", {1, 2, 3}, ""},
      {"1.0.3\n", {1, 0, 3}, ""},
      {" 1 . 0 . 3\r\n", {1, 0, 3}, ""},
      {"1.2.3.4", {1, 2, 3}, ""},
      {"+1.-2.3", {1, -2, 3}, ""},
      {"2147483647.0.0", {INT_MAX, 0, 0}, ""},
      {"1.2", {1, 2, 0}, "Index was outside the bounds of the array."},
      {"", {0, 0, 0}, "Input string was not in a correct format."},
      {"1.x.3", {1, 0, 0}, "Input string was not in a correct format."},
      {"1..3", {1, 0, 0}, "Input string was not in a correct format."},
      {"1.2.3a", {1, 2, 0}, "Input string was not in a correct format."},
      {"2147483648.1.1", {0, 0, 0}, "Value was either too large or too small for an Int32."},
  };
  for (const auto& c : cases) {
    console.Clear();
    const VersionCode parsed(c.text);
    EXPECT_EQ(parsed.MaxVer, c.expected.MaxVer) << c.text;
    EXPECT_EQ(parsed.MidVer, c.expected.MidVer) << c.text;
    EXPECT_EQ(parsed.MinVer, c.expected.MinVer) << c.text;
    if (c.error.empty()) {
      EXPECT_TRUE(console.Texts().empty()) << c.text;
    } else {
      ASSERT_EQ(console.Texts().size(), 1u) << c.text;
      EXPECT_EQ(console.Texts()[0], "[Fatal] VersionCode Error str : " + c.text + " : " + c.error);
    }
  }
}

TEST_F(VersionCodeTest, AFailedParseKeepsThePreviousValuesOfTheNumbersNotYetRead) {
  VersionCode version{7, 8, 9};
  version.Init("1.oops.3");
  EXPECT_EQ(version.MaxVer, 1);
  EXPECT_EQ(version.MidVer, 8);
  EXPECT_EQ(version.MinVer, 9);
}

TEST_F(VersionCodeTest, CodeAndTextForm) {
  EXPECT_EQ(VersionCode(1, 2, 3).Code(), 1002003);
  EXPECT_EQ(VersionCode().Code(), 0);
  EXPECT_EQ(VersionCode(2, 999, 999).Code(), 2999999);
  EXPECT_EQ(VersionCode(1, 2, 3).ToString(), "1.2.3");
  EXPECT_EQ(VersionCode(10, 0, -1).ToString(), "10.0.-1");
  EXPECT_EQ(VersionCode(VersionCodeDefine::Default).ToString(), "0.0.0");
}

struct CompareCase {
  VersionCode a, b;
  // codeLess compares whole versions. The other two flags say whether b's minor or middle number
  // exceeds a's, looking at that number alone.
  bool codeLess, minGreater, midGreater;
};

TEST_F(VersionCodeTest, ComparisonTable) {
  const CompareCase cases[] = {
      {{1, 2, 3}, {1, 2, 4}, true, true, false},
      {{1, 2, 4}, {1, 2, 3}, false, false, false},
      {{1, 2, 3}, {1, 3, 0}, true, false, true},
      {{1, 3, 0}, {1, 2, 9}, false, true, false},
      {{1, 9, 9}, {2, 0, 0}, true, false, false},
      {{1, 2, 3}, {1, 2, 3}, false, false, false},
  };
  for (const auto& c : cases) {
    const std::string label = c.a.ToString() + " vs " + c.b.ToString();
    EXPECT_EQ(c.a.Code() < c.b.Code(), c.codeLess) << label;
    EXPECT_EQ(VersionCodeExpand::MinGreater(c.a, c.b), c.minGreater) << label;
    EXPECT_EQ(VersionCodeExpand::MidGreater(c.a, c.b), c.midGreater) << label;
  }
  EXPECT_TRUE(VersionCodeExpand::IsMother(VersionCode{1, 2, 0}));
  EXPECT_FALSE(VersionCodeExpand::IsMother(VersionCode{1, 2, 1}));
}

TEST_F(VersionCodeTest, DerivedVersionsLeaveTheirSourceAlone) {
  const VersionCode source{1, 2, 3};
  const auto expect = [](const VersionCode& v, int max, int mid, int min) {
    EXPECT_EQ(v.MaxVer, max);
    EXPECT_EQ(v.MidVer, mid);
    EXPECT_EQ(v.MinVer, min);
  };
  expect(source.NextMinVersion(), 1, 2, 4);
  expect(source.LastMinVersion(), 1, 2, 2);
  expect(VersionCode(1, 2, 0).LastMinVersion(), 1, 2, 0);
  expect(source.NextMidVersion(), 1, 3, 3);
  expect(source.GetCurBase(), 1, 2, 1);
  expect(source, 1, 2, 3);
}

TEST_F(VersionCodeTest, FileEntryTextAndPackageFlag) {
  FileVersionData data;
  data.Size = 1234;
  data.MD5 = "0123456789abcdef0123456789abcdef";
  data.Name = "ui_login";
  data.Version = std::make_shared<VersionCode>(VersionCode{1, 0, 0});
  EXPECT_EQ(data.ToString(), "ui_login 1.0.0 1234 0123456789abcdef0123456789abcdef");
  EXPECT_TRUE(data.InitPackage());
  data.Version->MinVer = 2;
  EXPECT_FALSE(data.InitPackage());
  data.Version.reset();
  EXPECT_FALSE(data.InitPackage());
}

}  // namespace
}  // namespace DarozEzud
