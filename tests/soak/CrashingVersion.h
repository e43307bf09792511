#pragma once
// The crashing-version case of the soak: a package whose game module runs, a hot update that runs too,
// then one whose game module takes the process down as it starts. The client (the end-to-end updater
// starting the game as the framework does, a child process that really dies) must commit it, die in
// two starts, and then run the version before it again, passing the broken one over until a newer one
// is published, which it then fetches.
#include <filesystem>
#include <string>
#include <vector>

namespace DzTest {

struct CrashingVersionOptions {
  std::filesystem::path work;  // builds, the served tree and the device go below it
  std::string updater;         // the client program
  std::string patchTool;       // dz-patch
  std::string goodModule;      // a game module whose entry Demo.GameEntry runs
  std::string crashingModule;  // one whose entry aborts in Start
};

struct CrashingVersionReport {
  bool ok = false;
  int diedStarts = 0;                 // starts of the broken version that ended by a signal or an error
  std::string versionAfter;           // the version the device ran after them
  std::vector<std::string> problems;  // one line per expectation that failed, with the client's output
};

CrashingVersionReport RunCrashingVersion(const CrashingVersionOptions& options);

}  // namespace DzTest
