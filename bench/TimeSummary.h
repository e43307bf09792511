#pragma once
// The console reporter of the benchmark programs that also keeps each benchmark's time per iteration
// (in the benchmark's own unit), for the summary line a program prints beside its anchor. A benchmark
// run with repetitions stands for its median, whether or not the single runs are reported as well; the
// key is the run's name without the aggregate's suffix ("BM_Read", "BM_Load/real_time").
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
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      if (median || single) timePerIteration[run.run_name.str()] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace DzBench
