// 1,000 small assets spread over 50 bundles with dependencies, loaded through AssetModule::LoadAsync:
// the requests go out at once, then frames are stepped without sleeping (engine step, bundle module,
// asset module) until every callback has run. Every bundle starts closed.
//
// The anchor, measured in the same run, reads the same entries straight from the bundle files with
// libzip in one loop: open each archive at its offset and read each of its entries. Goal: at most 1.5
// times the straight read. The engine's own asynchronous requests for the same entries are measured
// too, to show which share of the time the framework's modules add.
//
// Beside the wall time the program reports the CPU time of the whole process per asset (the main thread
// and the workers together, so work moved to another thread still counts) and the frames each load took.
#include <benchmark/benchmark.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Result.h"
#include "assets/Asset2AbConfig.h"
#include "assets/AssetBundleModule.h"
#include "assets/AssetFilePath.h"
#include "assets/AssetModule.h"
#include "core/AssetModel.h"
#include "core/GameConfigHelper.h"
#include "core/Singleton.h"
#include "host/platform/Application.h"
#include "host/assets/AssetBundle.h"
#include "host/assets/AssetBundleManifest.h"
#include "host/assets/BundleWriter.h"
#include "host/platform/Clock.h"
#include "host/Player.h"
#include "hotupdate/PatchFilePath.h"
#include "util/CRC32.h"
#include "util/NrbfBinder.h"
#include "util/NrbfWriter.h"

