// Downloading patches from nginx, run as a separate process on loopback, so that only the client is
// measured: 200 files of about 1 MiB (200 MiB) and 2,000 files of 4 KiB.
//   DownloadModule with an MD5 check on every file, stepped by the host's frame loop paced at 60 frames
//   per second, timed from the hand-over until the last completion is reported;
//   beside curl --parallel --parallel-max 20 fetching the same URLs into files in the same run (timed
//   around the child process).
// The 1 MiB files are also fetched without the MD5 checks, to show what the digest costs, and by curl
// followed by an MD5 check of every file it wrote (one thread per core), the same work as the module's,
// shown for information beside the goal rows, which stay against bare curl.
// Each row also reports the CPU time of the client (the module's process, or curl) and of nginx.
// Every run, ours and curl's, starts after a sync, with nothing of the runs before left to write back.
// Prints both times and their ratio against the goals (for the 1 MiB files: at most curl's time on 2
// cores or fewer, at most 0.8 of it on more; for the 4 KiB files at most curl's time), and the peak
// memory of this process (the client alone) from the hand-over of the large downloads to their last
// completion against curl's over its whole run (at most 1.5 x).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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
#include "host/platform/Application.h"
#include "host/Player.h"
#include "net/DownloadModule.h"
#include "util/MD5Utility.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr double kMemoryGoal = 1.5;

struct PatchFile {
  std::string name;
  std::size_t size;
  std::string md5;
};

struct Patch {
  std::string folder;  // below the served root
  std::vector<PatchFile> files;
  std::int64_t bytes = 0;
};

fs::path gRoot;
Patch gLarge;
Patch gSmall;
int gPort = 0;
pid_t gServerPid = 0;

// `count` files: sizes around `size` in pairs that add up to twice it (exactly `size` when `spread` is 0).
Patch WriteFiles(const std::string& name, int count, std::size_t size, std::size_t spread) {
  Patch patch{name, {}, 0};
  const fs::path folder = gRoot / "server" / name;
  fs::create_directories(folder);
  std::mt19937_64 random(20240611);
  std::vector<std::uint64_t> block((size + spread) / 8 + 1);
  for (int i = 0; i < count; ++i) {
    const std::size_t delta = spread == 0 ? 0 : (static_cast<std::size_t>(i / 2) * 7919 % (spread / 1024)) * 1024;
    const std::size_t length = i % 2 == 0 ? size + delta : size - delta;
    for (auto& word : block) word = random();
    // Appended piece by piece: "f" + number + ".bin" in one expression trips a false GCC 12 warning.
    PatchFile file{"f", length, {}};
    file.name.append(std::to_string(i)).append(".bin");
    std::ofstream(folder / file.name, std::ios::binary).write(reinterpret_cast<const char*>(block.data()),
                                                              static_cast<std::streamsize>(length));
    file.md5 = DarozEzud::MD5Utility::GetFileMD5((folder / file.name).string());
    patch.bytes += static_cast<std::int64_t>(length);
    patch.files.push_back(std::move(file));
  }
  return patch;
}

std::string Url(const Patch& patch, const PatchFile& file) {
  return "http://127.0.0.1:" + std::to_string(gPort) + "/" + patch.folder + "/" + file.name;
}

