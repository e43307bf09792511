#pragma once
// One row of the performance report: a figure a benchmark program measured (read from the result
// line it printed, see bench/Result.h), or a program that gave no result.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace DarozEzud {

enum class ResultStatus { Met, NotMet, NoGoal, NoResult };

struct ResultRow {
  std::string program;  // the benchmark program without its "dz-bench-" prefix
  std::string figure;
  std::optional<double> ours;
  std::string unit;
  std::optional<double> anchor;
  std::string anchorName;
  std::optional<double> ratio;
  std::string goalOp;  // < <= > >=, empty for a figure without a goal
  std::optional<double> goalRatio;
  std::string goal;
  ResultStatus status = ResultStatus::NoResult;
  std::string note;
};

// How a benchmark program ended.
struct ProgramExit {
  bool exited = true;   // false: killed by a signal
  int code = 0;         // the exit status, or the signal
  bool timedOut = false;
  std::string startError;  // set when the program could not be started at all
};

// The text of a status as the report prints it: "met", "NOT met", "no goal", "no result".
std::string_view StatusText(ResultStatus status);

// Reads one result line. A line that does not follow the format becomes a "no result" row that
// quotes what is wrong, so a broken printer shows in the report instead of vanishing from it.
ResultRow ParseResultLine(std::string_view program, std::string_view line);

// The rows of one program's run from everything it printed: one per result line, and a "no result"
// row when the program failed, timed out or printed no result line at all.
std::vector<ResultRow> RowsOfRun(std::string_view program, std::string_view output, const ProgramExit& exit);

}  // namespace DarozEzud