namespace {

using namespace DarozEzud;
namespace fs = std::filesystem;

// 50 bundles of 20 assets make the 1,000 assets of every benchmark here; the loops and the
// per-asset figures all derive from these two constants.
constexpr int kBundles = 50;
constexpr int kAssetsPerBundle = 20;
// The first bundles are shared: every other bundle depends on one of them.
constexpr int kSharedBundles = 5;
constexpr double kGoalRatio = 1.5;

// BundleName(7) is "pack/7" and AssetPath(7, 3) is "Pack7/item3.txt". The writer and all three
// benchmarks build their names through these two functions, so a change here reaches both sides
// together.
std::string BundleName(int bundle) { return "pack/" + std::to_string(bundle); }
std::string AssetPath(int bundle, int asset) {
  return "Pack" + std::to_string(bundle) + "/item" + std::to_string(asset) + ".txt";
}
// Copies exactly the characters of the text, without a terminating zero, so the stored entry has
// the length of the string.
std::vector<std::byte> Bytes(const std::string& text) {
  const auto* begin = reinterpret_cast<const std::byte*>(text.data());
  return std::vector<std::byte>(begin, begin + text.size());
}

// Writes a bundle to the path AssetFilePath gives for its name, with ReservedSize bytes ahead of
// the archive. The straight read and the engine requests pass the same ReservedSize as their
// offset; a different value on either side would make them look for the archive in the wrong
// place.
bool Write(const Host::BundleWriter& writer, const std::string& name) {
  const std::string path = AssetFilePath::GetABPath(name);
  std::error_code ignored;
  // Bundle names such as "pack/7" contain a folder, which has to exist before the file is written.
  // An error here is ignored because WriteFile then fails and reports its own.
  fs::create_directories(fs::path(path).parent_path(), ignored);
  std::string error;
  if (writer.WriteFile(path, Host::BundleWriter::ReservedSize, &error)) return true;
  std::cerr << "cannot write " << path << ": " << error << "\n";
  return false;
}

// The bundles, the manifest bundle and the configuration bundle of the project.
bool WriteProject() {
  // Filled in the same loop that writes the bundles, so the manifest lists just those that were
  // written, each with its dependencies.
  std::vector<Host::AssetBundleManifest::Bundle> manifest;
  Asset2AbConfig config;
  for (int b = 0; b < kBundles; ++b) {
    Host::BundleWriter writer(BundleName(b));
    for (int a = 0; a < kAssetsPerBundle; ++a) {
      // The same path is used in two forms: GetAssetPath turns it into the entry name inside the
      // archive, while the configuration below keeps it as it is, the form that LoadAsync is later
      // given.
      const std::string path = AssetPath(b, a);
      // Small text assets stored as they are, so the anchor reads them as the loader does.
      writer.Add(AssetFilePath::GetAssetPath(path), "TextAsset",
                 Bytes("row " + std::to_string(b * kAssetsPerBundle + a) + ": a small configuration text asset"), false);
      // One entry per asset says which bundle holds it, 1,000 in all.
      auto entry = std::make_shared<Asset2AbBase>();
      entry->AssetName = path;
      entry->ABName = BundleName(b);
      config.Asset2AbList->push_back(entry);
    }
    if (!Write(writer, BundleName(b))) return false;
    std::vector<std::string> dependencies;
    // Bundle 7 depends on bundle 7 % 5 = 2, "pack/2". Bundles 0 to 4 depend on nothing, so the
    // chains are one step deep and free of cycles, and each shared bundle serves 9 of the other
    // 45.
    if (b >= kSharedBundles) dependencies.push_back(BundleName(b % kSharedBundles));
    manifest.push_back({BundleName(b), "", dependencies});
  }
  // The manifest's bundle takes the lower-case name of the running platform, so it is derived at
  // run time and not fixed in the benchmark.
  const std::string platform = PatchFilePath::ToLowerName(AssetFilePath::GetRunTimePlatform());
  Host::BundleWriter manifestWriter(platform);
  manifestWriter.Add(std::string(Host::AssetBundleManifest::AssetName), std::string(Host::AssetBundleManifest::TypeName),
                     Bytes(Host::AssetBundleManifest(manifest).ToJson()));
  if (!Write(manifestWriter, platform)) return false;

  // The configuration object becomes a document tree first and then the bytes that are stored as a
  // text asset.
  const std::vector<std::uint8_t> document = NrbfWriter::Write(NrbfBinder::ToDocument(config).Root());
  // The bundle is named by the decimal checksum of AbConfigName, while the entry inside it carries
  // AbConfigName itself.
  const std::string configName = std::to_string(CRC32::GetCRC32(AssetFilePath::AbConfigName));
  Host::BundleWriter configWriter(configName);
  configWriter.Add(AssetFilePath::AbConfigName, "TextAsset",
                   std::vector<std::byte>(reinterpret_cast<const std::byte*>(document.data()),
                                          reinterpret_cast<const std::byte*>(document.data()) + document.size()));
  return Write(configWriter, configName);
}

// Modules as the framework starts them, with every bundle closed.
void StartModules() {
  // Closes what the previous iteration left open; without it later iterations would find their
  // bundles already loaded and measure less work than the first. The bundle module then reads its
  // configuration before the asset module starts.
  Host::AssetBundle::UnloadAllAssetBundles(true);
  AssetBundleModule::Inst().Init({});
  AssetBundleModule::Inst().LoadConfig();
  AssetModule::Inst().Init();
}

void BM_AssetModuleLoadAsync(benchmark::State& state) {
  Host::Player player;
  player.SetClock(std::make_unique<Host::ManualClock>());
  player.Boot("AssetLoadBench");
  // Built once, ahead of the timed loop, so making the strings is not charged to the loads.
  std::vector<std::string> paths;
  for (int b = 0; b < kBundles; ++b) {
    for (int a = 0; a < kAssetsPerBundle; ++a) paths.push_back(AssetPath(b, a));
  }
  // Counts over all iterations and is never reset; the counter below divides it by the number of
  // iterations.
  std::int64_t frames = 0;
  for (auto _ : state) {
    // Closing the bundles and reading the configuration are preparation, so the clock stands still
    // until the modules are ready.
    state.PauseTiming();
    StartModules();
    state.ResumeTiming();
    // Counts each callback, with or without an asset, so a load that fails still brings the loop
    // to its end and is reported through `empty` afterwards.
    int done = 0;
    int empty = 0;
    // Captures the two counters by reference. They live for one iteration, which is long enough
    // because the loop below does not leave before each request has called back.
    AssetsLoadCallback callback = [&](const std::string&, const std::shared_ptr<Host::Object>& asset) {
      ++done;
      if (!asset) ++empty;
    };
    // All 1,000 requests go out before the first frame, so the modules face the whole backlog at
    // once.
    for (const auto& path : paths) AssetModule::Inst().LoadAsync(path, callback, nullptr);
    while (done < static_cast<int>(paths.size())) {
      player.Step(0.016f);
      AssetBundleModule::Inst().Update(16);
      AssetModule::Inst().Update(16);
      ++frames;
    }
    if (empty != 0) state.SkipWithError("some loads ended without an asset");
  }
  // kAvgIterations turns the total into frames per iteration: 30 frames over 3 iterations are
  // reported as 10.
  state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(paths.size()));
  player.Shutdown();
  Host::AssetBundle::UnloadAllAssetBundles(true);
  // The modules are singletons and would otherwise keep their state after this benchmark's player
  // has shut down.
  SingletonRegistry::DestroyAll();
}

