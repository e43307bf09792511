// ABFileStream reading a 256 MiB enciphered file in 16 KiB reads, beside `openssl speed -evp
// aes-128-ctr` at 16 KiB blocks run by this program in the same run (the cipher alone, no file), and
// beside a plain FileStream read of the same file (the file alone, no cipher). Goal: the stream reads
// at least half as fast as the cipher alone.
//
// Other work on the machine moves every figure, and a figure measured while it runs drags the ratio
// either way. So the program measures in rounds, each running the anchor and both reads one after
// the other, and compares the best figure of each over all rounds.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Result.h"
#include "assets/ABFileStream.h"
#include "assets/AbKeyHelper.h"
#include "util/FileStream.h"

namespace {

constexpr std::size_t kFileBytes = std::size_t{256} << 20;
constexpr std::size_t kReadBytes = std::size_t{16} << 10;
constexpr int kRounds = 3;

std::string gFilePath;
// Whether the stream under measurement made its keystream with the processor's AES instructions.
bool gProcessorCipher = false;

// A 256 MiB file of pseudo-random bytes in the temp folder; its path goes to gFilePath.
bool CreateTempFile() {
  std::string pattern = (std::filesystem::temp_directory_path() / "dz-abstreambench-XXXXXX").string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return false;
  gFilePath = pattern;
  std::mt19937_64 random(20240612);
  std::vector<std::uint64_t> block((std::size_t{1} << 20) / sizeof(std::uint64_t));
  bool ok = true;
  for (std::size_t written = 0; ok && written < kFileBytes; written += block.size() * sizeof(std::uint64_t)) {
    for (auto& word : block) word = random();
    const auto bytes = static_cast<ssize_t>(block.size() * sizeof(std::uint64_t));
    ok = ::write(fd, block.data(), static_cast<std::size_t>(bytes)) == bytes;
  }
  ::close(fd);
  return ok;
}

template <class S>
void ReadAll(benchmark::State& state, S& stream) {
  std::vector<std::uint8_t> buffer(kReadBytes);
  std::size_t total = 0;
  for (auto _ : state) {
    stream.SetPosition(0);
    total = 0;
    while (const std::size_t read = stream.Read(buffer)) total += read;
    benchmark::DoNotOptimize(buffer.data());
  }
  if (total != kFileBytes) state.SkipWithError("the file did not read whole");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}

void BM_ABFileStreamRead16K(benchmark::State& state) {
  DarozEzud::ABFileStream stream(gFilePath, DarozEzud::FileMode::Open, DarozEzud::FileAccess::Read,
                                 DarozEzud::AbKeyHelper::Password(), DarozEzud::AbKeyHelper::Salt());
  gProcessorCipher = stream.UsesProcessorCipher();
  ReadAll(state, stream);
}

// The stream as it runs on processors without AES instructions: its keystream from the crypto
// library's ECB over counter blocks.
class LibraryCipherStream : public DarozEzud::ABFileStream {
 public:
  explicit LibraryCipherStream(const std::string& path)
      : ABFileStream(path, DarozEzud::FileMode::Open, DarozEzud::FileAccess::Read, DarozEzud::AbKeyHelper::Password(),
                     DarozEzud::AbKeyHelper::Salt()) {
    UseLibraryCipher();
  }
};

void BM_ABFileStreamLibraryCipherRead16K(benchmark::State& state) {
  LibraryCipherStream stream(gFilePath);
  ReadAll(state, stream);
}

void BM_FileStreamRead16K(benchmark::State& state) {
  DarozEzud::FileStream stream(gFilePath, DarozEzud::FileMode::Open, DarozEzud::FileAccess::Read);
  ReadAll(state, stream);
}

BENCHMARK(BM_ABFileStreamRead16K)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ABFileStreamLibraryCipherRead16K)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FileStreamRead16K)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Bytes per second that `openssl speed` reports for AES-128-CTR over 16 KiB blocks, or 0. Its table
// gives thousands of bytes per second with a "k" suffix.
double OpensslSpeed() {
  std::FILE* pipe = ::popen("openssl speed -evp aes-128-ctr -bytes 16384 -seconds 1 2>/dev/null", "r");
  if (pipe == nullptr) return 0;
  std::string output;
  char chunk[512];
  while (const std::size_t got = std::fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, got);
  ::pclose(pipe);
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string name;
    std::string value;
    if (!(words >> name >> value)) continue;
    if (name != "aes-128-ctr" && name != "AES-128-CTR") continue;
    if (value.empty() || value.back() != 'k') continue;
    return std::strtod(value.c_str(), nullptr) * 1000.0;
  }
  return 0;
}

