// An idle frame of the framework (every module, nothing to do) beside an empty frame of
// the same host: the difference is what the framework adds per frame. Goal: under 1 microsecond.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "Result.h"
#include "TimeSummary.h"
#include "assets/ResFileConfig.h"
#include "core/Entrance.h"
#include "core/Singleton.h"
#include "diagnostics/ConsoleLog.h"
#include "diagnostics/Log.h"
#include "host/platform/Clock.h"
#include "host/platform/Console.h"
#include "host/Player.h"
#include "host/assets/Resources.h"
#include "util/BinaryUtility.h"
#include "util/CRC32.h"

namespace {

// Written to disk as App.prefab before the benchmarks run. The root carries the
// DarozEzud.MirselApp component; the cameras and named nodes are its children.
constexpr const char* kAppPrefab = R"({
  "name": "App",
  "components": [ { "type": "Transform" }, { "type": "DarozEzud.MirselApp" } ],
  "children": [
    { "name": "MainCamera", "components": [ { "type": "Transform" }, { "type": "Camera" } ] },
    { "name": "UICamera", "components": [ { "type": "Transform" }, { "type": "Camera" } ] },
    { "name": "SceneRoot" }, { "name": "UIRoot" }, { "name": "SoundManager" }
  ]
})";

// Google Benchmark times only the state loop and may call this function several times while it
// settles on an iteration count. Each call therefore boots its own player and tears it down again,
// with neither step in the figure.
void RunFrames(benchmark::State& state, const char* scene) {
  Host::Player player;
  // The clock goes in before Boot, so the scene never starts on another one.
  player.SetClock(std::make_unique<Host::ManualClock>());
  player.Boot(scene);
  for (auto _ : state) player.Step(0.016f);
  state.SetItemsProcessed(state.iterations());
  // The player shuts down while the singletons still exist; destroying them afterwards keeps
  // module state from leaking into the next run.
  player.Shutdown();
  DarozEzud::SingletonRegistry::DestroyAll();
}

// Both benchmarks share the loop and the setup in main; the scene name is their only difference,
// so subtracting the two times isolates the framework.
void BM_EmptyHostFrame(benchmark::State& state) { RunFrames(state, "Empty"); }
void BM_FrameworkIdleFrame(benchmark::State& state) { RunFrames(state, "Launch"); }
BENCHMARK(BM_EmptyHostFrame);
BENCHMARK(BM_FrameworkIdleFrame);

}  // namespace

int main(int argc, char** argv) {
  const auto resources = std::filesystem::temp_directory_path() / "dz-frame-bench";
  std::filesystem::create_directories(resources);
  // The temporary stream closes at the end of the statement, so the file is complete before
  // anything reads it.
  std::ofstream(resources / "App.prefab") << kAppPrefab;
  std::filesystem::create_directories(resources / "Configs");
  std::ofstream(resources / "Configs" / "GameLogicConfig.asset") << "{}";
  DarozEzud::ResFileConfig list;
  auto app = std::make_shared<DarozEzud::ResFileItem>();
  // The checksum is taken over the name with its extension, while FilePath leaves it out. Both
  // have to keep matching the prefab written above.
  app->Crc = DarozEzud::CRC32::GetCRC32("App.prefab");
  app->FilePath = "App";
  list.FileList->push_back(app);
  DarozEzud::BinaryUtility::Write((resources / "FileList.bytes").string(), list);
  Host::Resources::SetRoot(resources.string());
  DarozEzud::Log::SetSink(std::make_shared<DarozEzud::ConsoleLog>());
  // Info lines are dropped and the rest go to stderr, which keeps the results on stdout readable.
  Host::Console::SetSink([](Host::LogSeverity severity, std::string_view text) {
    if (severity != Host::LogSeverity::Info) std::cerr << text << "\n";
  });
  DarozEzud::Entrance::Install();

  benchmark::Initialize(&argc, argv);
  DzBench::TimeSummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // The folder has to outlast the runs, since every one of them boots a scene again.
  std::filesystem::remove_all(resources);

  // A benchmark that was filtered out has no entry, and operator[] then yields 0, which the check
  // below catches.
  const double empty = reporter.timePerIteration["BM_EmptyHostFrame"];
  const double framework = reporter.timePerIteration["BM_FrameworkIdleFrame"];
  // With 200 ns for the empty frame and 900 ns for the framework's, ours is 700, or 0.7 of the
  // 1000 ns anchor, under the goal ratio of 1.
  const DzBench::Result result{.figure = "idle frame: what the framework adds to an empty host frame",
                               .ours = framework - empty,
                               .unit = "ns",
                               .anchor = 1000,
                               .anchorName = "goal value",
                               .goalOp = "<",
                               .goalRatio = 1,
                               .goal = "< 1000 ns"};
  if (empty > 0 && framework > 0) {
    std::cout << "idle frame: host " << empty << " ns, framework " << framework << " ns, framework adds "
              << (framework - empty) << " ns per frame (goal < 1000 ns), ratio " << framework / empty << "\n";
    DzBench::PrintResult(result);
  } else {
    // The exit status stays 0 here too, so a caller has to read the printed result.
    DzBench::PrintNoResult(result, "a frame benchmark did not run");
  }
  return 0;
}