void BM_LibzipStraightRead(benchmark::State& state) {
  // One buffer serves every entry. The texts are far shorter than 4096 bytes, so one read takes a
  // whole entry and a second returns 0 and ends its loop.
  std::vector<char> buffer(4096);
  std::size_t total = 0;
  for (auto _ : state) {
    for (int b = 0; b < kBundles; ++b) {
      const std::string path = AssetFilePath::GetABPath(BundleName(b));
      zip_error_t error;
      zip_error_init(&error);
      // Starts ReservedSize bytes into the file, where the archive begins, and with length -1 runs
      // to the end of the file.
      zip_source_t* source = zip_source_file_create(path.c_str(), Host::BundleWriter::ReservedSize, -1, &error);
      // On success the archive takes over the source and zip_close releases it. On failure the
      // source still belongs to the caller, which is why the branch below frees it, and only if it
      // was created.
      zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
      if (!archive) {
        if (source) zip_source_free(source);
        zip_error_fini(&error);
        state.SkipWithError("an archive did not open");
        return;
      }
      for (int a = 0; a < kAssetsPerBundle; ++a) {
        const std::string name = AssetFilePath::GetAssetPath(AssetPath(b, a));
        zip_file_t* file = zip_fopen(archive, name.c_str(), 0);
        // The break leaves only the loop over entries, so the archive and the error object are
        // still released below.
        if (!file) {
          state.SkipWithError("an entry is missing");
          break;
        }
        // Signed, because zip_fread returns -1 on failure; only positive counts reach the cast and
        // the total.
        zip_int64_t read = 0;
        while ((read = zip_fread(file, buffer.data(), buffer.size())) > 0) total += static_cast<std::size_t>(read);
        zip_fclose(file);
      }
      // Nothing was changed in the read-only archive, so closing it writes nothing. Opening and
      // closing are timed too, as part of the straight read's cost.
      zip_close(archive);
      zip_error_fini(&error);
    }
  }
  // Makes the byte total count as used, so the compiler cannot treat the summing as dead work.
  benchmark::DoNotOptimize(total);
  state.SetItemsProcessed(state.iterations() * kBundles * kAssetsPerBundle);
}


