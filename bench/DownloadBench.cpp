// Downloading a patch of 200 files, 200 MiB in all, from a loopback HTTP server in this program:
//   DownloadModule with an MD5 check on every file, stepped by the host's frame loop paced at 60 frames
//   per second, timed from the hand-over until the last completion is reported;
//   beside curl --parallel --parallel-max 20 fetching the same URLs into files in the same run (timed
//   around the child process).
// Prints both times, the ratio against the 1.25 goal and the peak memory of this process (which also
// runs the server) during the downloads and of curl.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Result.h"
#include "diagnostics/ConsoleLog.h"
#include "diagnostics/Log.h"
#include "host/Application.h"
#include "host/Player.h"
#include "net/DownloadModule.h"
#include "util/MD5Utility.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Writes 200 random files with known sizes and digests, serves them from an in-process HTTP server
// and lets two benchmarks fetch the same set into separate subfolders of one scratch folder.
// gRoot, gFiles and gPort carry the shared state: main fills them in that order before the
// benchmarks run, and Url and CheckFolder read them. Each benchmark clears its target before every
// iteration and checks the last iteration's files after the timed loop. A failed check keeps that
// benchmark out of SummaryReporter's results, from which main builds the comparison.
constexpr int kFiles = 200;
constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::size_t kPiece = 64 * 1024;
constexpr double kGoal = 1.25;

struct PatchFile {
  std::string name;
  std::size_t size;
  std::string md5;
};

fs::path gRoot;
std::vector<PatchFile> gFiles;
int gPort = 0;

// Sizes around 1 MiB in pairs that add up to 2 MiB, so the patch is exactly 200 MiB.
std::vector<PatchFile> WriteFiles(const fs::path& folder) {
  fs::create_directories(folder);
  // The fixed seed gives the same file contents on each run of the program.
  std::mt19937_64 random(20240611);
  std::vector<std::uint64_t> block(kMiB / 8 * 2);
  std::vector<PatchFile> files;
  for (int i = 0; i < kFiles; ++i) {
    // Both files of a pair share one delta because i / 2 is equal for them. For files 2 and 3 it
    // is 7919 % 512 = 239 KiB, giving 1263 and 785 KiB, together 2048 KiB. The largest delta is
    // 511 KiB, so sizes stay within 513 to 1535 KiB and fit the 2 MiB block.
    const std::size_t delta = (static_cast<std::size_t>(i / 2) * 7919 % 512) * 1024;
    const std::size_t size = i % 2 == 0 ? kMiB + delta : kMiB - delta;
    for (auto& word : block) word = random();
    // Appended piece by piece: "f" + number + ".bin" in one expression trips a false GCC 12 warning.
    PatchFile file{"f", size, {}};
    file.name.append(std::to_string(i)).append(".bin");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read back for its digest.
    std::ofstream(folder / file.name, std::ios::binary).write(reinterpret_cast<const char*>(block.data()),
                                                              static_cast<std::streamsize>(size));
    file.md5 = DarozEzud::MD5Utility::GetFileMD5((folder / file.name).string());
    files.push_back(std::move(file));
  }
  return files;
}

std::string Url(const PatchFile& file) { return "http://127.0.0.1:" + std::to_string(gPort) + "/" + file.name; }

