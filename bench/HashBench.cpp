// Throughput of the two hashes the framework runs over whole files and asset names:
//   CRC32::GetCRC32 over 64 MiB in memory, against the 1 GB/s goal;
//   MD5Utility::GetFileMD5 over a 512 MiB temporary file, against the system's md5sum reading the
//   same file in the same run (timed with a monotonic clock around the child process).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Result.h"
#include "util/CRC32.h"
#include "util/MD5Utility.h"

namespace {

constexpr std::size_t kCrcBytes = std::size_t{64} << 20;
constexpr std::size_t kFileBytes = std::size_t{512} << 20;
constexpr double kCrcGoalBytesPerSecond = 1e9;

std::string gFilePath;
std::string gSystemDigest;

std::vector<std::uint8_t> RandomBytes(std::size_t size) {
  std::mt19937_64 random(20240611);
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    const std::uint64_t value = random();
    for (int k = 0; k < 8; ++k) bytes[i + k] = static_cast<std::uint8_t>(value >> (8 * k));
  }
  return bytes;
}

// A 512 MiB file of pseudo-random blocks in the temp folder; its path goes to gFilePath.
bool CreateTempFile() {
  std::string pattern = (std::filesystem::temp_directory_path() / "dz-hashbench-XXXXXX").string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return false;
  gFilePath = pattern;
  std::vector<std::uint8_t> block = RandomBytes(std::size_t{1} << 20);
  bool ok = true;
  for (std::size_t written = 0; ok && written < kFileBytes; written += block.size()) {
    block[0] = static_cast<std::uint8_t>(written >> 20);  // no two blocks alike
    ok = ::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size());
  }
  ::close(fd);
  return ok;
}

// Runs md5sum over the file and returns the digest it printed.
std::string RunMd5sum() {
  std::FILE* pipe = ::popen(("md5sum '" + gFilePath + "'").c_str(), "r");
  if (pipe == nullptr) return {};
  char digest[33] = {};
  const std::size_t got = std::fread(digest, 1, 32, pipe);
  char rest[256];
  while (std::fread(rest, 1, sizeof rest, pipe) > 0) {
  }
  ::pclose(pipe);
  return std::string(digest, got);
}

void BM_CRC32(benchmark::State& state) {
  static const std::vector<std::uint8_t> data = RandomBytes(kCrcBytes);
  for (auto _ : state) benchmark::DoNotOptimize(DarozEzud::CRC32::GetCRC32(data));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kCrcBytes));
}

void BM_GetFileMD5(benchmark::State& state) {
  std::string digest;
  for (auto _ : state) {
    digest = DarozEzud::MD5Utility::GetFileMD5(gFilePath);
    benchmark::DoNotOptimize(digest);
  }
  if (digest != gSystemDigest) state.SkipWithError(("digest differs from md5sum: " + digest).c_str());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}

void BM_Md5sumCommand(benchmark::State& state) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const std::string digest = RunMd5sum();
    const auto stop = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(digest);
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}

// Prints as the console reporter does and keeps each benchmark's bytes per second for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const auto rate = run.counters.find("bytes_per_second");
      if (rate == run.counters.end()) continue;
      // With repetitions the mean stands for the benchmark; otherwise the single run does.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "mean") continue;
      rates[run.run_name.function_name] = rate->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> rates;
};

}  // namespace

BENCHMARK(BM_CRC32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetFileMD5)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Md5sumCommand)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!CreateTempFile()) {
    std::cerr << "cannot create the 512 MiB temporary file\n";
    if (!gFilePath.empty()) std::filesystem::remove(gFilePath);
    return 1;
  }
  // Both sides read the file from the page cache: one warm-up pass, which also gives the reference digest.
  gSystemDigest = RunMd5sum();

  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::filesystem::remove(gFilePath);

  const double mb = 1e6;
  auto rate = [&](const char* name) {
    const auto found = reporter.rates.find(name);
    return found == reporter.rates.end() ? 0.0 : found->second;
  };
  const double crc = rate("BM_CRC32");
  const double md5 = rate("BM_GetFileMD5");
  const double md5sum = rate("BM_Md5sumCommand");
  std::printf("\nsummary: CRC32 %.0f MB/s = %.2f x the 1 GB/s goal (%s)\n", crc / mb, crc / kCrcGoalBytesPerSecond,
              crc >= kCrcGoalBytesPerSecond ? "met" : "NOT met");
  const DzBench::Result crcResult{.figure = "CRC32 over 64 MiB in memory",
                                  .ours = crc / mb,
                                  .unit = "MB/s",
                                  .anchor = kCrcGoalBytesPerSecond / mb,
                                  .anchorName = "goal value",
                                  .goalOp = ">=",
                                  .goalRatio = 1,
                                  .goal = ">= 1 GB/s"};
  if (crc > 0) {
    DzBench::PrintResult(crcResult);
  } else {
    DzBench::PrintNoResult(crcResult, "the CRC32 benchmark did not run");
  }
  const DzBench::Result md5Result{.figure = "GetFileMD5 over a 512 MiB file",
                                  .ours = md5 / mb,
                                  .unit = "MB/s",
                                  .anchor = md5sum / mb,
                                  .anchorName = "md5sum on the same file",
                                  .goalOp = ">=",
                                  .goalRatio = 1,
                                  .goal = "as fast as md5sum"};
  if (md5 > 0 && md5sum > 0) {
    std::printf("summary: GetFileMD5 %.0f MB/s, md5sum %.0f MB/s, ratio MD5/md5sum = %.2f (%s)\n", md5 / mb,
                md5sum / mb, md5 / md5sum, md5 >= md5sum ? "met" : "NOT met");
    DzBench::PrintResult(md5Result);
  } else {
    std::printf("summary: MD5 comparison incomplete (GetFileMD5 %.0f MB/s, md5sum %.0f MB/s)\n", md5 / mb, md5sum / mb);
    DzBench::PrintNoResult(md5Result, "the MD5 or md5sum benchmark did not run");
  }
  return 0;
}