// The engine's own asynchronous bundle opens and asset loads of the same entries, all started as soon
// as they can be and stepped the same way: what the bundle system and the asset module add on top of
// the engine.
void BM_EngineRequests(benchmark::State& state) {
  Host::Player player;
  player.SetClock(std::make_unique<Host::ManualClock>());
  player.Boot("AssetLoadBench");
  std::int64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Only the engine's bundles need closing here, as this benchmark calls neither the bundle
    // module nor the asset module.
    Host::AssetBundle::UnloadAllAssetBundles(true);
    state.ResumeTiming();
    std::vector<std::shared_ptr<Host::AssetBundleCreateRequest>> opens;
    // Opens all 50 bundles at once. Dependencies play no part: the assets of a bundle are
    // requested as soon as that bundle itself is open.
    for (int b = 0; b < kBundles; ++b) {
      opens.push_back(Host::AssetBundle::LoadFromFileAsync(AssetFilePath::GetABPath(BundleName(b)), 0,
                                                           Host::BundleWriter::ReservedSize));
    }
    std::vector<std::shared_ptr<Host::AssetBundleRequest>> loads;
    // Marks the bundles whose assets have been requested. Without it every frame would request
    // them again, and the duplicates would raise `done` to 1,000 before all the entries had
    // loaded.
    std::vector<bool> started(kBundles, false);
    std::size_t done = 0;
    while (done < static_cast<std::size_t>(kBundles * kAssetsPerBundle)) {
      player.Step(0.016f);
      ++frames;
      for (int b = 0; b < kBundles; ++b) {
        if (started[b] || !opens[b]->isDone()) continue;
        started[b] = true;
        auto bundle = opens[b]->assetBundle();
        if (!bundle) {
          state.SkipWithError("a bundle did not open");
          return;
        }
        for (int a = 0; a < kAssetsPerBundle; ++a) {
          loads.push_back(bundle->LoadAssetAsync(AssetFilePath::GetAssetPath(AssetPath(b, a))));
        }
      }
      // Counted afresh each frame, since these requests are polled and have no callback. The total
      // can reach 1,000 only after all 50 bundles have opened and put their 20 loads in the list.
      done = 0;
      for (const auto& load : loads) done += load->isDone() ? 1 : 0;
    }
  }
  state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations() * kBundles * kAssetsPerBundle);
  player.Shutdown();
  Host::AssetBundle::UnloadAllAssetBundles(true);
}