// nginx in a process of its own, as a CDN's edge would serve the patch: one worker, files sent with
// sendfile, kept-alive connections; its pid, logs and temporary folders in the benchmark's folder.
class ServerProcess {
 public:
  explicit ServerProcess(const fs::path& root) {
    const fs::path dir = gRoot / "nginx";
    fs::create_directories(dir);
    for (int attempt = 0; attempt < 3 && port == 0; ++attempt) {
      const int candidate = FreePort();
      std::ofstream(dir / "nginx.conf")
          << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
          << "pid " << (dir / "nginx.pid").string() << ";\nerror_log " << (dir / "error.log").string() << ";\n"
          << "events { worker_connections 1024; }\n"
          << "http {\n  access_log off;\n  sendfile on;\n  tcp_nodelay on;\n  keepalive_requests 100000;\n"
          << "  default_type application/octet-stream;\n"
          << "  client_body_temp_path " << (dir / "body").string() << ";\n  proxy_temp_path " << (dir / "proxy").string()
          << ";\n  fastcgi_temp_path " << (dir / "fastcgi").string() << ";\n  uwsgi_temp_path " << (dir / "uwsgi").string()
          << ";\n  scgi_temp_path " << (dir / "scgi").string() << ";\n"
          << "  server {\n    listen 127.0.0.1:" << candidate << ";\n    root " << root.string() << ";\n  }\n}\n";
      std::vector<std::string> arguments{kNginx, "-p", dir.string() + "/", "-c", (dir / "nginx.conf").string()};
      std::vector<char*> argv;
      for (auto& argument : arguments) argv.push_back(argument.data());
      argv.push_back(nullptr);
      fs::remove(dir / "nginx.pid");
      if (::posix_spawn(&_pid, kNginx, nullptr, nullptr, argv.data(), environ) != 0) {
        _pid = 0;
        return;
      }
      // nginx writes its pid file once its socket is bound.
      const auto deadline = Clock::now() + std::chrono::seconds(5);
      while (Clock::now() < deadline && port == 0) {
        int status = 0;
        if (::waitpid(_pid, &status, WNOHANG) == _pid) {
          _pid = 0;
          break;
        }
        if (fs::exists(dir / "nginx.pid") && fs::file_size(dir / "nginx.pid") > 0) port = candidate;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
  }
  ~ServerProcess() {
    if (_pid == 0) return;
    ::kill(_pid, SIGQUIT);
    int status = 0;
    ::waitpid(_pid, &status, 0);
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  int port = 0;
  pid_t pid() const { return _pid; }

 private:
  static constexpr const char* kNginx = "/usr/sbin/nginx";

  // A loopback port that was free a moment ago.
  static int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int found = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      found = ntohs(address.sin_port);
    }
    ::close(fd);
    return found;
  }

  pid_t _pid = 0;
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

// CPU time a process has used, in ms: the scheduler's count in nanoseconds (nginx runs one thread, so
// its main thread's count is the whole process's); 0 once the process is gone.
double ProcessCpuMs(pid_t pid) {
  std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
  double nanoseconds = 0;
  schedstat >> nanoseconds;
  return nanoseconds / 1e6;
}

double ServerCpuMs() { return gServerPid == 0 ? 0 : ProcessCpuMs(gServerPid); }

double Ms(const timeval& time) { return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3; }

// The CPU time of this process, all threads, user and system, in ms.
double SelfCpuMs() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return Ms(usage.ru_utime) + Ms(usage.ru_stime);
}

// Starts this process's peak resident memory afresh from what it holds now.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Every run starts with nothing left to write back: the file system's journal and the disk are not
// still busy with the files of the run before, which would weigh on whichever client comes next.
void SettleDisk() { ::sync(); }

bool CheckFolder(const Patch& patch, const fs::path& folder, bool digests) {
  for (const auto& file : patch.files) {
    const fs::path path = folder / file.name;
    std::error_code error;
    if (fs::file_size(path, error) != file.size || error) return false;
    if (digests && DarozEzud::MD5Utility::GetFileMD5(path.string()) != file.md5) return false;
  }
  return true;
}

void BM_DownloadModule(benchmark::State& state, const Patch* patch, bool digests) {
  const fs::path target = gRoot / "patch";
  bool ok = true;
  // The heap the benchmark's own set-up freed goes back first: the peak is the client's.
  ::malloc_trim(0);
  double base = 0;
  double peak = 0;
  double clientCpu = 0;
  double serverCpu = 0;
  int frames = 0;
  for (auto _ : state) {
    fs::remove_all(target);
    SettleDisk();
    DarozEzud::DownloadModule::Inst().Init({});
    Host::Application::set_targetFrameRate(60);
    Host::Player player;
    player.Boot("Bench");
    player.AddFrameStepper([&frames] {
      ++frames;
      DarozEzud::DownloadModule::Inst().Update(16);
    });
    int left = static_cast<int>(patch->files.size());
    Clock::time_point last{};
    std::vector<std::shared_ptr<DarozEzud::DownloadUnit>> units;
    for (const auto& file : patch->files) {
      auto unit = std::make_shared<DarozEzud::DownloadUnit>();
      unit->Name = file.name;
      unit->DownUrl = Url(*patch, file);
      unit->SavePath = (target / file.name).string();
      unit->Size = static_cast<std::int32_t>(file.size);
      if (digests) unit->Md5 = file.md5;
      unit->CompleteHandle = [&](DarozEzud::DownloadUnit&) {
        if (--left == 0) {
          last = Clock::now();
          peak = std::max(peak, StatusMiB("self", "VmHWM"));
          Host::Application::Quit();
        }
      };
      unit->ErrorHandle = [&](DarozEzud::DownloadUnit& u, const std::string& msg) {
        std::cerr << "download error " << u.Name << ": " << msg << "\n";
      };
      units.push_back(std::move(unit));
    }
    // The peak covers the downloads alone, from the hand-over to the last completion: booting the
    // host and shutting it down (which saves its settings database) are not part of them.
    ResetPeak();
    if (base == 0) base = StatusMiB("self", "VmRSS");
    const double clientStart = SelfCpuMs();
    const double serverStart = ServerCpuMs();
    const auto start = Clock::now();
    for (auto& unit : units) unit->StartAsync();
    player.Run(600);
    clientCpu += SelfCpuMs() - clientStart;
    serverCpu += ServerCpuMs() - serverStart;
    player.Shutdown();
    DarozEzud::DownloadModule::Inst().Dispose();
    if (left != 0) ok = false;
    state.SetIterationTime(std::chrono::duration<double>((left == 0 ? last : Clock::now()) - start).count());
  }
  state.counters["peak_rss_MiB"] = peak;
  state.counters["base_rss_MiB"] = base;
  state.counters["client_cpu_ms"] = clientCpu / static_cast<double>(state.iterations());
  state.counters["server_cpu_ms"] = serverCpu / static_cast<double>(state.iterations());
  state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
  ok = ok && CheckFolder(*patch, target, digests);
  if (!ok) state.SkipWithError("the module did not put every file in place");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * patch->bytes);
}

