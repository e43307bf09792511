#pragma once
// Writes the performance report from its rows: the console table, the Markdown page and the SVG bar
// chart of the ratios with each figure's goal marked. Every figure may be measured in several passes
// (all cores, then pinned to two): the table shows each pass in its own columns, and the goal is
// judged in each.
#include <string>
#include <vector>

#include "ResultRow.h"

namespace DarozEzud {

// Where and when the benchmarks ran, for the report's heading.
// The rows one pass over the benchmark programs gave, under the name its columns are headed with.
struct ReportPass {
  std::string name;  // "all 15 cores", "2 cores (0,1)"
  std::vector<ResultRow> rows;
};

struct MachineInfo {
  std::string date;  // "2026-12-23 00:30 UTC"
  int cores = 0;     // as nproc counts them
  std::string cpu;   // the processor's model name
  std::string load;  // the one-minute load average when the run began: other work moves the figures
};

class ReportWriter {
 public:
  // The table for the terminal: benchmark, figure, goal, then ours, anchor, ratio and met for each pass;
  // then the notes. A figure is one line whichever passes measured it.
  static std::string Table(const std::vector<ReportPass>& passes);
  // The same table as a Markdown page headed with the date, the core count and the processor.
  static std::string Markdown(const std::vector<ReportPass>& passes, const MachineInfo& machine);
  // A horizontal bar per figure and pass on a logarithmic ratio axis, the goal ratio marked across each bar.
  static std::string Svg(const std::vector<ReportPass>& passes, const MachineInfo& machine);

  // A measurement as the report shows it: about three significant digits, no exponent.
  static std::string Number(double value);
};

}  // namespace DarozEzud