// UseRealTime lets wall time decide how many iterations run, as the main thread's CPU time would
// miss work done on others. MeasureProcessCPUTime makes the CPU column cover every thread of the
// process.
BENCHMARK(BM_EngineRequests)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_LibzipStraightRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_AssetModuleLoadAsync)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// Keeps each benchmark's wall time, process CPU time and frames per iteration, by the benchmark's
// function name.
class Reporter : public benchmark::ConsoleReporter {
 public:
  // Zero means that no figure was reported; main relies on that to spot a benchmark that did not
  // run.
  struct Figures {
    double wall = 0;
    double cpu = 0;
    double frames = 0;
  };
  std::map<std::string, Figures> figures;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.error_occurred) continue;
      // Keyed by the bare function name because the full run name also carries suffixes for the
      // time options, with which the lookups in main would not match.
      Figures& kept = figures[run.run_name.function_name];
      // Time per iteration in the unit the benchmark was registered with, here milliseconds. Plain
      // assignment means the last run reported under a name is the one kept.
      kept.wall = run.GetAdjustedRealTime();
      kept.cpu = run.GetAdjustedCPUTime();
      // The straight read sets no such counter, so its frames stay 0.
      if (auto frames = run.counters.find("frames"); frames != run.counters.end()) kept.frames = frames->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  std::string pattern = (fs::temp_directory_path() / "dz-assetloadbench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    std::cerr << "cannot create a scratch folder\n";
    return 1;
  }
  const fs::path scratch(pattern);
  // Both data folders point into the scratch folder, and the asset model is chosen, before
  // WriteProject asks AssetFilePath for any path.
  Host::Application::set_streamingAssetsPath((scratch / "StreamingAssets").string());
  Host::Application::set_persistentDataPath((scratch / "Persistent").string());
  GameConfigHelper::SetAssetModel(AssetModel::AssetBundle);
  if (!WriteProject()) {
    fs::remove_all(scratch);
    return 1;
  }

  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // The files are needed only while the benchmarks run; all that follows works on the figures held
  // by the reporter.
  fs::remove_all(scratch);

  constexpr int kAssets = kBundles * kAssetsPerBundle;
  // Indexing the map adds an all-zero entry for a benchmark that was filtered out or failed, which
  // the check further down catches.
  const Reporter::Figures straight = reporter.figures["BM_LibzipStraightRead"];
  const Reporter::Figures requested = reporter.figures["BM_EngineRequests"];
  const Reporter::Figures loaded = reporter.figures["BM_AssetModuleLoadAsync"];
  const double anchor = straight.wall;
  const double engine = requested.wall;
  const double loads = loaded.wall;
  // Milliseconds per iteration to microseconds per asset.
  const auto perAsset = [](double ms) { return ms * 1000.0 / kAssets; };
  // With 1,000 assets the two units cancel out: 20 ms per iteration is 20 * 1000 / 1000 = 20 us
  // per asset.
  const double anchorCpu = perAsset(straight.cpu);
  const double engineCpu = perAsset(requested.cpu);
  const double loadsCpu = perAsset(loaded.cpu);
  const double loadsFrames = loaded.frames;
  const double engineFrames = requested.frames;
  const std::string assets = std::to_string(kAssets) + " small assets over " + std::to_string(kBundles) + " bundles";
  char wallNote[160];
  // The CPU result carries the wall time per asset as its note, so both can be read side by side;
  // snprintf cuts the text off at the buffer's size.
  std::snprintf(wallNote, sizeof wallNote, "wall time per asset %.3g us, the straight read's %.3g us", perAsset(loads),
                perAsset(anchor));
  // The only one of the five results with a goal; the other four have an empty goalOp and serve to
  // explain it.
  const DzBench::Result module{.figure = assets + " through AssetModule::LoadAsync",
                               .ours = loads,
                               .unit = "ms",
                               .anchor = anchor,
                               .anchorName = "libzip straight read",
                               .goalOp = "<=",
                               .goalRatio = kGoalRatio,
                               .goal = "at most 1.5 times the straight read"};
  const DzBench::Result moduleCpu{.figure = "CPU time per asset (all threads) through AssetModule::LoadAsync",
                                  .ours = loadsCpu,
                                  .unit = "us",
                                  .anchor = anchorCpu,
                                  .anchorName = "libzip straight read",
                                  .goalOp = "",
                                  .goal = "none",
                                  .note = wallNote};
  // Compared with the engine's requests because the straight read steps no frames and offers
  // nothing to compare with.
  const DzBench::Result moduleFrames{.figure = "frames taken by " + assets + " through AssetModule::LoadAsync",
                                     .ours = loadsFrames,
                                     .unit = "frames",
                                     .anchor = engineFrames,
                                     .anchorName = "the engine's own requests",
                                     .goalOp = "",
                                     .goal = "none"};
  const DzBench::Result requests{.figure = assets + " through the engine's own bundle and asset requests",
                                 .ours = engine,
                                 .unit = "ms",
                                 .anchor = anchor,
                                 .anchorName = "libzip straight read",
                                 .goalOp = "",
                                 .goal = "none"};
  const DzBench::Result requestsCpu{.figure = "CPU time per asset (all threads) through the engine's own requests",
                                    .ours = engineCpu,
                                    .unit = "us",
                                    .anchor = anchorCpu,
                                    .anchorName = "libzip straight read",
                                    .goalOp = "",
                                    .goal = "none"};
  // The three wall times stand for their whole runs. If one is missing, all five results are
  // printed as absent and the program returns 1, so running with a filter that leaves out a
  // benchmark ends here too.
  if (anchor <= 0 || engine <= 0 || loads <= 0) {
    std::cout << "summary: incomplete\n";
    for (const auto* result : {&module, &moduleCpu, &moduleFrames, &requests, &requestsCpu}) {
      DzBench::PrintNoResult(*result, "a benchmark did not run");
    }
    return 1;
  }
  // The anchor is above zero after the check. A load of 30 ms against a straight read of 20 ms
  // gives 1.5, which still meets the goal because the comparison includes the limit.
  const double ratio = loads / anchor;
  std::printf("\nsummary: %d assets over %d bundles through AssetModule::LoadAsync %.2f ms (CPU %.2f us per asset, "
              "%.0f frames), straight libzip read %.2f ms (CPU %.2f us per asset); ratio %.2f (goal <= %.1f: %s); "
              "the engine's own requests for the same entries %.2f ms (CPU %.2f us per asset, %.0f frames), ratio "
              "of the module path to them %.2f\n",
              kAssets, kBundles, loads, loadsCpu, loadsFrames, anchor, anchorCpu, ratio, kGoalRatio,
              ratio <= kGoalRatio ? "met" : "NOT met", engine, engineCpu, engineFrames, loads / engine);
  // A missed goal does not change the exit code; it shows only in the printed results.
  for (const auto* result : {&module, &moduleCpu, &moduleFrames, &requests, &requestsCpu}) DzBench::PrintResult(*result);
  return 0;
}
