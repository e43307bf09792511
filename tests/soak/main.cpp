// dz-soak: hot updates in a row against a server that spoils a share of its answers, with the client
// killed at random moments; after every client run the patch folder must hold the committed version
// whole (or an update still under way that a later run completes), and no file may hold wrong bytes.
// First, a version whose game module crashes at start must be taken back after two starts.
//   dz-soak [--updates N] [--seed S] [--kill-probability P] [--fault-probability F]
//           [--move-on-probability M] [--publish-during-run-probability Q] [--stall-ms MS]
//           [--rate BYTES_PER_S] [--work DIR] [--keep] [--outage-seconds S]
// First comes the load one device puts on a server that is down (requests per minute during an
// outage); the last line gives the counts: runs, faults injected, kills, completed updates, wrong files.
#include <CLI/CLI.hpp>

#include "Soak.h"

int main(int argc, char** argv) {
  DzTest::SoakOptions options;
  options.updater = DZ_SOAK_UPDATER;
  options.patchTool = DZ_SOAK_PATCH_TOOL;
  options.goodModule = DZ_TEST_GAME_MODULE;
  options.crashingModule = DZ_TEST_CRASHING_MODULE;
  CLI::App app{"Hot updates in a row against a fault-injecting server, with the client killed at random"};
  app.add_option("--updates,--runs", options.updates, "versions to publish after the package, one hot update each")
      ->check(CLI::Range(1, 999));
  app.add_option("--seed", options.seed, "seed of every random choice (faults, kills, file contents)");
  app.add_option("--kill-probability", options.killProbability, "share of client runs killed (SIGKILL) at a random moment")
      ->check(CLI::Range(0.0, 1.0));
  app.add_option("--fault-probability", options.faultProbability, "share of requests the server spoils")
      ->check(CLI::Range(0.0, 1.0));
  app.add_option("--move-on-probability", options.moveOnProbability,
                 "share of cut-short runs after which the next version is published before the client has the current one")
      ->check(CLI::Range(0.0, 1.0));
  app.add_option("--publish-during-run-probability", options.publishDuringRunProbability,
                 "share of runs that are not killed during which the next version is published")
      ->check(CLI::Range(0.0, 1.0));
  app.add_option("--stall-ms", options.stallMs, "longest pause of a stalled answer (the client's read time-out is 7000)")
      ->check(CLI::Range(1, 60000));
  app.add_option("--rate", options.bytesPerSecond, "bytes per second per connection, 0 for no limit")->check(CLI::NonNegativeNumber);
  app.add_option("--max-runs-per-update", options.maxRunsPerUpdate, "client runs without progress before the soak fails")
      ->check(CLI::Range(1, 10000));
  app.add_option("--files", options.files, "data files of the package")->check(CLI::Range(1, 16));
  app.add_option("--max-file-kib", options.maxFileKiB, "largest data file, KiB")->check(CLI::Range(4, 65536));
  app.add_option("--work", options.work, "work folder (emptied first); a fresh temporary one by default");
  app.add_option("--outage-seconds", options.outageSeconds, "outage time for the requests-per-device figure, 0 to skip it")
      ->check(CLI::Range(0, 3600));
  app.add_flag("--keep", options.keep, "keep the work folder after a successful soak");
  app.add_option("--updater", options.updater, "the client program")->check(CLI::ExistingFile);
  app.add_option("--patch-tool", options.patchTool, "the dz-patch program")->check(CLI::ExistingFile);
  CLI11_PARSE(app, argc, argv);
  return DzTest::RunSoak(options);
}
