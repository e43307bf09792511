// The performance report: reading result lines (and refusing broken ones), the rows of failed or
// silent programs, the table, Markdown and SVG writers on canned rows, and dz-perf-report run over a
// folder of stand-in benchmark programs.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ReportWriter.h"
#include "ResultRow.h"
#include "TestSupport.h"

namespace {

using namespace DarozEzud;
namespace fs = std::filesystem;

// DZ_BINARY_DIR has to be defined by the build as a string literal. The fixture tests further down
// start the built program from this path, while the parser and writer tests call the library code
// directly.
const std::string kTool = std::string(DZ_BINARY_DIR) + "/tools/benchreport/dz-perf-report";

// A result line is 12 tab-separated fields: the word result, figure, our value, unit, anchor
// value, anchor name, ratio, goal comparison, goal ratio, goal text, status and note. The trailing
// tab matters, because it makes the empty note the twelfth field.
const std::string kMet = "result\tCRC32 over 64 MiB\t2841\tMB/s\t1000\tgoal value\t2.841\t>=\t1\t>= 1 GB/s\tmet\t";
// The numbers agree with the status: 10.9 / 3.6 is 3.02778, which is above the 1.5 allowed by <=,
// so NOT met follows.
const std::string kNotMet = "result\tload 1,000 assets\t10.9\tms\t3.6\tlibzip read\t3.02778\t<=\t1.5\t<= 1.5 x\tNOT met\t";
// The comparison and goal ratio are empty here, yet the fields are still present, so the count
// stays at 12.
const std::string kNoGoal = "result\tpeak memory\t40\tMiB\t13\tcurl\t3.07692\t\t\tnone\tno goal\tbefore: 17 MiB";
// A program that could not measure leaves its value, anchor and ratio empty and gives the reason
// in the note. The goal fields stay filled.
const std::string kNoResult = "result\tdownload\t\tms\t\tcurl\t\t<=\t1.25\t<= 1.25 x\tno result\tcurl failed";

TEST(PerfReportTest, ReadsEveryKindOfResultLine) {
  const ResultRow met = ParseResultLine("hash", kMet);
  EXPECT_EQ(met.status, ResultStatus::Met);
  EXPECT_EQ(met.program, "hash");
  EXPECT_EQ(met.figure, "CRC32 over 64 MiB");
  EXPECT_DOUBLE_EQ(*met.ours, 2841);
  EXPECT_DOUBLE_EQ(*met.anchor, 1000);
  EXPECT_DOUBLE_EQ(*met.ratio, 2.841);
  EXPECT_EQ(met.goalOp, ">=");
  EXPECT_DOUBLE_EQ(*met.goalRatio, 1);
  EXPECT_EQ(met.anchorName, "goal value");

  EXPECT_EQ(ParseResultLine("assetload", kNotMet).status, ResultStatus::NotMet);

  const ResultRow reference = ParseResultLine("download", kNoGoal);
  EXPECT_EQ(reference.status, ResultStatus::NoGoal);
  // Empty goal fields have to come back as an absent goal ratio, not as zero, because a zero would
  // read as a goal.
  EXPECT_FALSE(reference.goalRatio);
  EXPECT_EQ(reference.note, "before: 17 MiB");

  const ResultRow missing = ParseResultLine("download", kNoResult);
  EXPECT_EQ(missing.status, ResultStatus::NoResult);
  EXPECT_FALSE(missing.ours);
  EXPECT_EQ(missing.note, "curl failed");

  // The benchmark library's console reporter may leave its colour codes in front of the line.
  EXPECT_EQ(ParseResultLine("hash", "\x1b[m\x1b[0;32m" + kMet).status, ResultStatus::Met);
  // A ratio printed as the goal itself may have been rounded onto it from below.
  EXPECT_EQ(ParseResultLine("x", "result\tf\t99.99999\tns\t100\tgoal value\t1\t<\t1\t< 100 ns\tmet\t").status,
            ResultStatus::Met);
}

TEST(PerfReportTest, BrokenLinesBecomeRowsWithoutResultThatSayWhy) {
  // Each line departs from a good one in one respect: field count, a number that is text, the
  // status word, the comparison, the goal ratio, a status that contradicts the numbers, a met
  // without a goal, an infinite ratio, and an empty figure name.
  const struct {
    std::string line;
    // Only a part of the expected note, so the rest of the wording may change without breaking the
    // test.
    std::string why;
  } cases[] = {
      {"result\tCRC32\t2841\tMB/s\t1000", "12 fields, this one 5"},
      {"result\tCRC32\tfast\tMB/s\t1000\tgoal value\t2.841\t>=\t1\t>= 1 GB/s\tmet\t", "must be numbers"},
      {"result\tCRC32\t2841\tMB/s\t1000\tgoal value\t2.841\t>=\t1\t>= 1 GB/s\tgood\t", "unknown status 'good'"},
      {"result\tCRC32\t2841\tMB/s\t1000\tgoal value\t2.841\t=>\t1\t>= 1 GB/s\tmet\t", "unknown goal comparison '=>'"},
      {"result\tCRC32\t2841\tMB/s\t1000\tgoal value\t2.841\t>=\tone\t>= 1 GB/s\tmet\t", "goal ratio is not a number"},
      {"result\tCRC32\t2841\tMB/s\t1000\tgoal value\t2.841\t>=\t1\t>= 1 GB/s\tNOT met\t", "does not follow"},
      {"result\tCRC32\t2841\tMB/s\t1000\tgoal value\t2.841\t\t\tnone\tmet\t", "does not follow"},
      {"result\tCRC32\t2841\tMB/s\t1000\tgoal value\tinf\t>=\t1\t>= 1 GB/s\tmet\t", "must be numbers"},
      {"result\t\t2841\tMB/s\t1000\tgoal value\t2.841\t>=\t1\t>= 1 GB/s\tmet\t", "not named"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.line);
    const ResultRow row = ParseResultLine("hash", test.line);
    EXPECT_EQ(row.status, ResultStatus::NoResult);
    // Several of these lines carry a readable 2.841. It must still be dropped, so that a broken
    // line never contributes a ratio to the report.
    EXPECT_FALSE(row.ratio);
    EXPECT_NE(row.note.find(test.why), std::string::npos) << row.note;
  }
}

TEST(PerfReportTest, ProgramsThatFailOrPrintNothingShowAsRowsWithoutResult) {
  // Two result lines sit among lines meant for people, so two rows are expected from the output
  // itself, whatever way the program ended.
  const std::string output = "== human lines\n" + kMet + "\nsummary: done\n" + kNoGoal + "\n";
  const struct {
    bool exited;
    int code;
    bool timedOut;
    // A clean end gives the two measured rows. Any other end adds one row for the program as a
    // whole, which makes three.
    std::size_t rows;
    // The last case is also a death by signal 9, but its note must speak of the time limit: the
    // timeout takes precedence over the signal it was stopped with.
    const char* note;
  } cases[] = {
      {true, 0, false, 2, ""},
      {true, 3, false, 3, "exited with status 3"},
      {false, 11, false, 3, "killed by signal 11"},
      {false, 9, true, 3, "did not finish in time"},
  };
  for (const auto& test : cases) {
    ProgramExit exit;
    exit.exited = test.exited;
    exit.code = test.code;
    exit.timedOut = test.timedOut;
    const std::vector<ResultRow> rows = RowsOfRun("hash", output, exit);
    // Stops the test on a wrong count, since the lines below index into the rows.
    ASSERT_EQ(rows.size(), test.rows);
    // Figures printed before a failure are kept, in the order they were printed, ahead of the row
    // that reports the failure.
    EXPECT_EQ(rows[0].status, ResultStatus::Met);
    EXPECT_EQ(rows[1].status, ResultStatus::NoGoal);
    if (rows.size() == 2) continue;
    EXPECT_EQ(rows[2].status, ResultStatus::NoResult);
    EXPECT_EQ(rows[2].figure, "dz-bench-hash as a whole");
    EXPECT_NE(rows[2].note.find(test.note), std::string::npos) << rows[2].note;
  }

  // A default ProgramExit stands for a run that ended normally, so the only thing left to report
  // is the missing result line.
  const std::vector<ResultRow> silent = RowsOfRun("frame", "only human lines\n", ProgramExit{});
  ASSERT_EQ(silent.size(), 1u);
  EXPECT_EQ(silent[0].status, ResultStatus::NoResult);
  EXPECT_EQ(silent[0].note, "printed no result line");

  // A program that never started has also printed nothing, but it must give one row with the start
  // error and not a second one about missing output.
  ProgramExit unstartable;
  unstartable.startError = "No such file";
  const std::vector<ResultRow> unstarted = RowsOfRun("x", "", unstartable);
  ASSERT_EQ(unstarted.size(), 1u);
  EXPECT_EQ(unstarted[0].note, "could not be started: No such file");
}

// The order is relied on by the tests below, which pick rows by position: met, NOT met, no goal,
// no result, and a met figure whose name holds characters that Markdown and XML treat specially.
// Add new rows at the end and adjust the counts.
std::vector<ResultRow> CannedRowList() {
  return {ParseResultLine("hash", kMet), ParseResultLine("assetload", kNotMet), ParseResultLine("download", kNoGoal),
          ParseResultLine("download", kNoResult),
          ParseResultLine("log", "result\tlines | threads & <more>\t4.1e+06\tlines/s\t3.6e+06\tspdlog\t1.13889\t>=\t1\t"
                                 "at least spdlog\tmet\t")};
}

// The canned rows as the one pass of a report.
std::vector<ReportPass> CannedRows() { return {{"all 15 cores", CannedRowList()}}; }

// The CPU name holds angle brackets and an ampersand, so the machine line goes through escaping as
// well as the figures.
const MachineInfo kMachine{"2026-12-23 00:30 UTC", 15, "Test CPU <x86> & co", "3.25"};

TEST(PerfReportTest, TableLinesUpItsColumnsAndListsTheNotes) {
  const std::string table = ReportWriter::Table(CannedRows());
  std::istringstream in(table);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Two lines come before the data, then the five canned rows, so canned row i is found at lines[i
  // + 2]. The notes follow after them.
  ASSERT_GE(lines.size(), 7u);
  EXPECT_TRUE(lines[0].starts_with("Benchmark"));
  // Every column starts where its heading does.
  const std::size_t oursColumn = lines[0].find("Ours");
  const std::size_t metColumn = lines[0].find("Met");
  EXPECT_EQ(lines[2].substr(oursColumn, 7), "2841 MB");
  // No length is given to substr, so this also checks that Met is the last column and that
  // nothing, not even padding, follows it.
  EXPECT_EQ(lines[2].substr(metColumn), "met");
  EXPECT_EQ(lines[3].substr(metColumn), "NOT met");
  EXPECT_EQ(lines[5].substr(oursColumn, 9), "no result");
  EXPECT_NE(lines[2].find("1000 MB/s (goal value)"), std::string::npos);
  EXPECT_NE(lines[3].find("3.03"), std::string::npos);
  // The value arrives as 4.1e+06 and must be written out in full, not in exponent form.
  EXPECT_NE(lines[6].find("4100000 lines/s"), std::string::npos);
  // Notes are listed apart from the rows, each led by its program and figure so that it can be
  // matched to its line.
  EXPECT_NE(table.find("download, download: curl failed"), std::string::npos);
}

TEST(PerfReportTest, MarkdownHasTheMachineAndOneEscapedRowPerFigure) {
  const std::string page = ReportWriter::Markdown(CannedRows(), kMachine);
  // Angle brackets are escaped with a backslash so that Markdown does not take them for HTML,
  // while the ampersand is left as it is.
  EXPECT_NE(page.find("2026-12-23 00:30 UTC on 15 cores (Test CPU \\<x86\\> & co), load average 3.25 at the start."),
            std::string::npos)
      << page;
  // The ratio 2.841 is rounded to 2.84 for display, and the leading > of the goal is escaped.
  EXPECT_NE(page.find("| hash | CRC32 over 64 MiB | \\>= 1 GB/s | 2841 MB/s | 1000 MB/s (goal value) | 2.84 | met |"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("| **NOT met** |"), std::string::npos);
  EXPECT_NE(page.find("| **no result** |"), std::string::npos);
  // A bar in a figure would split the row.
  EXPECT_NE(page.find("lines \\| threads"), std::string::npos);
  // Counts lines that begin with a bar and a space. The rule under the heading begins with a bar
  // and a dash, so the result is the heading plus one line for each of the five canned rows, 6 in
  // all. A figure broken over two lines or left out would change it.
  std::size_t rows = 0;
  std::istringstream in(page);
  for (std::string line; std::getline(in, line);) rows += line.starts_with("| ") ? 1 : 0;
  EXPECT_EQ(rows, 1 + CannedRowList().size());
}

// All cores and pinned to two: each figure is one line with both passes' columns, its goal judged in
// each, and a figure that only one pass gave shows as not run in the other.
TEST(PerfReportTest, TwoPassesShareTheLinesAndJudgeTheGoalInEach) {
  // The same program and figure as kMet, which is what joins the two passes on one line. Here 800
  // / 1000 is 0.8, below the goal of 1, so the two passes disagree on the goal.
  const std::string slower = "result\tCRC32 over 64 MiB\t800\tMB/s\t1000\tgoal value\t0.8\t>=\t1\t>= 1 GB/s\tNOT met\t";
  // The second pass has no row for program x, which gives the case of a figure measured in one
  // pass only.
  const std::vector<ReportPass> passes{{"all 15 cores", {ParseResultLine("hash", kMet), ParseResultLine("x", kNoGoal)}},
                                       {"2 cores (0,1)", {ParseResultLine("hash", slower)}}};
  const std::string table = ReportWriter::Table(passes);
  std::istringstream in(table);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_NE(lines[0].find("Ours (all 15 cores)"), std::string::npos) << table;
  // With more than one pass the headings carry the pass label, so the columns of the pinned pass
  // can be found by name.
  const std::size_t pinnedOurs = lines[0].find("Ours (2 cores (0,1))");
  const std::size_t pinnedMet = lines[0].find("Met (2 cores (0,1))");
  ASSERT_NE(pinnedMet, std::string::npos) << table;
  EXPECT_EQ(lines[2].substr(pinnedOurs, 6), "800 MB");
  EXPECT_EQ(lines[2].substr(pinnedMet), "NOT met");
  // The first pass's verdict stands mid-line with padding on both sides. The two spaces in front
  // keep the single-spaced "NOT met" of the other pass from matching.
  EXPECT_NE(lines[2].find("  met  "), std::string::npos) << lines[2];
  EXPECT_EQ(lines[3].substr(pinnedOurs, 7), "not run");

  const std::string page = ReportWriter::Markdown(passes, kMachine);
  // Program, figure and goal appear once, followed by four columns for each pass: ours, anchor,
  // ratio and verdict.
  EXPECT_NE(page.find("| hash | CRC32 over 64 MiB | \\>= 1 GB/s | 2841 MB/s | 1000 MB/s (goal value) | 2.84 | met | "
                      "800 MB/s | 1000 MB/s (goal value) | 0.8 | **NOT met** |"),
            std::string::npos)
      << page;
  // Eleven columns: three shared ones and four for each of the two passes, with the numeric ones
  // aligned to the right.
  EXPECT_NE(page.find("|---|---|---|---:|---:|---:|---|---:|---:|---:|---|"), std::string::npos) << page;
  // A note that only one pass gave names that pass.
  EXPECT_NE(page.find("x, peak memory \\[all 15 cores\\]: before: 17 MiB"), std::string::npos) << page;

  pugi::xml_document document;
  ASSERT_TRUE(document.load_string(ReportWriter::Svg(passes, kMachine).c_str()));
  // Bars are recognised by their height of 16. CRC32 was measured twice and peak memory once, so
  // three are expected, and the figure that was not run draws none.
  std::size_t bars = 0;
  for (const pugi::xml_node node : document.child("svg").children("rect")) bars += node.attribute("height").as_double() == 16;
  EXPECT_EQ(bars, 3u);
}

TEST(PerfReportTest, SvgIsWellFormedWithABarAndAGoalMarkPerMeasuredFigure) {
  const std::string svg = ReportWriter::Svg(CannedRows(), kMachine);
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_string(svg.c_str());
  ASSERT_TRUE(parsed) << parsed.description();
  const pugi::xml_node root = document.child("svg");
  ASSERT_TRUE(root);
  EXPECT_STREQ(root.attribute("xmlns").value(), "http://www.w3.org/2000/svg");

  // Children are visited in document order, so bars[i] is the i-th canned row that has a ratio,
  // and goals[i] the i-th that has a goal.
  std::vector<pugi::xml_node> bars, goals;
  for (const pugi::xml_node node : root.children()) {
    if (std::string(node.name()) == "rect" && node.attribute("height").as_double() == 16) bars.push_back(node);
    if (std::string(node.name()) == "line" && std::string(node.attribute("stroke").value()) == "#000000" &&
        node.attribute("y2").as_double() - node.attribute("y1").as_double() == 24) {
      goals.push_back(node);
    }
  }
  // Four rows have a ratio; three of them a goal; the row without a result has neither.
  ASSERT_EQ(bars.size(), 4u);
  EXPECT_EQ(goals.size(), 3u);
  // The fill follows the status: bar 0 is met, bar 1 is NOT met, and bar 2 has no goal to be
  // judged by.
  EXPECT_STREQ(bars[0].attribute("fill").value(), "#2e7d32");
  EXPECT_STREQ(bars[1].attribute("fill").value(), "#c62828");
  EXPECT_STREQ(bars[2].attribute("fill").value(), "#8d8d8d");
  // On the logarithmic axis a larger ratio has a longer bar, and ratio 1 sits where the goal marks are.
  const double crc = bars[0].attribute("width").as_double();
  // The ratios are 3.02778 for load, 2.841 for CRC32 and 1.13889 for log, so the bar lengths must
  // fall in that order.
  const double load = bars[1].attribute("width").as_double();
  const double log = bars[3].attribute("width").as_double();
  EXPECT_GT(load, crc);
  EXPECT_GT(crc, log);
  // Marks 0 and 2 belong to the CRC32 and log rows, which both have a goal ratio of 1 and so share
  // one position. Mark 1 stands for the 1.5 of the load row.
  const double one = goals[0].attribute("x1").as_double();
  EXPECT_DOUBLE_EQ(goals[2].attribute("x1").as_double(), one);
  // The log ratio of 1.13889 is just above its goal, so the right end of its bar must pass the
  // mark.
  EXPECT_GT(bars[3].attribute("x").as_double() + log, one);
  EXPECT_NE(svg.find("lines | threads &amp; &lt;more&gt;"), std::string::npos);

  // Whatever bytes a figure holds, the chart stays well-formed.
  ResultRow odd = CannedRowList()[0];
  // Holds a valid two-byte character, a control byte that XML does not allow, and two bytes that
  // are not valid UTF-8. The first is kept, the second is dropped, and each of the last two
  // becomes a question mark.
  odd.figure = "caf\xc3\xa9 \x01 \xff\xc3 end";
  const std::string oddSvg = ReportWriter::Svg({{"all 15 cores", {odd}}}, kMachine);
  ASSERT_TRUE(document.load_string(oddSvg.c_str()));
  EXPECT_NE(oddSvg.find("caf\xc3\xa9  ?? end"), std::string::npos);
  // A row without a ratio has no bar, so the chart has to say why in words.
  EXPECT_NE(svg.find("no result: curl failed"), std::string::npos);
}

struct ToolRun {
  // Stays -1 when the tool could not be run or did not end with an exit status, so it cannot be
  // mistaken for one of the statuses the tests expect.
  int status = -1;
  std::string output;  // standard output and standard error together
};

ToolRun RunTool(const std::string& arguments) {
  ToolRun run;
  // popen hands the line to a shell, so arguments is split at spaces and anything special in it
  // must be quoted by the caller.
  FILE* pipe = ::popen((kTool + " " + arguments + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) run.output += buffer;
  // pclose waits for the command and returns its wait status, which has to be unpacked before it
  // can be compared with an exit code.
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

using DzTest::ReadFile;

// A folder of stand-in benchmark programs: one that measures, one that fails after one figure, one
// that prints nothing, one that cannot start and one that hangs.
class PerfReportToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Prints a line for people, the arguments it was given, and two result lines. The result lines
    // are in single quotes, so the shell leaves the > in their goals alone.
    Program("good", "printf '%s\\n' 'human line' \"arguments: $*\" '" + kMet + "' '" + kNoGoal + "'\n");
    // Gives one figure and then fails, so its report should hold the measured row and a row for
    // the program as a whole.
    Program("broken", "printf '%s\\n' '" + kNotMet + "'\nexit 3\n");
    Program("silent", "echo nothing to report\n");
    // The file exists and is executable, but its interpreter does not exist, so the system refuses
    // to start it.
    Program("unstartable", "", "#!/nonexistent/interpreter\n");
    // exec replaces the shell with sleep, so stopping the program's process stops the sleep itself
    // and not just a shell that waits for it.
    Program("hang", "exec sleep 30\n");
    // Has the name prefix of a benchmark program but is not written through Program(), so it does
    // not get execute permission from the fixture.
    dir.Write("bench/dz-bench-notes.txt", "not a program");
  }

  // Takes the name without its dz-bench- prefix, the way --only expects it. A test may call it
  // again to add a program of its own. The interpreter line must include its line break.
  void Program(const std::string& name, const std::string& body, const std::string& interpreter = "#!/bin/sh\n") {
    const std::string path = dir.Write("bench/dz-bench-" + name, interpreter + body);
    ::chmod(path.c_str(), 0755);
  }

  // The folders, and the second pass pinned to the first two CPUs this process may run on (a test run
  // may itself be pinned, to CPUs other than 0 and 1).
  std::string Folders() const { return Dirs() + " --pin " + Cpus(2); }
  // Leaves out --pin, so that a test can choose the CPUs itself.
  std::string Dirs() const { return "--bench-dir " + (dir.path() / "bench").string() + " --out " + out().string(); }
  // Lists the first CPUs that this process may use, separated by commas. If CPUs 2, 3 and 5 are
  // allowed, Cpus(2) gives "2,3". When fewer are allowed than asked for, the list is shorter.
  static std::string Cpus(int count) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    std::string list;
    for (int cpu = 0; cpu < CPU_SETSIZE && count > 0; ++cpu) {
      if (!CPU_ISSET(cpu, &allowed)) continue;
      list += (list.empty() ? "" : ",") + std::to_string(cpu);
      --count;
    }
    return list;
  }
  // The fixture does not create this folder; the tool has to do so when it writes the report.
  fs::path out() const { return dir.path() / "report"; }

  DzTest::TempDir dir;
};

TEST_F(PerfReportToolTest, RunsEveryProgramWritesTheReportAndFailsOnMissingResults) {
  const ToolRun run =
      RunTool(Folders() + " --only good,broken,silent,unstartable -- --benchmark_min_time=0.01 --only=x");
  // Status 1 means that the run went through but figures are missing. Arguments the tool refuses
  // give 2, as the tests below check.
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("== [4/4, all "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(" cores (" + Cpus(2) + ")] dz-bench-unstartable"), std::string::npos) << run.output;
  // Three of the four programs, broken, silent and unstartable, each leave one row without a
  // result, and each runs in both passes: 3 x 2 is 6.
  EXPECT_NE(run.output.find("6 figure(s) without a result"), std::string::npos) << run.output;

  const std::string markdown = ReadFile(out() / "report.md");
  for (const char* expected : {"| broken | load 1,000 assets |", "| broken | dz-bench-broken as a whole |",
                               "exited with status 3", "| good | CRC32 over 64 MiB |", "| good | peak memory |",
                               "silent, dz-bench-silent as a whole: printed no result line",
                               "unstartable, dz-bench-unstartable as a whole: could not be started"}) {
    EXPECT_NE(markdown.find(expected), std::string::npos) << expected << "\n" << markdown;
  }
  pugi::xml_document svg;
  // load_file parses the chart, so this fails if the file is missing or is not well-formed XML.
  EXPECT_TRUE(svg.load_file((out() / "ratios.svg").c_str()));
  // Each program's output is kept; what follows "--" reaches the programs untouched, even when it
  // looks like one of the tool's own options.
  const std::string log = ReadFile(out() / "logs" / "good.log");
  EXPECT_TRUE(log.starts_with("human line\narguments: --benchmark_min_time=0.01 --only=x\nresult\tCRC32")) << log;
  // The program prints the same in both passes, so the two logs must be equal. They have separate
  // names so that the second pass does not overwrite the first.
  EXPECT_EQ(ReadFile(out() / "logs" / "good.pinned.log"), log);
}

TEST_F(PerfReportToolTest, TheSecondPassRunsOnTheCpusItIsPinnedTo) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one CPU: nothing to pin to";
  // nproc counts the CPUs its process may run on, so the figure itself shows whether the pinning
  // took effect. The value serves as the ratio too, since the anchor is 1.
  Program("cores", "n=$(nproc)\nprintf 'result\\tcores\\t%s\\tcpus\\t1\\tgoal value\\t%s\\t\\t\\tnone\\tno goal\\t\\n' $n $n\n");
  const ToolRun run = RunTool(Dirs() + " --only cores --pin " + Cpus(1));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(ReadFile(out() / "logs" / "cores.pinned.log").find("result\tcores\t1\tcpus"), std::string::npos);
  // The first "no goal" is the verdict of the unpinned pass, whose numbers depend on the machine.
  // The four columns after it belong to the pinned pass and must show one CPU.
  EXPECT_NE(ReadFile(out() / "report.md").find("| no goal | 1.00 cpus | 1.00 cpus (goal value) | 1.00 | no goal |"), std::string::npos)
      << ReadFile(out() / "report.md");
  // One bad entry spoils the whole list, even though a valid CPU number comes before it.
  const ToolRun bad = RunTool(Dirs() + " --only cores --pin " + Cpus(1) + ",x");
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.output.find("is not a list of CPU numbers"), std::string::npos) << bad.output;
}

