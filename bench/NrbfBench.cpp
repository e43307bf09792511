// Reading the 20,000-entry file list (a binary object-graph document of 2 MB) into FileVersionConf, in
// milliseconds per read, from memory and from the file, freeing the result included, as every real
// read ends; the document-model read alone; one read in a fresh process, as a game pays it at start,
// with the peak memory it takes; and FileVersionModule::UpdateFiles on that list in a patch folder.
//
// The anchor is the platform's own binary serialiser, which cannot run on this machine: its figure is
// the stated one, about 540 ms per read of this file on this kind of machine. The goal is under 10 ms,
// and a peak of at most three times the file's size.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "Result.h"
#include "TimeSummary.h"
#include "core/Singleton.h"
#include "host/platform/Application.h"
#include "hotupdate/FileVersionConf.h"
#include "hotupdate/FileVersionModule.h"
#include "hotupdate/PatchFilePath.h"
#include "util/BinaryUtility.h"
#include "util/NrbfReader.h"

extern char** environ;

namespace {

using namespace DarozEzud;

constexpr double kStatedAnchorMs = 540.0;
constexpr double kGoalMs = 10.0;
constexpr double kGoalPeakRatio = 3.0;
constexpr int kFreshRuns = 7;
constexpr const char* kFreshFlag = "--fresh-read";

const std::string kFile = std::string(DZ_FIXTURES_DIR) + "/nrbf/filelist_20000.bytes";

const std::vector<std::uint8_t>& Document() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::ifstream in(kFile, std::ios::binary);
    return std::vector<std::uint8_t>{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }();
  return bytes;
}

template <class Read>
void ReadFileList(benchmark::State& state, Read read) {
  for (auto _ : state) {
    auto conf = read();
    if (!conf || conf->DataList->size() != 20000) state.SkipWithError("the file list did not read");
    conf.reset();
  }
}

void BM_ReadFileListFromMemory(benchmark::State& state) {
  ReadFileList(state, [] { return BinaryUtility::Read<FileVersionConf>(Document()); });
}

void BM_ReadFileListFromFile(benchmark::State& state) {
  ReadFileList(state, [] { return BinaryUtility::Read<FileVersionConf>(kFile); });
}

void BM_ReadDocumentModel(benchmark::State& state) {
  for (auto _ : state) {
    NrbfDocument document = NrbfReader::Read(Document());
    benchmark::DoNotOptimize(document);
  }
}

// The list as the server's file list in a scratch patch folder; entries newer than 1.2.0 are listed.
void BM_UpdateFiles(benchmark::State& state) {
  const auto folder = std::filesystem::temp_directory_path() / "dz-nrbf-bench";
  std::filesystem::create_directories(folder);
  Host::Application::set_persistentDataPath(folder.string());
  std::filesystem::create_directories(PatchFilePath::AndroidPatchFolder());
  std::filesystem::copy_file(kFile, PatchFilePath::ServerVersionFilePath(), std::filesystem::copy_options::overwrite_existing);
  const VersionCode base{1, 2, 0};
  for (auto _ : state) {
    auto newer = FileVersionModule::Inst().UpdateFiles(base);
    if (newer.empty()) state.SkipWithError("the file list did not read");
  }
  SingletonRegistry::DestroyAll();
  std::filesystem::remove_all(folder);
}

BENCHMARK(BM_ReadFileListFromMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFileListFromFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDocumentModel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateFiles)->Unit(benchmark::kMillisecond);

// A figure of /proc/self/status in KiB ("VmRSS", "VmHWM").
long StatusKiB(const std::string& key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(key + ":")) return std::stol(line.substr(key.size() + 1));
  }
  return -1;
}

// The child's part: one read from the file, as at a game's start, printed as "<ms> <peak KiB>", the
// peak being how far the resident set rose above where it stood before the read.
int FreshRead() {
  {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";  // starts the high-water mark again from the current resident set
  }
  const long before = StatusKiB("VmRSS");
  const auto start = std::chrono::steady_clock::now();
  auto conf = BinaryUtility::Read<FileVersionConf>(kFile);
  const bool ok = conf && conf->DataList && conf->DataList->size() == 20000;
  conf.reset();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const long peak = StatusKiB("VmHWM") - before;
  if (!ok || before < 0) return 1;
  std::printf("%.4f %ld\n", ms, peak);
  return 0;
}