// Files of a folder with HEAD and open-ended byte ranges, streamed from disk in 64 KiB pieces.
class FolderServer {
 public:
  explicit FolderServer(fs::path folder) : _folder(std::move(folder)) {
    // The server takes ownership of the raw pointer. A worker stays with its connection while that
    // is kept alive, so the pool must be larger than the number of connections open at once, or
    // further clients would wait for a free thread.
    _server.new_task_queue = [] { return new httplib::ThreadPool(64); };
    _server.set_keep_alive_max_count(100000);
    _server.Get(R"(/([^/]+))", [this](const httplib::Request& request, httplib::Response& response) { Serve(request, response); });
    int listening = -1;
    // The callback runs inside bind_to_any_port, while the captured local is still alive, and
    // hands out the descriptor that the second listen call below needs.
    _server.set_socket_options([&listening](int fd) {
      const int on = 1;
      ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
      listening = fd;
    });
    _port = _server.bind_to_any_port("127.0.0.1");
    // The library listens with a backlog of 5; twenty connections opened at once would lose some of
    // their first packets and wait a second for the retry.
    if (listening >= 0) ::listen(listening, SOMAXCONN);
    // The constructor returns only once the accept loop is running, so a caller can use the port
    // at once and the destructor's stop acts on a running server.
    _listener = std::thread([this] { _server.listen_after_bind(); });
    while (!_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // stop makes listen_after_bind return and join waits for that; destroying a std::thread that is
  // still joinable would end the program.
  ~FolderServer() {
    _server.stop();
    _listener.join();
  }
  int port() const { return _port; }

 private:
  // Runs on the pool's threads, several calls at a time. They share only _folder, which is not
  // changed after construction, and each call opens its own descriptor.
  void Serve(const httplib::Request& request, httplib::Response& response) {
    const fs::path path = _folder / request.matches[1].str();
    std::error_code error;
    const auto size = static_cast<std::size_t>(fs::file_size(path, error));
    if (error) {
      response.status = 404;
      return;
    }
    std::size_t start = 0;
    // An open-ended range such as bytes=1000- arrives as the pair (1000, -1), so start becomes
    // 1000. For a request without a range, or with a range of another shape, it stays 0.
    if (request.ranges.size() == 1 && request.ranges[0].second < 0) start = static_cast<std::size_t>(request.ranges[0].first);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || start > size) {
      if (fd >= 0) ::close(fd);
      response.status = 416;
      return;
    }
    // The content provider is stored as a std::function, which must be copyable, and runs after
    // Serve has returned. Shared ownership keeps the descriptor open until the last copy of the
    // provider is gone, then closes it once.
    auto file = std::shared_ptr<int>(new int(fd), [](int* f) {
      ::close(*f);
      delete f;
    });
    response.status = start > 0 ? 206 : 200;
    response.set_content_provider(size - start, "application/octet-stream",
                                  [file, start](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                    char piece[kPiece];
                                    // The server calls this repeatedly with an advancing offset
                                    // and the length still to send; each call delivers at most one
                                    // piece. pread takes its position from the arguments, so no
                                    // file position is kept between calls. End of file or a read
                                    // error returns false, which breaks off the response.
                                    const ssize_t got = ::pread(*file, piece, std::min(length, kPiece),
                                                                static_cast<off_t>(start + offset));
                                    return got > 0 && sink.write(piece, static_cast<std::size_t>(got));
                                  });
  }

  fs::path _folder;
  httplib::Server _server;
  std::thread _listener;
  int _port = 0;
};

// A memory figure of a process's status file ("VmHWM", "VmRSS") in MiB; 0 once the process is gone.
double StatusMiB(const std::string& pid, const std::string& key) {
  std::ifstream status("/proc/" + pid + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // The colon makes the whole key match, not just a prefix. stod skips the blanks and stops at
    // the unit, so "VmHWM:  204800 kB" gives 204800 / 1024 = 200 MiB.
    if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1)) / 1024.0;
  }
  return 0;
}

// Starts this process's peak resident memory afresh from what it holds now.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

bool CheckFolder(const fs::path& folder, bool digests) {
  for (const auto& file : gFiles) {
    const fs::path path = folder / file.name;
    std::error_code error;
    // On failure file_size returns the largest possible value, which already differs from the
    // expected size, so a missing file fails here without an exception.
    if (fs::file_size(path, error) != file.size || error) return false;
    if (digests && DarozEzud::MD5Utility::GetFileMD5(path.string()) != file.md5) return false;
  }
  return true;
}

