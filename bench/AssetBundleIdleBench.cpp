// One idle update of the bundle module with 10,000 loaded records and nothing due (no loader or
// unloader registered), beside an empty call through the same update interface. Goal: under 100 ns
// per update. The records are made Loaded with one reference each; the idle update never looks at
// them, so no bundle files are needed to hold them open.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "Result.h"
#include "TimeSummary.h"
#include "assets/AssetBundleLoaderSystem.h"
#include "assets/AssetBundleMgr.h"
#include "assets/AssetBundleModule.h"
#include "core/IModule.h"

namespace {

constexpr int kRecords = 10000;
constexpr double kGoalNs = 100;

class EmptyUpdate final : public DarozEzud::IUpdate {
 public:
  void Update(int) override {}
};

void FillRecords() {
  DarozEzud::AssetBundleModule::Inst().Init({});
  for (int i = 0; i < kRecords; ++i) {
    auto record = DarozEzud::AssetBundleMgr::GetObj("bundle/" + std::to_string(i));
    record->State = DarozEzud::AssetBundleState::Loaded;
    record->RefCount = 1;
  }
}

void BM_EmptyUpdateCall(benchmark::State& state) {
  EmptyUpdate empty;
  DarozEzud::IUpdate* update = &empty;
  benchmark::DoNotOptimize(update);
  for (auto _ : state) update->Update(16);
}

void BM_AssetBundleModuleIdleUpdate(benchmark::State& state) {
  DarozEzud::IUpdate* update = &DarozEzud::AssetBundleModule::Inst();
  benchmark::DoNotOptimize(update);
  for (auto _ : state) update->Update(16);
  if (DarozEzud::AssetBundleMgr::Count() != kRecords || DarozEzud::AssetBundleLoaderSystem::LoaderCount() != 0) {
    state.SkipWithError("the records changed during the idle updates");
  }
}

BENCHMARK(BM_EmptyUpdateCall);
BENCHMARK(BM_AssetBundleModuleIdleUpdate);

}  // namespace

int main(int argc, char** argv) {
  FillRecords();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  DzBench::TimeSummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const double empty = reporter.timePerIteration["BM_EmptyUpdateCall"];
  const double idle = reporter.timePerIteration["BM_AssetBundleModuleIdleUpdate"];
  const DzBench::Result result{.figure = "idle AssetBundleModule update, 10,000 loaded records",
                               .ours = idle,
                               .unit = "ns",
                               .anchor = kGoalNs,
                               .anchorName = "goal value",
                               .goalOp = "<",
                               .goalRatio = 1,
                               .goal = "< 100 ns"};
  if (empty > 0 && idle > 0) {
    std::printf("\nsummary: idle AssetBundleModule update with %d loaded records %.2f ns (goal < %.0f ns: %s), "
                "empty update call %.2f ns, ratio %.2f\n",
                kRecords, idle, kGoalNs, idle < kGoalNs ? "met" : "NOT met", empty, idle / empty);
    DzBench::PrintResult(result);
  } else {
    DzBench::PrintNoResult(result, "an update benchmark did not run");
  }
  return 0;
}
