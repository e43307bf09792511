// ABFileStream reading a 256 MiB enciphered file in 16 KiB reads, beside `openssl speed -evp
// aes-128-ctr` at 16 KiB blocks run by this program in the same run (the cipher alone, no file), and
// beside a plain FileStream read of the same file (the file alone, no cipher). Goal: the stream reads
// at least half as fast as the cipher alone.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "assets/ABFileStream.h"
#include "assets/AbKeyHelper.h"
#include "util/FileStream.h"

namespace {

constexpr std::size_t kFileBytes = std::size_t{256} << 20;
constexpr std::size_t kReadBytes = std::size_t{16} << 10;

std::string gFilePath;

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
  ReadAll(state, stream);
}

void BM_FileStreamRead16K(benchmark::State& state) {
  DarozEzud::FileStream stream(gFilePath, DarozEzud::FileMode::Open, DarozEzud::FileAccess::Read);
  ReadAll(state, stream);
}

BENCHMARK(BM_ABFileStreamRead16K)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FileStreamRead16K)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Bytes per second that `openssl speed` reports for AES-128-CTR over 16 KiB blocks, or 0. Its table
// gives thousands of bytes per second with a "k" suffix.
double OpensslSpeed() {
  std::FILE* pipe = ::popen("openssl speed -evp aes-128-ctr -bytes 16384 -seconds 3 2>/dev/null", "r");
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

class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const auto rate = run.counters.find("bytes_per_second");
      if (rate != run.counters.end()) rates[run.run_name.function_name] = rate->second.value;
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
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::filesystem::remove(gFilePath);
  const double openssl = OpensslSpeed();

  const double mb = 1e6;
  const double stream = reporter.rates["BM_ABFileStreamRead16K"];
  const double plain = reporter.rates["BM_FileStreamRead16K"];
  std::printf("\nsummary: openssl speed aes-128-ctr at 16 KiB %.0f MB/s\n", openssl / mb);
  if (stream > 0 && openssl > 0) {
    std::printf("summary: ABFileStream 16 KiB reads %.0f MB/s, ratio to openssl %.2f (goal >= 0.50: %s)\n", stream / mb,
                stream / openssl, stream / openssl >= 0.5 ? "met" : "NOT met");
  }
  if (stream > 0 && openssl > 0 && plain > 0) {
    // Reading the file and running the cipher one after the other cannot beat the two costs added up.
    const double ceiling = 1.0 / (1.0 / openssl + 1.0 / plain);
    std::printf("summary: plain FileStream 16 KiB reads %.0f MB/s; file read plus cipher alone at best %.0f MB/s "
                "(ratio %.2f to openssl); ABFileStream reaches %.2f of that\n",
                plain / mb, ceiling / mb, ceiling / openssl, stream / ceiling);
  } else {
    std::printf("summary: comparison incomplete (ABFileStream %.0f MB/s, openssl %.0f MB/s)\n", stream / mb, openssl / mb);
  }
  return 0;
}
