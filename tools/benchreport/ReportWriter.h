#pragma once
// Writes the performance report from its rows: the console table, the Markdown page and the SVG bar
// chart of the ratios with each figure's goal marked.
#include <string>
#include <vector>

#include "ResultRow.h"

namespace DarozEzud {

// Where and when the benchmarks ran, for the report's heading.
struct MachineInfo {
  std::string date;  // "2026-12-23 00:30 UTC"
  int cores = 0;     // as nproc counts them
  std::string cpu;   // the processor's model name
  std::string load;  // the one-minute load average when the run began: other work moves the figures
};

class ReportWriter {
 public:
  // The table for the terminal: benchmark, figure, ours, anchor, ratio, goal, met; then the notes.
  static std::string Table(const std::vector<ResultRow>& rows);
  // The same table as a Markdown page headed with the date, the core count and the processor.
  static std::string Markdown(const std::vector<ResultRow>& rows, const MachineInfo& machine);
  // A horizontal bar per figure on a logarithmic ratio axis, the goal ratio marked across each bar.
  static std::string Svg(const std::vector<ResultRow>& rows, const MachineInfo& machine);

  // A measurement as the report shows it: about three significant digits, no exponent.
  static std::string Number(double value);
};

}  // namespace DarozEzud
