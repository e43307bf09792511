// Reading the 20,000-entry file list (a binary object-graph document of 2 MB) into FileVersionConf, in
// milliseconds per read, from memory and from the file, and the document-model read alone.
//
// The anchor is the platform's own binary serialiser, which cannot run on this machine: its figure is
// the stated one, about 540 ms per read of this file on this kind of machine. The goal is under 10 ms.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "hotupdate/FileVersionConf.h"
#include "util/BinaryUtility.h"
#include "util/NrbfReader.h"

namespace {

using namespace DarozEzud;

constexpr double kStatedAnchorMs = 540.0;
constexpr double kGoalMs = 10.0;

const std::string kFile = std::string(DZ_SHARED_DIR) + "/fixtures/nrbf/filelist_20000.bytes";

const std::vector<std::uint8_t>& Document() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::ifstream in(kFile, std::ios::binary);
    return std::vector<std::uint8_t>{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }();
  return bytes;
}

void BM_ReadFileListFromMemory(benchmark::State& state) {
  for (auto _ : state) {
    auto conf = BinaryUtility::Read<FileVersionConf>(Document());
    if (!conf || conf->DataList->size() != 20000) state.SkipWithError("the file list did not read");
    benchmark::DoNotOptimize(conf);
  }
}

void BM_ReadFileListFromFile(benchmark::State& state) {
  for (auto _ : state) {
    auto conf = BinaryUtility::Read<FileVersionConf>(kFile);
    if (!conf) state.SkipWithError("the file list did not read");
    benchmark::DoNotOptimize(conf);
  }
}

void BM_ReadDocumentModel(benchmark::State& state) {
  for (auto _ : state) {
    NrbfDocument document = NrbfReader::Read(Document());
    benchmark::DoNotOptimize(document);
  }
}

BENCHMARK(BM_ReadFileListFromMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFileListFromFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDocumentModel)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration for the summary lines.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> msPerRead;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) msPerRead[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (Document().empty()) {
    std::cerr << "cannot read " << kFile << "\n";
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  for (const char* name : {"BM_ReadFileListFromMemory", "BM_ReadFileListFromFile"}) {
    const auto it = reporter.msPerRead.find(name);
    if (it == reporter.msPerRead.end() || it->second <= 0) continue;
    std::cout << name << ": " << it->second << " ms per read (goal < " << kGoalMs << " ms); platform serialiser "
              << kStatedAnchorMs << " ms per read (stated figure, not measured here); "
              << kStatedAnchorMs / it->second << " times faster than the stated figure\n";
  }
  return 0;
}