// Keeps the best bytes per second of each benchmark over all rounds.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const auto rate = run.counters.find("bytes_per_second");
      if (rate == run.counters.end()) continue;
      double& best = rates[run.run_name.function_name];
      best = std::max(best, rate->second.value);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!CreateTempFile()) {
    std::cerr << "cannot create the 256 MiB temporary file\n";
    if (!gFilePath.empty()) std::filesystem::remove(gFilePath);
    return 1;
  }
  SummaryReporter reporter;
  double openssl = 0;
  for (int round = 1; round <= kRounds; ++round) {
    const double speed = OpensslSpeed();
    std::printf("round %d of %d: openssl speed aes-128-ctr at 16 KiB %.0f MB/s\n", round, kRounds, speed / 1e6);
    openssl = std::max(openssl, speed);
    benchmark::RunSpecifiedBenchmarks(&reporter);
  }
  benchmark::Shutdown();
  std::filesystem::remove(gFilePath);

  const double mb = 1e6;
  const double stream = reporter.rates["BM_ABFileStreamRead16K"];
  const double plain = reporter.rates["BM_FileStreamRead16K"];
  const double library = reporter.rates["BM_ABFileStreamLibraryCipherRead16K"];
  const std::string keystream = gProcessorCipher ? "keystream from the processor's AES instructions"
                                                : "keystream from the crypto library's ECB";
  std::printf("\nsummary: best of %d rounds each; %s\n", kRounds, keystream.c_str());
  std::printf("summary: openssl speed aes-128-ctr at 16 KiB %.0f MB/s\n", openssl / mb);
  const DzBench::Result result{.figure = "ABFileStream 16 KiB reads of a 256 MiB file",
                               .ours = stream / mb,
                               .unit = "MB/s",
                               .anchor = openssl / mb,
                               .anchorName = "openssl speed -evp aes-128-ctr at 16 KiB",
                               .goalOp = ">=",
                               .goalRatio = 0.5,
                               .goal = "at least half of openssl",
                               .note = keystream};
  const DzBench::Result plainResult{.figure = "plain FileStream 16 KiB reads of the same file",
                                    .ours = plain / mb,
                                    .unit = "MB/s",
                                    .anchor = openssl / mb,
                                    .anchorName = "openssl speed -evp aes-128-ctr at 16 KiB",
                                    .goalOp = "",
                                    .goal = "none",
                                    .note = "the file read alone, without the cipher"};
  const DzBench::Result libraryResult{.figure = "ABFileStream 16 KiB reads, keystream from the crypto library's ECB",
                                      .ours = library / mb,
                                      .unit = "MB/s",
                                      .anchor = openssl / mb,
                                      .anchorName = "openssl speed -evp aes-128-ctr at 16 KiB",
                                      .goalOp = "",
                                      .goal = "none",
                                      .note = "the path of processors without AES instructions"};
  if (stream > 0 && openssl > 0) {
    std::printf("summary: ABFileStream 16 KiB reads %.0f MB/s, ratio to openssl %.2f (goal >= 0.50: %s)\n", stream / mb,
                stream / openssl, stream / openssl >= 0.5 ? "met" : "NOT met");
    DzBench::PrintResult(result);
  } else {
    DzBench::PrintNoResult(result, openssl > 0 ? "the ABFileStream benchmark did not run" : "openssl speed gave no figure");
  }
  if (stream > 0 && openssl > 0 && plain > 0) {
    // Reading the file and running the cipher one after the other cannot beat the two costs added up.
    const double ceiling = 1.0 / (1.0 / openssl + 1.0 / plain);
    std::printf("summary: plain FileStream 16 KiB reads %.0f MB/s; file read plus cipher alone at best %.0f MB/s "
                "(ratio %.2f to openssl); ABFileStream reaches %.2f of that\n",
                plain / mb, ceiling / mb, ceiling / openssl, stream / ceiling);
    DzBench::PrintResult(plainResult);
  } else {
    std::printf("summary: comparison incomplete (ABFileStream %.0f MB/s, openssl %.0f MB/s)\n", stream / mb, openssl / mb);
    DzBench::PrintNoResult(plainResult, "the plain read or openssl speed gave no figure");
  }
  if (library > 0 && openssl > 0) {
    std::printf("summary: with the crypto library's keystream ABFileStream reads %.0f MB/s (ratio %.2f to openssl)\n",
                library / mb, library / openssl);
    DzBench::PrintResult(libraryResult);
  } else {
    DzBench::PrintNoResult(libraryResult, "the library-keystream read or openssl speed gave no figure");
  }
  return 0;
}