TEST_F(PerfReportToolTest, StopsAProgramThatRunsPastItsTime) {
  // The program would sleep for 30 seconds against a limit of 1. Folders() asks for a second pass,
  // so the limit is reached twice.
  const ToolRun run = RunTool(Folders() + " --only hang --timeout 1");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(ReadFile(out() / "report.md").find("| hang | dz-bench-hang as a whole |"), std::string::npos);
  EXPECT_NE(ReadFile(out() / "report.md").find("did not finish in time and was stopped"), std::string::npos);
}

TEST_F(PerfReportToolTest, RefusesUnknownProgramsAndEmptyFolders) {
  // The program good exists, but one unknown name in the list is enough to refuse the run.
  const ToolRun unknown = RunTool(Folders() + " --only good,nosuch");
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.output.find("no program dz-bench-nosuch in"), std::string::npos) << unknown.output;
  fs::create_directories(dir.path() / "empty");
  const ToolRun empty = RunTool("--bench-dir " + (dir.path() / "empty").string() + " --out " + out().string());
  EXPECT_EQ(empty.status, 2);
  EXPECT_NE(empty.output.find("no dz-bench-* program in"), std::string::npos) << empty.output;
  // Both calls were given the same output folder, so this shows that neither refused run left a
  // report behind.
  EXPECT_FALSE(fs::exists(out() / "report.md"));
}

}  // namespace
