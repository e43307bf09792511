// dz-perf-report: runs every benchmark program of a build and writes the performance report.
//   dz-perf-report --bench-dir build/release/bench --out build/bench-report [--only hash,frame]
//                   [--pin 0,1|none] [--timeout SECONDS] [-- ARGUMENTS FOR EVERY BENCHMARK]
// Each program dz-bench-<name> runs in turn, in two passes: on every core this process may use, then
// pinned to the CPUs of --pin (two by default, as a phone-class device has; as `taskset -c 0,1` would).
// Its output passes through and is kept in OUT/logs/<name>.log and OUT/logs/<name>.pinned.log; the
// result lines become the rows of one table with a column group per pass, printed here and written as
// OUT/report.md and OUT/ratios.svg. A program that fails, times out or prints no result line shows as a
// "no result" row, and the command then ends with status 1 after writing the report.
#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <CLI/CLI.hpp>

#include "BenchRunner.h"
#include "ReportWriter.h"
#include "ResultRow.h"

namespace {

namespace fs = std::filesystem;
using namespace DarozEzud;

constexpr std::string_view kPrefix = "dz-bench-";

struct Program {
  std::string name;  // without the prefix
  fs::path path;
};

std::vector<Program> FindPrograms(const fs::path& folder, std::string& error) {
  std::vector<Program> programs;
  std::error_code code;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, code)) {
    const std::string file = entry.path().filename().string();
    if (!file.starts_with(kPrefix) || file.size() == kPrefix.size()) continue;
    std::error_code statCode;
    if (!entry.is_regular_file(statCode)) continue;
    if ((fs::status(entry.path(), statCode).permissions() & fs::perms::owner_exec) == fs::perms::none) continue;
    programs.push_back({file.substr(kPrefix.size()), entry.path()});
  }
  if (code) error = folder.string() + ": " + code.message();
  std::sort(programs.begin(), programs.end(), [](const Program& a, const Program& b) { return a.name < b.name; });
  return programs;
}

// The processors this process may run on, as nproc counts them.
int CoreCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  return static_cast<int>(std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)));
}

std::string CpuModel() {
  std::ifstream info("/proc/cpuinfo");
  std::string line;
  while (std::getline(info, line)) {
    if (!line.starts_with("model name")) continue;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::size_t start = line.find_first_not_of(" \t", colon + 1);
    return start == std::string::npos ? std::string() : line.substr(start);
  }
  return {};
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string oneMinute;
  in >> oneMinute;
  return oneMinute;
}

std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &utc);
  return text;
}

// Writes the whole file under a temporary name and moves it into place, so a reader never sees half
// a report.
bool WriteFile(const fs::path& path, const std::string& content) {
  const fs::path temp = path.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << content;
    out.close();
    if (!out) {
      std::cerr << "dz-perf-report: cannot write " << temp << "\n";
      return false;
    }
  }
  std::error_code code;
  fs::rename(temp, path, code);
  if (code) {
    std::cerr << "dz-perf-report: cannot write " << path << ": " << code.message() << "\n";
    fs::remove(temp, code);
    return false;
  }
  return true;
}

// "0,1" as a set of CPUs; each must be one this process may run on. Empty on a malformed list.
std::optional<cpu_set_t> ParseCpus(const std::string& text, const cpu_set_t& allowed, std::string& error) {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    int cpu = -1;
    const auto [end, code] = std::from_chars(text.data() + start, text.data() + comma, cpu);
    if (code != std::errc() || end != text.data() + comma || cpu < 0 || cpu >= CPU_SETSIZE) {
      error = "--pin: '" + text + "' is not a list of CPU numbers such as 0,1";
      return std::nullopt;
    }
    if (!CPU_ISSET(cpu, &allowed)) {
      error = "--pin: CPU " + std::to_string(cpu) + " is not one this process may run on";
      return std::nullopt;
    }
    CPU_SET(cpu, &set);
    start = comma + 1;
  }
  return set;
}