void BM_DownloadModule(benchmark::State& state) {
  const fs::path target = gRoot / "patch";
  bool ok = true;
  // The peak restarts after the files were written and hashed, so that work does not count as
  // download memory.
  ResetPeak();
  const double base = StatusMiB("self", "VmRSS");
  for (auto _ : state) {
    fs::remove_all(target);
    DarozEzud::DownloadModule::Inst().Init({});
    Host::Application::set_targetFrameRate(60);
    Host::Player player;
    player.Boot("Bench");
    player.AddFrameStepper([] { DarozEzud::DownloadModule::Inst().Update(16); });
    int left = kFiles;
    Clock::time_point last{};
    std::vector<std::shared_ptr<DarozEzud::DownloadUnit>> units;
    for (const auto& file : gFiles) {
      auto unit = std::make_shared<DarozEzud::DownloadUnit>();
      unit->Name = file.name;
      unit->DownUrl = Url(file);
      unit->SavePath = (target / file.name).string();
      unit->Size = static_cast<std::int32_t>(file.size);
      unit->Md5 = file.md5;
      // Captures locals of the iteration by reference; they outlive Run, Shutdown and Dispose,
      // which all come before the end of the loop body. The last of the 200 completions records
      // the time and asks the loop to quit.
      unit->CompleteHandle = [&](DarozEzud::DownloadUnit&) {
        if (--left == 0) {
          last = Clock::now();
          Host::Application::Quit();
        }
      };
      // An error does not lower left, so a file that never completes keeps it above zero and the
      // iteration counts as failed.
      unit->ErrorHandle = [&](DarozEzud::DownloadUnit& u, const std::string& msg) {
        std::cerr << "download error " << u.Name << ": " << msg << "\n";
      };
      units.push_back(std::move(unit));
    }
    // The units are built before the clock starts, so only the hand-over and the downloads are
    // timed.
    const auto start = Clock::now();
    for (auto& unit : units) unit->StartAsync();
    player.Run(600);
    player.Shutdown();
    DarozEzud::DownloadModule::Inst().Dispose();
    if (left != 0) ok = false;
    // Uses the moment of the last completion, which leaves out the player's shutdown and the
    // module's disposal. If files are missing, the current time stands in and the run is rejected
    // below.
    state.SetIterationTime(std::chrono::duration<double>((left == 0 ? last : Clock::now()) - start).count());
  }
  // Read before CheckFolder, so hashing the results cannot raise the reported peak.
  state.counters["peak_rss_MiB"] = StatusMiB("self", "VmHWM");
  state.counters["base_rss_MiB"] = base;
  ok = ok && CheckFolder(target, true);
  if (!ok) state.SkipWithError("the module did not put every file in place");
  // The pairs average exactly 1 MiB per file, so three iterations count 3 x 200 MiB = 629,145,600
  // bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFiles * static_cast<std::int64_t>(kMiB));
}

// Runs curl and waits for it; its peak memory is read while it runs, as a child's figures from the
// kernel would start from this (much larger) process's.
bool RunCurl(std::vector<std::string> arguments, double& peakMiB) {
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  for (;;) {
    // The child is not reaped until waitpid reports it, so its pid cannot pass to another process
    // before this read. Once it has exited, the memory line is gone and the figure is 0; max keeps
    // the earlier peak.
    peakMiB = std::max(peakMiB, StatusMiB(std::to_string(pid), "VmHWM"));
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_CurlParallel(benchmark::State& state) {
  const fs::path target = gRoot / "curl";
  const fs::path config = gRoot / "curl.cfg";
  {
    std::ofstream out(config);
    for (const auto& file : gFiles) out << "url = \"" << Url(file) << "\"\noutput = \"" << (target / file.name).string() << "\"\n";
  }
  bool ok = true;
  double peakMiB = 0;
  for (auto _ : state) {
    fs::remove_all(target);
    const auto start = Clock::now();
    // RunCurl stands first so that it still runs after an earlier failure. --create-dirs is needed
    // because the target was just removed, and --fail turns HTTP errors into a failing exit code.
    ok = RunCurl({"curl", "--parallel", "--parallel-max", "20", "--no-progress-meter", "--fail", "--create-dirs", "-K",
                  config.string()},
                 peakMiB) && ok;
    const auto stop = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
  }
  ok = ok && CheckFolder(target, false);
  if (!ok) state.SkipWithError("curl did not fetch every file");
  state.counters["peak_rss_MiB"] = peakMiB;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFiles * static_cast<std::int64_t>(kMiB));
}

// Prints as the console reporter does and keeps each benchmark's mean time and peak memory.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  struct Figures {
    double seconds = 0;
    double peakMiB = 0;
    double baseMiB = 0;
  };
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      // With repetitions the mean arrives after the single runs and overwrites them; other
      // aggregates are skipped.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "mean") continue;
      // function_name leaves out suffixes for iterations and manual time, so main can look up the
      // plain function name.
      Figures& figures = results[run.run_name.function_name];
      // Both benchmarks report in milliseconds, so 240 becomes 0.24 seconds.
      figures.seconds = run.GetAdjustedRealTime() / 1e3;
      const auto peak = run.counters.find("peak_rss_MiB");
      if (peak != run.counters.end()) figures.peakMiB = peak->second.value;
      const auto base = run.counters.find("base_rss_MiB");
      if (base != run.counters.end()) figures.baseMiB = base->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, Figures> results;
};

}  // namespace

