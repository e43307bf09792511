// Log lines per second through Log::Info into the file sink, beside spdlog's synchronous basic file
// sink writing the same 100-character message in the same run; prints the ratio for 1, 2, 4 and 8
// threads. In those runs the facade's console echo goes to a sink that drops it: the comparison is about
// the file path. The default configuration, the console on the standard output included (pointed at
// /dev/null, so that the terminal's speed is not measured), is measured beside the file-only figure.
#include <benchmark/benchmark.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Result.h"
#include "diagnostics/FileLog.h"
#include "diagnostics/Log.h"
#include "host/platform/Console.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kText =
    "player 1024 entered room 77 with 3 items; latency 48 ms, frame 16.7 ms, memory 812 MiB, all ok: yes!";
static_assert(kText.size() == 100);
const std::string kMessage(kText);

fs::path g_root;
int g_runs = 0;
std::shared_ptr<spdlog::logger> g_spdlog;

// A fresh directory for each run, so that every run starts from an empty buffer and no file grows across runs.
fs::path RunDirectory() { return g_root / std::to_string(++g_runs); }

void DropConsole(Host::LogSeverity, std::string_view) {}

void BM_FileLogInfo(benchmark::State& state) {
  fs::path dir;
  if (state.thread_index() == 0) {
    dir = RunDirectory();
    DarozEzud::Log::SetSink(std::make_shared<DarozEzud::FileLog>(dir.string()));
    DarozEzud::Log::Initialize();
  }
  for (auto _ : state) DarozEzud::Log::Info(kMessage);
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) {
    DarozEzud::Log::Dispose();
    fs::remove_all(dir);
  }
}

// What every Log::Info does in a game: the file record and the console line on the standard output.
void BM_DefaultLogInfo(benchmark::State& state) {
  fs::path dir;
  int savedOut = -1, savedErr = -1;
  if (state.thread_index() == 0) {
    dir = RunDirectory();
    std::fflush(stdout);
    std::fflush(stderr);
    savedOut = ::dup(STDOUT_FILENO);
    savedErr = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::close(null);
    Host::Console::SetSink({});
    DarozEzud::Log::SetSink(std::make_shared<DarozEzud::FileLog>(dir.string()));
    DarozEzud::Log::Initialize();
  }
  for (auto _ : state) DarozEzud::Log::Info(kMessage);
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) {
    DarozEzud::Log::Dispose();
    Host::Console::Flush();
    Host::Console::SetSink(DropConsole);
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(savedOut, STDOUT_FILENO);
    ::dup2(savedErr, STDERR_FILENO);
    ::close(savedOut);
    ::close(savedErr);
    fs::remove_all(dir);
  }
}

void BM_SpdlogInfo(benchmark::State& state) {
  fs::path dir;
  if (state.thread_index() == 0) {
    dir = RunDirectory();
    g_spdlog = spdlog::basic_logger_mt("bench" + std::to_string(g_runs), (dir / "spdlog.log").string());
  }
  for (auto _ : state) g_spdlog->info(kMessage);
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) {
    g_spdlog->flush();
    spdlog::drop(g_spdlog->name());
    g_spdlog.reset();
    fs::remove_all(dir);
  }
}

constexpr int kThreadCounts[] = {1, 2, 4, 8};

BENCHMARK(BM_FileLogInfo)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(BM_SpdlogInfo)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(BM_DefaultLogInfo)->Threads(1)->Threads(4)->UseRealTime();

// Prints the usual table, then the file sink's throughput over spdlog's for each thread count.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // With repetitions the median stands for the benchmark; otherwise its one run does.
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (!median && (run.run_type != Run::RT_Iteration || run.repetitions > 1)) continue;
      const auto rate = run.counters.find("items_per_second");
      if (rate == run.counters.end()) continue;
      const std::string name = run.run_name.function_name;
      (name == "BM_FileLogInfo" ? _ours : name == "BM_SpdlogInfo" ? _anchor : _default)[run.threads] = rate->second.value;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [threads, ours] : _ours) {
      const auto anchor = _anchor.find(threads);
      if (anchor == _anchor.end() || anchor->second <= 0) continue;
      std::printf("file sink / spdlog basic file sink, %d thread(s): %.0f / %.0f lines/s = %.2f\n", threads, ours,
                  anchor->second, ours / anchor->second);
    }
    for (const int threads : kThreadCounts) {
      const std::string count = std::to_string(threads) + (threads == 1 ? " thread" : " threads");
      DzBench::Result result{.figure = "Log::Info lines into the file sink, " + count,
                             .unit = "lines/s",
                             .anchorName = "spdlog basic file sink",
                             .goalOp = ">=",
                             .goalRatio = 1,
                             .goal = "at least spdlog's throughput"};
      Print(result, _ours, _anchor, threads);
    }
    // The console costs what it costs, but not more than the file record itself.
    for (const int threads : {1, 4}) {
      const std::string count = std::to_string(threads) + (threads == 1 ? " thread" : " threads");
      DzBench::Result result{.figure = "Log::Info in the default configuration (file and console), " + count,
                             .unit = "lines/s",
                             .anchorName = "file sink alone",
                             .goalOp = ">=",
                             .goalRatio = 0.5,
                             .goal = "within 2 x of the file sink alone"};
      Print(result, _default, _ours, threads);
    }
  }

 private:
  static void Print(DzBench::Result result, const std::map<int, double>& ours, const std::map<int, double>& anchor,
                    int threads) {
    const auto measured = ours.find(threads);
    const auto reference = anchor.find(threads);
    if (measured == ours.end() || reference == anchor.end()) {
      DzBench::PrintNoResult(result, "a log benchmark did not run or failed");
      return;
    }
    result.ours = measured->second;
    result.anchor = reference->second;
    DzBench::PrintResult(result);
  }

  std::map<int, double> _ours, _anchor, _default;
};

}  // namespace

int main(int argc, char** argv) {
  char pattern[] = "/tmp/dz-bench-log-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  g_root = pattern;
  Host::Console::SetSink(DropConsole);

  // The machine's other work moves single runs by several per cent: by default each benchmark runs five
  // times, interleaved at random with its anchor, and the medians are compared. Flags given on the
  // command line come later and win.
  std::vector<char*> args(argv, argv + argc);
  char repetitions[] = "--benchmark_repetitions=5";
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  char aggregates[] = "--benchmark_report_aggregates_only=true";
  args.insert(args.begin() + 1, {repetitions, interleave, aggregates});
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  fs::remove_all(g_root);
  return 0;
}