struct PassPlan {
  std::string name;
  cpu_set_t cpus;
  std::string logSuffix;
};

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Runs every benchmark program of a build and writes the performance report."};
  std::string benchDir;
  std::string outDir = "build/bench-report";
  std::vector<std::string> only;
  int timeoutSeconds = 1800;
  std::string pin = "0,1";
  app.add_option("--bench-dir", benchDir, "folder holding the dz-bench-* programs")->required();
  app.add_option("--out", outDir, "folder for report.md, ratios.svg and the programs' logs")->capture_default_str();
  app.add_option("--only", only, "run only these benchmarks (names without dz-bench-)")
      ->delimiter(',')
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--pin", pin, "CPUs of the second pass, as taskset -c takes them; none: the all-cores pass only")
      ->capture_default_str();
  app.add_option("--timeout", timeoutSeconds, "seconds one program may run before it is stopped (0: no limit)")
      ->capture_default_str()
      ->check(CLI::NonNegativeNumber);
  app.footer("Arguments after -- go to every benchmark program, e.g. -- --benchmark_min_time=0.1");
  // What follows "--" belongs to the benchmark programs; only what comes before is ours to parse.
  const int ours = static_cast<int>(std::find(argv, argv + argc, std::string_view("--")) - argv);
  const std::vector<std::string> benchArguments(argv + std::min(ours + 1, argc), argv + argc);
  CLI11_PARSE(app, ours, argv);

  std::string error;
  std::vector<Program> programs = FindPrograms(benchDir, error);
  if (!error.empty()) {
    std::cerr << "dz-perf-report: " << error << "\n";
    return 2;
  }
  if (!only.empty()) {
    std::set<std::string> known;
    for (const Program& program : programs) known.insert(program.name);
    for (const std::string& name : only) {
      if (known.count(name) == 0) {
        std::cerr << "dz-perf-report: no program dz-bench-" << name << " in " << benchDir << "\n";
        return 2;
      }
    }
    std::erase_if(programs, [&](const Program& program) {
      return std::find(only.begin(), only.end(), program.name) == only.end();
    });
  }
  if (programs.empty()) {
    std::cerr << "dz-perf-report: no dz-bench-* program in " << benchDir << "\n";
    return 2;
  }

  const fs::path out(outDir);
  std::error_code code;
  fs::create_directories(out / "logs", code);
  if (code) {
    std::cerr << "dz-perf-report: cannot create " << (out / "logs") << ": " << code.message() << "\n";
    return 2;
  }

  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ::sched_getaffinity(0, sizeof allowed, &allowed);
  std::vector<PassPlan> plans{{"all " + std::to_string(CPU_COUNT(&allowed)) + " cores", allowed, ""}};
  if (pin != "none") {
    const std::optional<cpu_set_t> pinned = ParseCpus(pin, allowed, error);
    if (!pinned) {
      std::cerr << "dz-perf-report: " << error << "\n";
      return 2;
    }
    const int count = CPU_COUNT(&*pinned);
    plans.push_back({std::to_string(count) + (count == 1 ? " core" : " cores") + " (" + pin + ")", *pinned, ".pinned"});
  }

  const MachineInfo machine{UtcNow(), CoreCount(), CpuModel(), LoadAverage()};
  std::vector<ReportPass> passes;
  bool logsWritten = true;
  for (const PassPlan& plan : plans) {
    // The programs inherit the affinity of this process; it is put back after the pass.
    if (::sched_setaffinity(0, sizeof plan.cpus, &plan.cpus) != 0) {
      std::cerr << "dz-perf-report: cannot run on the CPUs of the pass '" << plan.name << "'\n";
      return 2;
    }
    ReportPass pass{plan.name, {}};
    for (std::size_t i = 0; i < programs.size(); ++i) {
      const Program& program = programs[i];
      std::cout << "== [" << i + 1 << "/" << programs.size() << ", " << plan.name << "] "
                << program.path.filename().string() << std::endl;
      const BenchRun run =
          BenchRunner::Run(program.path.string(), benchArguments, std::chrono::seconds(timeoutSeconds), std::cout);
      const std::vector<ResultRow> programRows = RowsOfRun(program.name, run.output, run.exit);
      pass.rows.insert(pass.rows.end(), programRows.begin(), programRows.end());
      logsWritten = WriteFile(out / "logs" / (program.name + plan.logSuffix + ".log"), run.output) && logsWritten;
      char took[32];
      std::snprintf(took, sizeof took, "%.1f", run.seconds);
      std::cout << "== " << program.path.filename().string() << " took " << took << " s" << std::endl;
    }
    passes.push_back(std::move(pass));
  }
  ::sched_setaffinity(0, sizeof allowed, &allowed);

  std::cout << "\n" << ReportWriter::Table(passes);
  const bool written = WriteFile(out / "report.md", ReportWriter::Markdown(passes, machine)) &&
                       WriteFile(out / "ratios.svg", ReportWriter::Svg(passes, machine));
  if (written) std::cout << "\nreport: " << (out / "report.md").string() << ", " << (out / "ratios.svg").string() << "\n";

  std::size_t missingCount = 0;
  for (const ReportPass& pass : passes) {
    missingCount += static_cast<std::size_t>(std::count_if(pass.rows.begin(), pass.rows.end(), [](const ResultRow& row) {
      return row.status == ResultStatus::NoResult;
    }));
  }
  if (missingCount > 0) {
    std::cerr << "dz-perf-report: " << missingCount << " figure(s) without a result\n";
    return 1;
  }
  return written && logsWritten ? 0 : 2;
}