BENCHMARK(BM_DownloadModule)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_CurlParallel)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  DarozEzud::Log::SetSink(std::make_shared<DarozEzud::ConsoleLog>());
  Host::Application::set_internetReachability(Host::NetworkReachability::ReachableViaLocalAreaNetwork);
  std::string pattern = (fs::temp_directory_path() / "dz-downloadbench-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so pattern then holds the real path.
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::cerr << "cannot create the benchmark folder\n";
    return 1;
  }
  gRoot = pattern;
  gFiles = WriteFiles(gRoot / "server");
  SummaryReporter reporter;
  {
    // The scope ends the server before its folder is deleted.
    FolderServer server(gRoot / "server");
    gPort = server.port();
    benchmark::RunSpecifiedBenchmarks(&reporter);
  }
  benchmark::Shutdown();
  fs::remove_all(gRoot);

  const auto module = reporter.results.find("BM_DownloadModule");
  const auto curl = reporter.results.find("BM_CurlParallel");
  DzBench::Result time{.figure = "download 200 files, 200 MiB, over loopback",
                       .unit = "ms",
                       .anchorName = "curl --parallel --parallel-max 20",
                       .goalOp = "<=",
                       .goalRatio = kGoal,
                       .goal = "<= 1.25 x curl's time"};
  DzBench::Result memory{.figure = "peak memory while downloading (this process, server included)",
                         .unit = "MiB",
                         .anchorName = "curl's peak memory",
                         .goalOp = "",
                         .goal = "none"};
  // The test for zero also protects the division below.
  if (module == reporter.results.end() || curl == reporter.results.end() || curl->second.seconds <= 0) {
    std::printf("\nsummary: download comparison incomplete\n");
    DzBench::PrintNoResult(time, "a download benchmark did not run or failed");
    DzBench::PrintNoResult(memory, "a download benchmark did not run or failed");
    return 1;
  }
  // For example, 0.30 s against 0.25 s gives 1.20, which meets the goal. A missed goal is printed
  // but still exits with 0; only an incomplete comparison returns 1.
  const double ratio = module->second.seconds / curl->second.seconds;
  std::printf("\nsummary: DownloadModule %.0f ms, curl --parallel %.0f ms, ratio %.2f against the %.2f goal (%s)\n",
              module->second.seconds * 1e3, curl->second.seconds * 1e3, ratio, kGoal, ratio <= kGoal ? "met" : "NOT met");
  std::printf("summary: peak memory while downloading: this process %.1f MiB (server and module; %.1f MiB before the "
              "downloads began), curl %.1f MiB\n",
              module->second.peakMiB, module->second.baseMiB, curl->second.peakMiB);
  time.ours = module->second.seconds * 1e3;
  time.anchor = curl->second.seconds * 1e3;
  DzBench::PrintResult(time);
  memory.ours = module->second.peakMiB;
  memory.anchor = curl->second.peakMiB;
  char before[64];
  std::snprintf(before, sizeof before, "%.1f MiB before the downloads began", module->second.baseMiB);
  memory.note = before;
  DzBench::PrintResult(memory);
  return 0;
}