struct FreshFigures {
  double ms = 0;
  double peakKiB = 0;
  bool ok = false;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Runs this program again as a fresh process for each read and takes the medians.
FreshFigures MeasureFreshReads() {
  std::vector<double> times, peaks;
  for (int run = 0; run < kFreshRuns; ++run) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_addclose(&actions, fds[0]);
    char self[] = "/proc/self/exe";
    char flag[] = "--fresh-read";
    char* argv[] = {self, flag, nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string output;
    char buffer[256];
    for (ssize_t n; spawned == 0 && (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    double ms = 0;
    long peak = 0;
    if (std::sscanf(output.c_str(), "%lf %ld", &ms, &peak) != 2) return {};
    times.push_back(ms);
    peaks.push_back(static_cast<double>(peak));
  }
  return {Median(times), Median(peaks), true};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == kFreshFlag) return FreshRead();
  if (Document().empty()) {
    std::cerr << "cannot read " << kFile << "\n";
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  DzBench::TimeSummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const std::pair<const char*, const char*> figures[] = {
      {"BM_ReadFileListFromMemory", "read the 20,000-entry file list from memory, freeing included"},
      {"BM_ReadFileListFromFile", "read the 20,000-entry file list from its file, freeing included"}};
  const std::string note = "the platform serialiser is stated at 540 ms per read (not measured here)";
  for (const auto& [name, figure] : figures) {
    const auto it = reporter.timePerIteration.find(name);
    DzBench::Result result{.figure = figure, .unit = "ms", .anchor = kGoalMs, .anchorName = "goal value",
                           .goalOp = "<", .goalRatio = 1, .goal = "< 10 ms", .note = note};
    if (it == reporter.timePerIteration.end() || it->second <= 0) {
      DzBench::PrintNoResult(result, "the read benchmark did not run or failed");
      continue;
    }
    std::cout << name << ": " << it->second << " ms per read (goal < " << kGoalMs << " ms); "
              << kStatedAnchorMs / it->second << " times faster than the platform serialiser's stated figure\n";
    result.ours = it->second;
    DzBench::PrintResult(result);
  }
  if (const auto it = reporter.timePerIteration.find("BM_UpdateFiles"); it != reporter.timePerIteration.end()) {
    std::cout << "BM_UpdateFiles: " << it->second << " ms per call, end to end, reading the list included\n";
  }

  const double fileKiB = static_cast<double>(Document().size()) / 1024;
  const FreshFigures fresh = MeasureFreshReads();
  DzBench::Result time{.figure = "one read of the file list from its file in a fresh process", .unit = "ms",
                       .anchor = kGoalMs, .anchorName = "goal value", .goalOp = "<", .goalRatio = 1,
                       .goal = "< 10 ms", .note = "median of " + std::to_string(kFreshRuns) + " processes"};
  DzBench::Result peak{.figure = "peak memory of that read (resident set above its start)", .unit = "KiB",
                       .anchor = fileKiB, .anchorName = "the file's size", .goalOp = "<=", .goalRatio = kGoalPeakRatio,
                       .goal = "<= 3 x the file's size",
                       .note = "the result itself, freed at the end, counts: the high-water mark holds it"};
  if (!fresh.ok) {
    DzBench::PrintNoResult(time, "a fresh-process read failed");
    DzBench::PrintNoResult(peak, "a fresh-process read failed");
    return 1;
  }
  std::cout << "fresh process: " << fresh.ms << " ms per read, peak +" << fresh.peakKiB << " KiB for a file of "
            << fileKiB << " KiB (" << fresh.peakKiB / fileKiB << " x)\n";
  time.ours = fresh.ms;
  peak.ours = fresh.peakKiB;
  DzBench::PrintResult(time);
  DzBench::PrintResult(peak);
  return 0;
}
