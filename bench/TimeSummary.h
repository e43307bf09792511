#pragma once
// The console reporter of the benchmark programs that also keeps each benchmark's time per iteration
// (in the benchmark's own unit), for the summary line a program prints beside its anchor.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace DzBench {

class TimeSummaryReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> timePerIteration;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (!run.error_occurred) timePerIteration[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace DzBench