// Runs curl and waits for it; its peak memory is read while it runs, as a child's figures from the
// kernel would start from this (much larger) process's. Adds the CPU time it used to `cpuMs`.
bool RunCurl(std::vector<std::string> arguments, double& peakMiB, double& cpuMs) {
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  rusage usage{};
  for (;;) {
    peakMiB = std::max(peakMiB, StatusMiB(std::to_string(pid), "VmHWM"));
    const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    if (done < 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  cpuMs += Ms(usage.ru_utime) + Ms(usage.ru_stime);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int CpuCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// Compares every file of `patch` in `folder` with its digest, on one thread per core; false at the
// first mismatch or unreadable file.
bool CheckDigests(const Patch& patch, const fs::path& folder) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> ok{true};
  std::vector<std::thread> threads;
  for (int i = 0; i < CpuCount(); ++i) {
    threads.emplace_back([&] {
      for (std::size_t at = next++; at < patch.files.size() && ok; at = next++) {
        const PatchFile& file = patch.files[at];
        if (DarozEzud::MD5Utility::GetFileMD5((folder / file.name).string()) != file.md5) ok = false;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  return ok;
}

// curl fetching every file, and with `digests` then checking each file's MD5 (timed together).
void BM_CurlParallel(benchmark::State& state, const Patch* patch, bool digests) {
  const fs::path target = gRoot / "curl";
  const fs::path config = gRoot / "curl.cfg";
  {
    std::ofstream out(config);
    for (const auto& file : patch->files) out << "url = \"" << Url(*patch, file) << "\"\noutput = \"" << (target / file.name).string() << "\"\n";
  }
  bool ok = true;
  double peakMiB = 0;
  double clientCpu = 0;
  double serverCpu = 0;
  for (auto _ : state) {
    fs::remove_all(target);
    SettleDisk();
    const double serverStart = ServerCpuMs();
    const double selfStart = SelfCpuMs();
    const auto start = Clock::now();
    ok = RunCurl({"curl", "--parallel", "--parallel-max", "20", "--no-progress-meter", "--fail", "--create-dirs", "-K",
                  config.string()},
                 peakMiB, clientCpu) && ok;
    serverCpu += ServerCpuMs() - serverStart;
    if (digests) ok = CheckDigests(*patch, target) && ok;
    const auto stop = Clock::now();
    clientCpu += SelfCpuMs() - selfStart;
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
  }
  ok = ok && CheckFolder(*patch, target, false);
  if (!ok) state.SkipWithError("curl did not fetch every file");
  state.counters["peak_rss_MiB"] = peakMiB;
  state.counters["client_cpu_ms"] = clientCpu / static_cast<double>(state.iterations());
  state.counters["server_cpu_ms"] = serverCpu / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * patch->bytes);
}

// Prints as the console reporter does and keeps each benchmark's mean time and peak memory.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  struct Figures {
    double seconds = 0;
    double peakMiB = 0;
    double baseMiB = 0;
    double clientCpuMs = 0;
    double serverCpuMs = 0;
    double frames = 0;
  };
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "mean") continue;
      Figures& figures = results[run.benchmark_name()];
      figures.seconds = run.GetAdjustedRealTime() / 1e3;
      const auto peak = run.counters.find("peak_rss_MiB");
      if (peak != run.counters.end()) figures.peakMiB = peak->second.value;
      const auto base = run.counters.find("base_rss_MiB");
      if (base != run.counters.end()) figures.baseMiB = base->second.value;
      const auto client = run.counters.find("client_cpu_ms");
      if (client != run.counters.end()) figures.clientCpuMs = client->second.value;
      const auto server = run.counters.find("server_cpu_ms");
      if (server != run.counters.end()) figures.serverCpuMs = server->second.value;
      const auto frames = run.counters.find("frames");
      if (frames != run.counters.end()) figures.frames = frames->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, Figures> results;

  // The figures of the benchmark whose name begins with `name` ("BM_CurlParallel/small"), or none.
  const Figures* Find(const std::string& name) const {
    for (const auto& [full, figures] : results) {
      if (full.rfind(name + "/", 0) == 0 || full == name) return &figures;
    }
    return nullptr;
  }
};

}  // namespace

BENCHMARK_CAPTURE(BM_DownloadModule, large, &gLarge, true)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK_CAPTURE(BM_DownloadModule, large_without_md5, &gLarge, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_CurlParallel, large, &gLarge, false)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK_CAPTURE(BM_CurlParallel, large_with_md5, &gLarge, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_DownloadModule, small, &gSmall, true)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK_CAPTURE(BM_CurlParallel, small, &gSmall, false)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

namespace {

// Prints the time figure of one patch; false when a run is missing.
bool ReportTime(const SummaryReporter& reporter, const std::string& patch, const std::string& figure, double goal,
                const std::string& goalText) {
  const auto* module = reporter.Find("BM_DownloadModule/" + patch);
  const auto* curl = reporter.Find("BM_CurlParallel/" + patch);
  DzBench::Result time{.figure = figure, .unit = "ms", .anchorName = "curl --parallel --parallel-max 20",
                       .goalOp = "<=", .goalRatio = goal, .goal = goalText};
  if (!module || !curl || curl->seconds <= 0) {
    std::printf("summary: %s: comparison incomplete\n", figure.c_str());
    DzBench::PrintNoResult(time, "a download benchmark did not run or failed");
    return false;
  }
  const double ratio = module->seconds / curl->seconds;
  std::printf("summary: %s on %d cores: DownloadModule %.0f ms, curl --parallel %.0f ms, ratio %.2f against the %.2f goal (%s)\n",
              figure.c_str(), CpuCount(), module->seconds * 1e3, curl->seconds * 1e3, ratio, goal,
              ratio <= goal ? "met" : "NOT met");
  time.ours = module->seconds * 1e3;
  time.anchor = curl->seconds * 1e3;
  time.note = std::to_string(CpuCount()) + " cores";
  DzBench::PrintResult(time);
  return true;
}

// Where the time goes: the CPU time per run of each client (the module's process, or curl with the
// digest checks of this process when it makes them) and of nginx while it served that client; for
// the module also the frames a run took, as its completions are reported once a frame.
void ReportCpu(const SummaryReporter& reporter) {
  for (const auto& [name, figures] : reporter.results) {
    const std::string shortName = name.substr(3, name.find("/iterations") - 3);
    std::printf("summary: CPU time per run of %s: client %.0f ms, nginx %.0f ms, together %.0f ms", shortName.c_str(),
                figures.clientCpuMs, figures.serverCpuMs, figures.clientCpuMs + figures.serverCpuMs);
    if (figures.frames > 0) std::printf(" (%.1f frames)", figures.frames);
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  DarozEzud::Log::SetSink(std::make_shared<DarozEzud::ConsoleLog>());
  Host::Application::set_internetReachability(Host::NetworkReachability::ReachableViaLocalAreaNetwork);
  std::string pattern = (fs::temp_directory_path() / "dz-downloadbench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::cerr << "cannot create the benchmark folder\n";
    return 1;
  }
  gRoot = pattern;
  gLarge = WriteFiles("large", 200, kMiB, 512 * 1024);
  gSmall = WriteFiles("small", 2000, 4096, 0);
  SummaryReporter reporter;
  {
    ServerProcess server(gRoot / "server");
    gPort = server.port;
    gServerPid = server.pid();
    if (gPort == 0) std::cerr << "nginx did not start (" << (gRoot / "nginx/error.log").string() << ")\n";
    if (gPort != 0) benchmark::RunSpecifiedBenchmarks(&reporter);
  }
  benchmark::Shutdown();
  fs::remove_all(gRoot);

  const bool few = CpuCount() <= 2;
  std::printf("\n");
  bool ok = ReportTime(reporter, "large", "download 200 files, 200 MiB, over loopback", few ? 1.0 : 0.8,
                       few ? "<= 1.0 x curl's time (2 cores or fewer)" : "<= 0.8 x curl's time (more than 2 cores)");
  // The same transfers without the digest: what the MD5 checks cost on these processors.
  if (const auto* bare = reporter.Find("BM_DownloadModule/large_without_md5"); bare && ok) {
    std::printf("summary: the same 200 files without MD5 checks: DownloadModule %.0f ms, ratio %.2f to curl\n",
                bare->seconds * 1e3, bare->seconds / reporter.Find("BM_CurlParallel/large")->seconds);
  }
  // For information: curl with the digest checks the module makes, the same work on both sides.
  DzBench::Result checked{.figure = "download 200 files, 200 MiB, over loopback, against curl followed by MD5 checks",
                          .unit = "ms",
                          .anchorName = "curl --parallel --parallel-max 20, then MD5 of every file",
                          .goalOp = "",
                          .goal = "none (information)"};
  const auto* large = reporter.Find("BM_DownloadModule/large");
  const auto* curlChecked = reporter.Find("BM_CurlParallel/large_with_md5");
  if (large && curlChecked && curlChecked->seconds > 0) {
    std::printf("summary: curl followed by MD5 checks of its 200 files (%d threads): %.0f ms; DownloadModule with MD5, ratio %.2f to it\n",
                CpuCount(), curlChecked->seconds * 1e3, large->seconds / curlChecked->seconds);
    checked.ours = large->seconds * 1e3;
    checked.anchor = curlChecked->seconds * 1e3;
    checked.note = std::to_string(CpuCount()) + " cores";
    DzBench::PrintResult(checked);
  } else {
    DzBench::PrintNoResult(checked, "a download benchmark did not run or failed");
  }
  ok = ReportTime(reporter, "small", "download 2,000 files of 4 KiB over loopback", 1.0, "<= 1.0 x curl's time") && ok;
  ReportCpu(reporter);

  DzBench::Result memory{.figure = "peak memory while downloading 200 MiB (the client process alone)",
                         .unit = "MiB",
                         .anchorName = "curl's peak memory",
                         .goalOp = "<=",
                         .goalRatio = kMemoryGoal,
                         .goal = "<= 1.5 x curl's"};
  const auto* module = reporter.Find("BM_DownloadModule/large");
  const auto* curl = reporter.Find("BM_CurlParallel/large");
  if (!module || !curl || curl->peakMiB <= 0) {
    DzBench::PrintNoResult(memory, "a download benchmark did not run or failed");
    return 1;
  }
  std::printf("summary: peak memory while downloading: this process %.1f MiB (%.1f MiB before the downloads began), "
              "curl %.1f MiB\n",
              module->peakMiB, module->baseMiB, curl->peakMiB);
  memory.ours = module->peakMiB;
  memory.anchor = curl->peakMiB;
  char before[64];
  std::snprintf(before, sizeof before, "%.1f MiB before the downloads began", module->baseMiB);
  memory.note = before;
  DzBench::PrintResult(memory);
  return ok ? 0 : 1;
}
