#pragma once
// The fault soak: a chain of hot updates published one after another, each brought to a real client
// (the end-to-end updater, a child process) through the fault-injecting server, with the client killed
// at random moments; after every run the patch folder is judged. It prints a line per published
// version and per run, and the counts as the last line. Before the chain, a version whose game module
// crashes at start must be taken back after two starts (see CrashingVersion.h).
#include <cstdint>
#include <string>

namespace DzTest {

struct SoakOptions {
  int updates = 10;                 // versions published after the package
  std::uint64_t seed = 1;
  double killProbability = 0.5;     // share of client runs killed at a random moment
  double faultProbability = 0.3;    // share of requests the server spoils
  // Share of cut-short runs after which the server publishes the next version before the client has
  // the current one, so an update under way is overtaken by a newer one.
  double moveOnProbability = 0.15;
  // Share of runs that are not killed during which the next version is published.
  double publishDuringRunProbability = 0.1;
  int stallMs = 1000;
  std::int64_t bytesPerSecond = 4 << 20;  // per connection
  int maxRunsPerUpdate = 40;        // runs without reaching the latest version before the soak gives up
  int files = 8;                    // data files of the package
  int maxFileKiB = 256;
  std::string work;                 // empty: a fresh folder under the system's temp folder
  bool keep = false;                // keep the work folder (it is always kept after a failure)
  std::string updater;              // the client program
  std::string patchTool;            // dz-patch
  // Game modules for the crashing-version case, which runs first: one that runs and one that aborts as
  // it starts. Without them the case is left out.
  std::string goodModule;
  std::string crashingModule;
  int outageSeconds = 300;          // outage time of the requests-per-device figure; 0 skips it
};

// Runs the soak; the process exit code: 0 when every version arrived and nothing was wrong.
int RunSoak(const SoakOptions& options);

}  // namespace DzTest
