// UpdateFiles end to end on the 20,000-entry file list: read the list from the patch folder, check
// every name, rebuild the patch map and collect the newer entries, in milliseconds per call.
//
// The anchor, measured in the same run and interleaved with it, is reading the same file into
// FileVersionConf and nothing else: the ratio shows what the checks and the patch map add to the read.
// The platform's own serialiser needs about 540 ms for the read alone (stated figure, not measured here).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "Result.h"
#include "TimeSummary.h"
#include "hotupdate/FileVersionConf.h"
#include "hotupdate/FileVersionModule.h"
#include "hotupdate/PatchFilePath.h"
#include "host/platform/Application.h"
#include "util/BinaryUtility.h"

namespace {

using namespace DarozEzud;
namespace fs = std::filesystem;

constexpr double kStatedPlatformReadMs = 540.0;

const std::string kFixture = std::string(DZ_FIXTURES_DIR) + "/nrbf/filelist_20000.bytes";

void BM_ReadFileList(benchmark::State& state) {
  const std::string path = PatchFilePath::LocalFilePath();
  for (auto _ : state) {
    auto conf = BinaryUtility::Read<FileVersionConf>(path);
    if (!conf || !conf->DataList || conf->DataList->size() != 20000) state.SkipWithError("the file list did not read");
    benchmark::DoNotOptimize(conf);
  }
}

void BM_UpdateFiles(benchmark::State& state) {
  FileVersionModule& module = FileVersionModule::Inst();
  const VersionCode version{1, 2, 10};
  for (auto _ : state) {
    auto newer = module.UpdateFiles(version);
    benchmark::DoNotOptimize(newer);
  }
  if (!module.PatchMap() || module.PatchMap()->empty()) state.SkipWithError("no patch map was built");
}

BENCHMARK(BM_ReadFileList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateFiles)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The anchor runs interleaved with ours at random, five times each, and the medians are compared:
  // neither gets a fresh heap or a quiet moment of the machine to itself. Flags given on the command
  // line come later and win.
  std::vector<char*> args(argv, argv + argc);
  char repetitions[] = "--benchmark_repetitions=5";
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  char aggregates[] = "--benchmark_report_aggregates_only=true";
  args.insert(args.begin() + 1, {repetitions, interleave, aggregates});
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

  std::string pattern = (fs::temp_directory_path() / "dz-filelistbench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    std::cerr << "cannot create a scratch folder\n";
    return 1;
  }
  const fs::path scratch(pattern);
  Host::Application::set_persistentDataPath(scratch.string());
  std::error_code error;
  fs::create_directories(PatchFilePath::AndroidPatchFolder(), error);
  fs::copy_file(kFixture, PatchFilePath::LocalFilePath(), error);
  if (error) {
    std::cerr << "cannot copy " << kFixture << ": " << error.message() << "\n";
    fs::remove_all(scratch);
    return 1;
  }

  DzBench::TimeSummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  fs::remove_all(scratch);

  const auto read = reporter.timePerIteration.find("BM_ReadFileList");
  const auto update = reporter.timePerIteration.find("BM_UpdateFiles");
  DzBench::Result result{.figure = "UpdateFiles on the 20,000-entry file list, end to end",
                         .unit = "ms",
                         .anchorName = "reading the same list alone",
                         .goalOp = "",
                         .goal = "none"};
  if (read == reporter.timePerIteration.end() || update == reporter.timePerIteration.end() || read->second <= 0) {
    std::cout << "summary: incomplete\n";
    DzBench::PrintNoResult(result, "a file list benchmark did not run or failed");
    return 1;
  }
  std::cout << "summary: UpdateFiles " << update->second << " ms per call, the read alone " << read->second
            << " ms; ratio UpdateFiles/read = " << update->second / read->second << "; "
            << kStatedPlatformReadMs / update->second
            << " times faster end to end than the platform serialiser's read alone (stated " << kStatedPlatformReadMs
            << " ms)\n";
  result.ours = update->second;
  result.anchor = read->second;
  result.note = "the platform serialiser's read alone is stated at 540 ms (not measured here)";
  DzBench::PrintResult(result);
  return 0;
}
