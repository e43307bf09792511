// One idle update of the asset module and of the template module with 10,000 loaded records and
// nothing due (nothing loading, waiting, queued or to unload), beside an empty call through the same
// update interface, and the idle frame of the three asset modules together (bundle module, asset
// module, template module, in the framework's order). Goal: under 100 ns per update.
//
// The records are real: 10,000 templates among the built-in resources, each loaded once through the
// template module and kept alive by one instance.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <utility>

#include "Result.h"
#include "TimeSummary.h"
#include "assets/AssetBundleModule.h"
#include "assets/AssetModule.h"
#include "assets/PrefabModule.h"
#include "assets/ResFileConfig.h"
#include "assets/ResourceModule.h"
#include "core/IModule.h"
#include "core/Singleton.h"
#include "host/platform/Clock.h"
#include "host/Player.h"
#include "host/assets/Resources.h"
#include "util/BinaryUtility.h"
#include "util/CRC32.h"

namespace {

using namespace DarozEzud;
namespace fs = std::filesystem;

// A smoke run loads a few hundred: the loads alone take most of a minute at 10,000.
const int kRecords = DzBench::SmokeRun() ? 300 : 10000;
// The same count as an unsigned size, because the modules' counters are compared with it and a
// signed int there would mix signed and unsigned.
const auto kRecordCount = static_cast<std::size_t>(kRecords);
// std::to_string puts in no thousands separator, so the full count is spelled out by hand; a smoke
// run gives "300". The text goes into the figure names, so a smoke run's results carry their own
// label.
const std::string kRecordsText = kRecords == 10000 ? "10,000" : std::to_string(kRecords);
constexpr double kGoalNs = 100;

// The baseline: a virtual call that does nothing, so its time is the cost of the dispatch and the
// loop, which each idle update pays too.
class EmptyUpdate final : public IUpdate {
 public:
  void Update(int) override {}
};

// For i = 7 this gives "Prefab/Item7.prefab". The file name on disk, the checksum in the resource
// list and the path given to LoadSync all come from here, so they stay in step.
std::string TemplatePath(int i) { return "Prefab/Item" + std::to_string(i) + ".prefab"; }

// The templates and their resource list under `resources`.
bool WriteResources(const fs::path& resources) {
  ResFileConfig config;
  // A folder that cannot be made does not throw; the failure shows in the result, which rests on
  // whether the list file exists at the end.
  std::error_code error;
  fs::create_directories(resources / "Prefab", error);
  for (int i = 0; i < kRecords; ++i) {
    // The temporary stream closes at the end of the statement, so each file is complete before the
    // next starts. For i = 7 the content is {"name": "Item7"}.
    std::ofstream(resources / TemplatePath(i)) << R"({"name": "Item)" << i << R"("})";
    auto item = std::make_shared<ResFileItem>();
    item->Crc = CRC32::GetCRC32(TemplatePath(i));
    // The list entry keeps the path without its extension, while the checksum above covers the
    // path with ".prefab".
    item->FilePath = "Prefab/Item" + std::to_string(i);
    config.FileList->push_back(item);
  }
  BinaryUtility::Write((resources / "FileList.bytes").string(), config);
  return fs::exists(resources / "FileList.bytes");
}

// Every template loaded once, with one live instance each.
bool LoadRecords() {
  ResourceModule::Inst().Init();
  AssetBundleModule::Inst().Init({});
  AssetModule::Inst().Init();
  PrefabModule::Inst().Init({});
  for (int i = 0; i < kRecords; ++i) {
    // The first template that fails to load ends the set-up, since a figure over fewer records
    // would not be the one the summary names.
    if (!PrefabModule::Inst().LoadSync(TemplatePath(i), nullptr, false)) return false;
  }
  // All paths differ, so both modules must end with exactly one record per template.
  return AssetModule::Inst().LoadedCount() == kRecordCount && PrefabModule::Inst().RecordCount() == kRecordCount;
}

// Checks that the updates neither dropped nor queued anything: records, instances and the unload
// queue must stand as LoadRecords left them. Otherwise the time measured would include real work.
bool StillIdle() {
  return AssetModule::Inst().LoadedCount() == kRecordCount && AssetModule::Inst().UnloadCount() == 0 &&
         PrefabModule::Inst().RecordCount() == kRecordCount && PrefabModule::Inst().InstanceCount() == kRecordCount;
}

void BM_EmptyUpdateCall(benchmark::State& state) {
  EmptyUpdate empty;
  IUpdate* update = &empty;
  // Hides from the compiler which object the pointer refers to; knowing it, the compiler could
  // inline the empty body and remove the call being timed.
  benchmark::DoNotOptimize(update);
  for (auto _ : state) update->Update(16);
}

void RunIdle(benchmark::State& state, IUpdate* update) {
  benchmark::DoNotOptimize(update);
  for (auto _ : state) update->Update(16);
  // Runs after the timed loop, so the check adds nothing to the figure.
  if (!StillIdle()) state.SkipWithError("the records changed during the idle updates");
}

void BM_AssetModuleIdleUpdate(benchmark::State& state) { RunIdle(state, &AssetModule::Inst()); }
void BM_PrefabModuleIdleUpdate(benchmark::State& state) { RunIdle(state, &PrefabModule::Inst()); }

// One iteration updates all three modules, so the figure is their sum, yet it is held to the same
// 100 ns goal as a single module.
void BM_AssetModulesIdleFrame(benchmark::State& state) {
  IUpdate* bundles = &AssetBundleModule::Inst();
  IUpdate* assets = &AssetModule::Inst();
  IUpdate* prefabs = &PrefabModule::Inst();
  benchmark::DoNotOptimize(bundles);
  benchmark::DoNotOptimize(assets);
  benchmark::DoNotOptimize(prefabs);
  for (auto _ : state) {
    bundles->Update(16);
    assets->Update(16);
    prefabs->Update(16);
  }
  if (!StillIdle()) state.SkipWithError("the records changed during the idle updates");
}

BENCHMARK(BM_EmptyUpdateCall);
BENCHMARK(BM_AssetModuleIdleUpdate);
BENCHMARK(BM_PrefabModuleIdleUpdate);
BENCHMARK(BM_AssetModulesIdleFrame);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  std::string pattern = (fs::temp_directory_path() / "dz-assetidlebench-XXXXXX").string();
  // mkdtemp writes the chosen name over the X characters, so it needs the string's own writable
  // buffer.
  if (!::mkdtemp(pattern.data())) {
    std::cerr << "cannot create a scratch folder\n";
    return 1;
  }
  const fs::path scratch(pattern);
  // A failure inside the block sets this instead of returning, so shutdown and the removal of the
  // scratch folder still run.
  int status = 0;
  {
    Host::Resources::SetRoot((scratch / "Resources").string());
    Host::Player player;
    player.SetClock(std::make_unique<Host::ManualClock>());
    player.Boot("AssetIdleBench");
    // The order matters: LoadRecords reads the templates and the list that WriteResources has just
    // put on disk.
    if (!WriteResources(scratch / "Resources") || !LoadRecords()) {
      std::cerr << "cannot load the " << kRecords << " templates\n";
      status = 1;
    } else {
      DzBench::TimeSummaryReporter reporter;
      benchmark::RunSpecifiedBenchmarks(&reporter);
      const double empty = reporter.timePerIteration["BM_EmptyUpdateCall"];
      std::printf("\nsummary: %d loaded records, empty update call %.2f ns\n", kRecords, empty);
      const std::pair<const char*, std::string> figures[] = {
          {"BM_AssetModuleIdleUpdate", "idle AssetModule update, " + kRecordsText + " loaded records"},
          {"BM_PrefabModuleIdleUpdate", "idle PrefabModule update, " + kRecordsText + " loaded records"},
          {"BM_AssetModulesIdleFrame", "idle bundle, asset and template module updates together"}};
      for (const auto& [name, figure] : figures) {
        // A benchmark left out by a filter has no entry, so the map yields 0 and the figure is
        // reported as having no result.
        const double ns = reporter.timePerIteration[name];
        const DzBench::Result result{.figure = figure,
                                     .ours = ns,
                                     .unit = "ns",
                                     .anchor = kGoalNs,
                                     .anchorName = "goal value",
                                     .goalOp = "<",
                                     .goalRatio = 1,
                                     .goal = "< 100 ns"};
        if (ns <= 0 || empty <= 0) {
          DzBench::PrintNoResult(result, "an update benchmark did not run");
          continue;
        }
        std::printf("summary: %s %.2f ns (goal < %.0f ns: %s), ratio to the empty call %.2f\n", name, ns, kGoalNs,
                    ns < kGoalNs ? "met" : "NOT met", ns / empty);
        DzBench::PrintResult(result);
      }
    }
    player.Shutdown();
    SingletonRegistry::DestroyAll();
    Host::Resources::SetRoot("");
  }
  benchmark::Shutdown();
  // Comes after the block, when the player and the modules that used these files are gone.
  fs::remove_all(scratch);
  return status;
}
