/*
 * Plays a device through an update that crashes at start, and checks that it falls back to the
 * version before and later accepts a newer one. Versions are built and published into a folder
 * that a local server serves, and each start runs the updater as a separate process, so a crash
 * ends that process and not the soak. The persistent folder is kept between starts and carries the
 * device's state. Failed expectations are collected in the report, while a failed tool or build
 * ends the scenario.
 */
#include "CrashingVersion.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "BuildRules.h"
#include "BundleBuilder.h"
#include "ChildProcess.h"
#include "FaultServer.h"
#include "core/GameConfigHelper.h"
#include "hotupdate/PatchFilePath.h"

namespace DzTest {

namespace {

namespace fs = std::filesystem;
using DarozEzud::GameConfigHelper;
using DarozEzud::PatchFilePath;

// A file that is missing or can't be opened gives an empty string and no exception, so a
// comparison with an expected version simply fails.
std::string FileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces earlier content. The stream is a temporary, so the file is closed when the statement
// ends and can be read by the next step.
void WriteFile(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

class Run {
 public:
  explicit Run(const CrashingVersionOptions& options) : _options(options) {}

  // Sets the static game configuration for the length of the run and clears it at the end. The
  // server is a local variable, so it lives until the report is returned.
  CrashingVersionReport Go() {
    fs::create_directories(_options.work / "server");
    GameConfigHelper::Product = "Demo";
    GameConfigHelper::Channel = "Official";
    FaultServer server(_options.work / "server", FaultServerOptions{0.0, 1, 1, 0});
    _base = server.Url() + "/res";
    GameConfigHelper::ResServerUrl = _base;
    // Turns the platform's server address into the folder behind it: the base address is cut off
    // and the rest is put under "server/res". If the address is the base followed by "/a/b", the
    // folder is "server/res/a/b". This needs ResServerUrl to be set already.
    _platformFolder = _options.work / "server" / ("res" + PatchFilePath::GetServerResFile("").substr(_base.size()));
    try {
      Scenario();
    } catch (const std::exception& e) {
      Problem(e.what());
    }
    GameConfigHelper::ResServerUrl.clear();
    GameConfigHelper::Product.clear();
    GameConfigHelper::Channel.clear();
    _report.ok = _report.problems.empty();
    return _report;
  }

 private:
  // The order matters: keys come before anything signed, and each version is built against the
  // version file of the one before it, which must exist by then.
  void Scenario() {
    Tool("keygen --out '" + (_options.work / "keys").string() + "'");
    _publicKey = FileBytes(_options.work / "keys/code-signing.pub");
    // Drops the last character of the key file before the key is passed as an argument. The check
    // is needed because pop_back on an empty string is undefined.
    if (!_publicKey.empty()) _publicKey.pop_back();
    const fs::path installed = Build("1.0.0", _options.goodModule, "one", {});
    _installed = installed;
    Tool("sign --build '" + installed.string() + "' --platform " + PatchFilePath::GetRunTimePlatform() + " --key '" + Key() + "'");
    const fs::path good = Build("1.0.1", _options.goodModule, "two", installed / "Resources/VersionFile.bytes");
    Publish(installed, good);
    const fs::path patches = _options.work / "persistent/Patches";

    int status = -1;
    std::string output = Start(&status);
    Expect(status == 0 && Has(output, "game started 1.0.1") && Has(output, "game ran"), "1.0.1 did not run", output);

    const fs::path broken = Build("1.0.2", _options.crashingModule, "three", _platformFolder / "1.0.1/VersionFile.bytes");
    Publish(good, broken);
    // Both starts must die with 1.0.2 already committed: the exit code is not 0, the crashing
    // module printed its line, and version.txt holds 1.0.2. Two such starts are what the third one
    // reacts to.
    for (int start = 1; start <= 2; ++start) {
      output = Start(&status);
      const bool died = status != 0 && Has(output, "CrashingEntry.Init") && FileBytes(patches / "version.txt") == "1.0.2";
      Expect(died, "start " + std::to_string(start) + " of the broken 1.0.2 did not die with 1.0.2 committed", output);
      if (died) ++_report.diedStarts;
    }

    output = Start(&status);
    if (Has(output, "game started 1.0.1")) _report.versionAfter = "1.0.1";
    if (Has(output, "game started 1.0.2")) _report.versionAfter = "1.0.2";
    // Exit code and output together show that the old version really ran. "committed" must be
    // absent, since it would mean that an update was applied again in this start.
    Expect(status == 0 && Has(output, "game started 1.0.1") && Has(output, "game ran") && !Has(output, "CrashingEntry.Init") &&
               !Has(output, "committed"),
           "after two starts that died, 1.0.1 did not run with 1.0.2 passed over", output);
    // Checks the state on disk as well, because the next start reads from there: the current
    // version, the one passed over, and no leftover ".previous".
    Expect(FileBytes(patches / "version.txt") == "1.0.1" && FileBytes(patches / "skippedversion.txt") == "1.0.2" &&
               !fs::exists(patches / ".previous"),
           "the patch folder is not back on 1.0.1 with 1.0.2 passed over", output);

    // Published as a step from 1.0.2, although the device is back on 1.0.1, so it also shows that
    // a device which passed over 1.0.2 can still reach 1.0.3.
    const fs::path fixed = Build("1.0.3", _options.goodModule, "four", _platformFolder / "1.0.2/VersionFile.bytes");
    Publish(broken, fixed);
    output = Start(&status);
    Expect(status == 0 && Has(output, "game started 1.0.3") && !fs::exists(patches / "skippedversion.txt"),
           "the newer 1.0.3 was not fetched and run", output);
  }

  static bool Has(const std::string& text, const std::string& fragment) { return text.find(fragment) != std::string::npos; }
  void Problem(const std::string& line) { _report.problems.push_back(line); }
  // Records the problem and lets the scenario go on, so one run can report several.
  void Expect(bool holds, const std::string& what, const std::string& output) {
    if (!holds) Problem(what + "; the client printed:\n" + output);
  }

  // Runs the patch tool through the shell and waits for it. Each run overwrites the same log,
  // which is read back at once for the message when the exit status is not 0.
  void Tool(const std::string& arguments) {
    const fs::path log = _options.work / "tool.log";
    const std::string command = _options.patchTool + " " + arguments + " > '" + log.string() + "' 2>&1";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("dz-patch " + arguments + " failed:\n" + FileBytes(log));
  }
  std::string Key() const { return (_options.work / "keys/code-signing.key").string(); }

  // Builds `version` of the project with the game module from `module` and a data file of `note`.
  fs::path Build(const std::string& version, const std::string& module, const std::string& note, const fs::path& earlier) {
    // All versions share this project folder. Both files are rewritten for each build, so versions
    // differ in the module and the note and nothing else.
    const fs::path project = _options.work / "project";
    WriteFile(project / "Data/Note.txt", note);
    WriteFile(project / "RawResources/Dll/Demo.dll.bytes", FileBytes(module));
    std::string error;
    auto rules = DarozEzud::BuildRules::Parse(
        R"({"bundles": [{"match": "Data", "bundle": "data"}, {"match": "RawResources/Dll", "bundle": "dll", "compress": false}]})",
        &error);
    if (!rules) throw std::runtime_error("bundle rules: " + error);
    // One output folder per version, because Publish later needs the previous build next to the
    // new one.
    const fs::path out = _options.work / ("build-" + version);
    const auto report = DarozEzud::BundleBuilder({project.string(), *rules, PatchFilePath::GetRunTimePlatform(), out.string(),
                                                  version, earlier.empty() ? std::string() : earlier.string()},
                                                 nullptr)
                            .Build();
    if (!report.ok) throw std::runtime_error("building " + version + ": " + (report.errors.empty() ? "" : report.errors.front()));
    return out;
  }
  void Publish(const fs::path& previous, const fs::path& build) {
    Tool("make --previous '" + previous.string() + "' --build '" + build.string() + "' --platform " +
         PatchFilePath::GetRunTimePlatform() + " --server '" + _platformFolder.string() + "' --key '" + Key() + "'");
  }

  // One start of the device: the version check, the update and the game.
  std::string Start(int* exitCode) {
    // The counter gives each start its own log, from start1.log to start5.log in a full run.
    const fs::path log = _options.work / ("start" + std::to_string(++_starts) + ".log");
    // The installed folders stay those of 1.0.0 in every start; what changes between starts is the
    // persistent folder and what the server offers.
    ChildProcess run(_options.updater,
                     {(_options.work / "persistent").string(), (_installed / "StreamingAssets").string(),
                      (_installed / "Resources").string(), _base, "--key", _publicKey, "--start", "Demo.GameEntry"},
                     log);
    // A client that does not end within 30 seconds is killed and reported with exit code -1, so
    // checks for status 0 fail instead of the soak waiting forever.
    if (!run.WaitFor(std::chrono::seconds(30))) {
      run.Kill();
      *exitCode = -1;
      return run.Output() + "\n(hung)";
    }
    *exitCode = run.ExitCode();
    return run.Output();
  }

  // A reference, so the caller's options must outlive this object; RunCrashingVersion uses it
  // within a single expression.
  const CrashingVersionOptions& _options;
  CrashingVersionReport _report;
  std::string _base;
  fs::path _platformFolder;
  fs::path _installed;
  std::string _publicKey;
  int _starts = 0;
};

}  // namespace

CrashingVersionReport RunCrashingVersion(const CrashingVersionOptions& options) { return Run(options).Go(); }

}  // namespace DzTest
