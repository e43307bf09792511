// dz-log and dz-nrbf as a team reads logs and tables with them: record times as each device's clock read
// them (the stored digits are UTC+8), the stored text on request, folders with no logs reported, and an
// indented dump.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using DzTest::ChildProcess;
using DzTest::ReadAll;

const std::string kLog = std::string(DZ_BINARY_DIR) + "/tools/log/dz-log";
const std::string kNrbf = std::string(DZ_BINARY_DIR) + "/tools/nrbf/dz-nrbf";

struct Outcome {
  int status;
  std::string output;
};

Outcome RunTool(const std::string& program, const std::vector<std::string>& args, const DzTest::TempDir& scratch) {
  const fs::path log = scratch.path() / "out.txt";
  const int status = ChildProcess::Run(program, args, log);
  return {status, ReadAll(log)};
}

TEST(LogToolsTest, CatShowsEachDevicesLocalTimeAndRawTheStoredDigits) {
  DzTest::TempDir data;
  // Written at 12:15:42 UTC by a device two hours east of UTC: the digits say 20:15, UTC+8.
  data.Write("Logs/Codes/1714565742.bytes",
             R"({"client_time":"2024-05-01T20:15:42.042+02:00","log_level":"Info","log_info":"hello"})" "\n"
             R"({"client_time":"2024-05-02T03:00:00.000-05:00","log_level":"Error","log_info":"late"})" "\n");
  // The output goes to a folder of its own, which keeps out.txt out of the data folder that dz-log
  // is reading.
  DzTest::TempDir scratch;
  const Outcome cat = RunTool(kLog, {"cat", data.str()}, scratch);
  EXPECT_EQ(cat.status, 0) << cat.output;
  // The stored 20:15:42 is UTC+8, so 12:15:42 in UTC, and the device's +02:00 makes it 14:15:42.
  // The offset in the record names the device's zone and does not describe the stored digits.
  EXPECT_NE(cat.output.find("2024-05-01T14:15:42.042+02:00 [Info] hello"), std::string::npos) << cat.output;
  // Here the date moves as well: 03:00 on 2 May less 8 hours is 19:00 UTC on 1 May, and less 5
  // more is 14:00 on 1 May.
  EXPECT_NE(cat.output.find("2024-05-01T14:00:00.000-05:00 [Error] late"), std::string::npos) << "across midnight\n"
                                                                                               << cat.output;
  EXPECT_NE(cat.output.find("local time"), std::string::npos) << "the listing says which times it shows\n" << cat.output;

  const Outcome raw = RunTool(kLog, {"cat", data.str(), "--raw"}, scratch);
  EXPECT_EQ(raw.status, 0) << raw.output;
  EXPECT_NE(raw.output.find("2024-05-01T20:15:42.042+02:00 [Info] hello"), std::string::npos) << raw.output;
}

// Two kinds of nothing are kept apart: a folder without Logs/Codes is an error with status 1,
// while a log folder that is there but empty is a normal result with status 0 and a message.
TEST(LogToolsTest, AFolderWithoutLogsOrRecordsIsReported) {
  DzTest::TempDir scratch;
  DzTest::TempDir nothing;
  const Outcome missing = RunTool(kLog, {"cat", nothing.str()}, scratch);
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.output.find("holds no log folder"), std::string::npos) << missing.output;
  const Outcome stat = RunTool(kLog, {"stat", nothing.str()}, scratch);
  EXPECT_EQ(stat.status, 1);

  DzTest::TempDir empty;
  fs::create_directories(empty.path() / "Logs/Codes");
  const Outcome none = RunTool(kLog, {"cat", empty.str()}, scratch);
  EXPECT_EQ(none.status, 0);
  EXPECT_NE(none.output.find("holds no log records"), std::string::npos) << none.output;
}

TEST(LogToolsTest, NrbfDumpPrettyIndentsTheSameDocument) {
  DzTest::TempDir scratch;
  const std::string fixture = DzTest::FixturePath("nrbf/filelist_small.bytes");
  const Outcome compact = RunTool(kNrbf, {"dump", fixture}, scratch);
  const Outcome pretty = RunTool(kNrbf, {"dump", fixture, "--pretty"}, scratch);
  // Both runs must have succeeded before their output is parsed below, because the JSON parser
  // throws on text that is not JSON, such as an error message.
  ASSERT_EQ(compact.status, 0) << compact.output;
  ASSERT_EQ(pretty.status, 0) << pretty.output;
  // The first newline being the last character means the whole document is on one line, and that
  // the line is ended.
  EXPECT_EQ(compact.output.find('\n'), compact.output.size() - 1) << "one line without --pretty";
  // A line break, two spaces and the key show that a member of the outermost object is indented by
  // one step of two.
  EXPECT_NE(pretty.output.find("\n  \"$type\""), std::string::npos) << pretty.output;
  // Parsed values are compared, so white space does not count and --pretty may change nothing but
  // the layout.
  EXPECT_EQ(nlohmann::json::parse(pretty.output), nlohmann::json::parse(compact.output));
}

}  // namespace
