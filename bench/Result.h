#pragma once
// The machine-readable result line a benchmark program prints for each figure it measures, which
// `bench/report` collects into the performance table.
//
// One line per figure, fields separated by one tab, no tab or line break inside a field:
//
//   result  figure  ours  unit  anchor  anchor-name  ratio  goal-op  goal-ratio  goal  status  note
//
//   figure      what is measured ("CRC32 throughput over 64 MiB")
//   ours        our measurement, a plain number in `unit`
//   unit        the unit of ours and anchor ("MB/s", "ms", "ns")
//   anchor      the anchor's measurement in the same unit; a figure whose goal is an absolute value
//               ("under 1000 ns", "1 GB/s") has that value as its anchor
//   anchor-name what the anchor is ("md5sum", "curl --parallel", "goal value")
//   ratio       ours / anchor
//   goal-op     one of <  <=  >  >=   (how the ratio must compare with goal-ratio); empty for a
//               figure shown for reference, which has no goal
//   goal-ratio  the ratio the goal asks for, a plain number; empty when there is no goal
//   goal        the goal as people read it ("at least half of openssl", "< 1000 ns")
//   status      "met", "NOT met", "no goal" (a reference figure) or "no result"
//   note        free text, may be empty; for "no result" it says why
//
// Numbers print with up to six significant digits in the C locale ("1234.57", "0.5", "3e+09").
// A "no result" line leaves ours, anchor and ratio empty.
//
// A benchmark against an anchor it measures:
//   DzBench::PrintResult({.figure = "GetFileMD5 over 512 MiB", .ours = md5, .unit = "MB/s", .anchor = md5sum,
//                         .anchorName = "md5sum", .goalOp = ">=", .goalRatio = 1, .goal = "as fast as md5sum"});
// against an absolute goal (the goal value is the anchor):
//   DzBench::PrintResult({.figure = "idle frame overhead", .ours = added, .unit = "ns", .anchor = 1000,
//                         .anchorName = "goal value", .goalOp = "<", .goalRatio = 1, .goal = "< 1000 ns"});
// and a figure shown for reference only:
//   DzBench::PrintResult({.figure = "peak memory", .ours = ours, .unit = "MiB", .anchor = curl,
//                         .anchorName = "curl", .goalOp = "", .goal = "none"});
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace DzBench {

// A smoke run (DZ_BENCH_SMOKE set, as the test command does) only shows that a program starts and prints
// its result lines: programs whose setup alone takes long may shrink it, and their figures say so.
inline bool SmokeRun() { return std::getenv("DZ_BENCH_SMOKE") != nullptr; }

struct Result {
  std::string figure;
  double ours = 0;
  std::string unit;
  double anchor = 0;
  std::string anchorName;
  std::string goalOp = ">=";
  double goalRatio = 1;
  std::string goal;
  std::string note;
};

namespace Detail {

// Tabs and line breaks would split the line; they become spaces.
inline std::string Field(std::string_view text) {
  std::string field(text);
  for (char& c : field) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return field;
}

inline bool Compare(double ratio, std::string_view op, double goal) {
  if (op == "<") return ratio < goal;
  if (op == "<=") return ratio <= goal;
  if (op == ">") return ratio > goal;
  return ratio >= goal;
}

inline bool KnownOp(std::string_view op) {
  return op.empty() || op == "<" || op == "<=" || op == ">" || op == ">=";
}

// The goal-op and goal-ratio fields: both empty for a figure without a goal.
inline std::string GoalFields(const Result& result) {
  if (result.goalOp.empty()) return "\t";
  char ratio[32];
  std::snprintf(ratio, sizeof ratio, "%.6g", result.goalRatio);
  return result.goalOp + "\t" + ratio;
}

}  // namespace Detail

// Prints the "no result" line of a figure that could not be measured, with the reason.
inline void PrintNoResult(const Result& result, std::string_view reason) {
  const std::string goal = Detail::KnownOp(result.goalOp) ? Detail::GoalFields(result) : "\t";
  std::printf("result\t%s\t\t%s\t\t%s\t\t%s\t%s\tno result\t%s\n", Detail::Field(result.figure).c_str(),
              Detail::Field(result.unit).c_str(), Detail::Field(result.anchorName).c_str(), goal.c_str(),
              Detail::Field(result.goal).c_str(), Detail::Field(reason).c_str());
  std::fflush(stdout);
}

// Prints the result line of one figure. The ratio and whether the goal is met follow from the
// numbers, so the status can never disagree with them; a measurement that is not finite, or an anchor
// that is not positive, prints as "no result" instead of a meaningless ratio.
inline void PrintResult(const Result& result) {
  if (!Detail::KnownOp(result.goalOp)) {
    PrintNoResult(result, "unknown goal comparison '" + result.goalOp + "'");
    return;
  }
  if (!std::isfinite(result.ours) || !std::isfinite(result.anchor) || result.anchor <= 0) {
    PrintNoResult(result, "measurement missing" + (result.note.empty() ? std::string() : "; " + result.note));
    return;
  }
  const double ratio = result.ours / result.anchor;
  const char* status = result.goalOp.empty()                                    ? "no goal"
                       : Detail::Compare(ratio, result.goalOp, result.goalRatio) ? "met"
                                                                                 : "NOT met";
  std::printf("result\t%s\t%.6g\t%s\t%.6g\t%s\t%.6g\t%s\t%s\t%s\t%s\n", Detail::Field(result.figure).c_str(),
              result.ours, Detail::Field(result.unit).c_str(), result.anchor, Detail::Field(result.anchorName).c_str(),
              ratio, Detail::GoalFields(result).c_str(), Detail::Field(result.goal).c_str(), status,
              Detail::Field(result.note).c_str());
  std::fflush(stdout);
}

}  // namespace DzBench
