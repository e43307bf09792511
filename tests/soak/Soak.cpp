/*
 * Runs the updater program again and again on one persistent folder against a server that injects
 * faults, and judges the patch folder after each run. RunSoak makes the work folder, does the
 * optional crashing-version and outage stages, then hands over to SoakRun. There, Loop draws what
 * happens to a run (killed, left alone, or a version published meanwhile), starts the client, and
 * reads its exit code and log. CheckPatchFolder then compares the folder with the versions
 * PatchChain recorded. What one run leaves behind is the next one's starting point, and the first
 * wrong file or break ends the soak.
 */
#include "Soak.h"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <system_error>
#include <vector>

#include "ChildProcess.h"
#include "CrashingVersion.h"
#include "FaultServer.h"
#include "OutageFigure.h"
#include "PatchChain.h"
#include "PatchFolderCheck.h"
#include "core/GameConfigHelper.h"
#include "host/platform/Application.h"
#include "hotupdate/PatchFilePath.h"

namespace DzTest {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using DarozEzud::GameConfigHelper;
using DarozEzud::PatchFilePath;

// The client gives up by itself after 20 s without finishing; a run that lasts much longer than that is
// hung (a stalled request holds a worker for at most the client's time-outs, about 10 s more).
constexpr auto kHung = std::chrono::seconds(60);
// Exit codes of the client program.
constexpr int kFinished = 0;
// Ends the soak as a break, unlike kTimedOut, which is only counted and followed by another run.
constexpr int kGaveUp = 3;
constexpr int kTimedOut = 4;

// Totals over the whole soak. Any wrong file or break fails it, while kills and time-outs are
// expected. A run that skips from 1.0.1 to 1.0.3 adds one to completed, not two.
struct Counts {
  long runs = 0;
  long kills = 0;
  long completed = 0;
  long wrongFiles = 0;
  long breaks = 0;
  long timedOut = 0;
  int published = 0;
  int publishedDuringRuns = 0;
};

// A file that cannot be opened reads as empty, so a run without a log is still judged by its exit
// code and its folder.
std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// 1536 bytes become "1.5 KiB".
std::string KiB(long long bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f KiB", static_cast<double>(bytes) / 1024.0);
  return text;
}

// A folder given by the caller is deleted with all its content before use, so it must not hold
// anything worth keeping. Without one, a new folder is made in the system's temporary directory.
fs::path MakeWorkFolder(const std::string& given) {
  if (!given.empty()) {
    std::error_code code;
    fs::remove_all(given, code);
    fs::create_directories(given);
    return fs::absolute(given);
  }
  std::string pattern = (fs::temp_directory_path() / "dz-soak-XXXXXX").string();
  // mkdtemp replaces the X characters in the string itself, so the pattern afterwards is the path
  // of the new folder.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a work folder under " + pattern);
  return pattern;
}

class SoakRun {
 public:
  // The seed is altered because PatchChain starts the same kind of generator from the plain seed;
  // the two would otherwise draw the same sequence. The options are kept by reference and must
  // outlive this object.
  SoakRun(const SoakOptions& options, const fs::path& work) : _options(options), _work(work), _random(options.seed ^ 0x50a4) {}

  // False when the soak failed; the reasons are printed.
  bool Run() {
    const fs::path persistent = _work / "persistent";
    // The checks in this process find the patch folder through this path, and the client gets the
    // same path as its first argument, so both look at one folder.
    Host::Application::set_persistentDataPath(persistent.string());
    GameConfigHelper::Product = "Demo";
    GameConfigHelper::Channel = "Official";

    FaultServer server(_work / "server", {_options.faultProbability, _options.stallMs, _options.seed, _options.bytesPerSecond});
    const std::string base = server.Url() + "/res";
    GameConfigHelper::ResServerUrl = base;
    // Turns the platform's address into the folder behind it: if the address is base + "/x", the
    // files belong in server/res/x below the work folder. ResServerUrl has to be set before this.
    const fs::path platformFolder = _work / "server" / ("res" + PatchFilePath::GetServerResFile("").substr(base.size()));

    PatchChain chain({_work, platformFolder, _options.patchTool, _options.seed, _options.files, _options.maxFileKiB});
    // The chain is a local of this method, so the pointer is good only while Run is active.
    _chain = &chain;
    chain.BuildPackage();
    std::cout << "package 1.0.0: " << chain.Versions().front().files.size() << " files; serving " << base << std::endl;
    // One update is out before the first run, so that run has something to fetch.
    Publish("");

    const bool ok = Loop(persistent, base);
    PrintCounts(server);
    return ok && _counts.wrongFiles == 0 && _counts.breaks == 0;
  }

 private:
  void Publish(const std::string& why) {
    const PublishedVersion& version = _chain->PublishNext();
    ++_counts.published;
    // The limit on runs holds for each version, so the count starts again whenever a newer one
    // appears, even in the middle of a run.
    _runsOfUpdate = 0;
    std::cout << "published " << version.text << why << ": " << version.changed << " files, " << KiB(version.bytes) << std::endl;
  }

  // Returns true only when the client has finished on the latest version and all the wanted
  // updates are out. It returns false on the first wrong file or break, or when one version takes
  // too many runs.
  bool Loop(const fs::path& persistent, const std::string& base) {
    const std::vector<std::string> args{persistent.string(), _chain->InstalledStreaming().string(),
                                        _chain->InstalledResources().string(), base};
    const PublishedVersion* committed = &_chain->Versions().front();
    for (;;) {
      ++_counts.runs;
      ++_runsOfUpdate;
      const fs::path log = _work / "logs" / ("run-" + std::to_string(_counts.runs) + ".log");
      const bool killThis = Chance(_options.killProbability);
      // Half the kills come at any moment of a run; the others while a file is arriving, so that the
      // next run has a partial download to resume.
      const bool inTransfer = killThis && Chance(0.5);
      // Drawn for every run, as it is also the moment at which a publish during the run happens.
      const auto killAfter = std::chrono::milliseconds(std::uniform_int_distribution<long>(0, TypicalRunMs())(_random));

      // A run that is let be may see the next version published while it works, as a live server does.
      const bool publishDuring =
          !killThis && _counts.published < _options.updates && Chance(_options.publishDuringRunProbability);
      // Taken before a publish during the run can add a newer version. A client that finishes may
      // rightly stop at this one or at a later one.
      const PublishedVersion& latestAtStart = _chain->Latest();

      // Partial files from earlier runs are noted before the client starts, so that
      // WaitForTransfer does not take them for new traffic.
      const auto leftOver = inTransfer ? PartialFiles() : std::map<fs::path, std::uintmax_t>();
      const auto start = Clock::now();
      ChildProcess client(_options.updater, args, log);
      bool ended = false;
      if (killThis) {
        // True when the client ended before its kill was due; the run is then judged by its exit
        // code like any other.
        ended = inTransfer ? WaitForTransfer(client, leftOver) : client.WaitFor(killAfter);
      } else if (publishDuring && !client.WaitFor(killAfter)) {
        // Reached only if the client is still running after the drawn time, so a quick run sees no
        // publish.
        Publish(" during run " + std::to_string(_counts.runs));
        ++_counts.publishedDuringRuns;
      }
      // Asked again even if the wait above already saw the client end, because ended has not been
      // set on that path.
      if (!killThis) ended = client.WaitFor(std::chrono::duration_cast<std::chrono::milliseconds>(kHung));
      if (!ended) client.Kill();
      const long ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
      const std::string output = ReadAll(log);
      std::string outcome;
      bool finished = false;
      if (!ended) {
        if (killThis) {
          ++_counts.kills;
          outcome = "killed after " + std::to_string(ms) + " ms";
        } else {
          Break("the client hung: it had not ended after " + std::to_string(ms) + " ms (" + log.string() + ")");
        }
      } else if (client.ExitCode() == kFinished) {
        finished = true;
        outcome = "finished in " + std::to_string(ms) + " ms";
        // Kills are spread over what a run that fetches files takes.
        if (output.find("committed") != std::string::npos) {
          _runMs.push_back(ms);
          // Only the latest nine durations count, so the spread of kills follows the present speed
          // of the runs.
          if (_runMs.size() > 9) _runMs.pop_front();
        }
      } else if (client.ExitCode() == kTimedOut) {
        ++_counts.timedOut;
        outcome = "gave up waiting after " + std::to_string(ms) + " ms";
      } else if (client.ExitCode() == kGaveUp) {
        Break("the client reported a dead end (" + log.string() + "):\n" + output);
      } else {
        Break("the client ended with exit code " + std::to_string(client.ExitCode()) + " (" + log.string() + "):\n" + output);
      }
      CheckServerVersionsRead(output, log);

      // A run that did not finish passes null: partial downloads are then allowed, but what is
      // committed must still be whole.
      const PatchFolderReport report = CheckPatchFolder(*_chain, finished ? &latestAtStart : nullptr);
      _counts.wrongFiles += report.wrongFiles;
      _counts.breaks += report.breaks;
      std::cout << "run " << _counts.runs << ": " << outcome << "; committed "
                << (report.committed ? report.committed->text : "?") << ", latest " << _chain->Latest().text;
      if (report.tempFiles > 0) std::cout << ", " << report.tempFiles << " partial files";
      std::cout << std::endl;
      for (const auto& problem : report.problems) std::cout << "  " << problem << std::endl;
      // The totals are looked at too, because a hang, a bad exit code or a wrong server version is
      // counted here and is unknown to the report.
      if (!report.Holds() || _counts.breaks > 0 || _counts.wrongFiles > 0) {
        std::cout << "  (client output: " << log.string() << ")" << std::endl;
        return false;
      }
      // The committed version is null only together with a wrong file, and that has already ended
      // the loop above.
      if (report.committed->code > committed->code) {
        ++_counts.completed;
        committed = report.committed;
      }

      // Comparing pointers is enough, since the report points into the chain's own records. If a
      // version came out during the run, a client that finished on the one before fails this test
      // and is run again.
      if (finished && report.committed == &_chain->Latest()) {
        if (_counts.published == _options.updates) return true;
        Publish("");
        continue;
      }
      if (_runsOfUpdate >= _options.maxRunsPerUpdate) {
        Break("no run brought " + _chain->Latest().text + " in " + std::to_string(_runsOfUpdate) + " runs");
        return false;
      }
      // Moving on before the client has caught up makes it go from an older version straight to a
      // newer one, often with downloads of the version between still in its folder.
      if (!finished && _counts.published < _options.updates && Chance(_options.moveOnProbability)) {
        Publish(" while the client is still on " + committed->text);
      }
    }
  }

  // The version the client says the server has must be one that was published: the version text has
  // no digest, so a wrong one can only be seen here.
  void CheckServerVersionsRead(const std::string& output, const fs::path& log) {
    // Takes the text after the client's log words for the server version, up to the full stop or
    // white space. It depends on that wording: if the client's message changes, nothing matches
    // and nothing is checked.
    static const std::regex kServerVersion("服务器版本：([^。\\s]*)");
    for (std::sregex_iterator it(output.begin(), output.end(), kServerVersion), end; it != end; ++it) {
      const std::string text = (*it)[1].str();
      if (_chain->Find(text)) continue;
      ++_counts.wrongFiles;
      std::cout << "  wrong file: the client read the server version as '" << text << "', which was never published ("
                << log.string() << ")" << std::endl;
    }
  }

  // What a run that fetches files takes lately: the median, so that a stalled run does not stretch
  // the span kills are spread over.
  long TypicalRunMs() const {
    // Until a run has committed something there is no duration to go by, so kills are spread over
    // one second.
    if (_runMs.empty()) return 1000;
    std::vector<long> sorted(_runMs.begin(), _runMs.end());
    // Puts the middle value in its place without sorting the rest. With 100, 200, 300 and 900 the
    // index is 2 and the result 300; an average would give 375.
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
    return sorted[sorted.size() / 2];
  }

  // Waits until a download has written bytes into a partial file and a little more (true when the
  // client ended first); gives up waiting as a hung run would.
  bool WaitForTransfer(ChildProcess& client, const std::map<fs::path, std::uintmax_t>& leftOver) {
    const auto deadline = Clock::now() + kHung;
    while (Clock::now() < deadline) {
      if (client.WaitFor(std::chrono::milliseconds(1))) return true;
      for (const auto& [path, size] : PartialFiles()) {
        const auto before = leftOver.find(path);
        // A file counts once it holds bytes and its size differs from before the run. One left at
        // 4096 bytes is passed over while it stays at 4096, and counts when it reaches 4097.
        if (size == 0 || (before != leftOver.end() && before->second == size)) continue;
        return client.WaitFor(std::chrono::milliseconds(std::uniform_int_distribution<long>(0, 30)(_random)));
      }
    }
    // The caller then kills the client and counts an ordinary kill, not a hang.
    return false;
  }

  // Every partial download in the patch folder, with its size.
  static std::map<fs::path, std::uintmax_t> PartialFiles() {
    std::map<fs::path, std::uintmax_t> partial;
    std::error_code code;
    // The client may be changing the folder during the walk, so errors go into codes instead of
    // exceptions. A missing folder gives an empty map, and a file that vanishes before its size is
    // read is left out.
    for (fs::recursive_directory_iterator it(PatchFilePath::AndroidPatchFolder(), code), end; !code && it != end;
         it.increment(code)) {
      std::error_code sizeCode;
      if (it->path().extension() != ".temp") continue;
      const std::uintmax_t size = fs::file_size(it->path(), sizeCode);
      if (!sizeCode) partial[it->path()] = size;
    }
    return partial;
  }

  // The draw lies in [0, 1), so a probability of 0 never holds and 1 always does. Each call uses
  // up a draw, even for a probability of 0.
  bool Chance(double probability) { return std::uniform_real_distribution<double>(0.0, 1.0)(_random) < probability; }

  // Only counts and prints; Loop does the stopping, at its check after the report or by returning
  // straight after the call.
  void Break(const std::string& line) {
    ++_counts.breaks;
    std::cout << "  broken: " << line << std::endl;
  }

  void PrintCounts(const FaultServer& server) {
    const FaultServer::Counts kinds = server.InjectedByKind();
    std::cout << "faults by kind:";
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      // The position in the counts is used as the SoakFault value, so both must keep the same
      // order.
      std::cout << (i == 0 ? " " : ", ") << SoakFaultName(static_cast<SoakFault>(i)) << " " << kinds[i];
    }
    std::cout << "; " << server.Requests() << " requests, " << server.RangedRequests() << " of them ranged, "
              << server.DeltaRequests() << " for deltas" << std::endl;
    std::cout << "soak: runs " << _counts.runs << ", faults injected " << server.Injected() << ", kills " << _counts.kills
              << ", completed updates " << _counts.completed << ", wrong files " << _counts.wrongFiles
              << " (versions published " << _counts.published << ", " << _counts.publishedDuringRuns
              << " of them during a run, client time-outs " << _counts.timedOut
              << ", invariant breaks " << _counts.breaks << ", seed " << _options.seed << ")" << std::endl;
  }

  const SoakOptions& _options;
  const fs::path _work;
  std::mt19937_64 _random;
  PatchChain* _chain = nullptr;
  Counts _counts;
  int _runsOfUpdate = 0;
  std::deque<long> _runMs;  // durations of the latest runs that committed a version
};

}  // namespace

// Returns 0 when every stage held and 1 otherwise, also when a stage throws. The work folder is
// removed only after a success without the keep option, so a failed soak leaves its logs behind.
int RunSoak(const SoakOptions& options) {
  fs::path work;
  bool ok = false;
  try {
    work = MakeWorkFolder(options.work);
    bool crashingHeld = true;
    if (!options.goodModule.empty() && !options.crashingModule.empty()) {
      const CrashingVersionReport crashing = RunCrashingVersion(
          {work / "crashing-version", options.updater, options.patchTool, options.goodModule, options.crashingModule});
      for (const auto& problem : crashing.problems) std::cout << "  crashing version: " << problem << std::endl;
      std::cout << "crashing version: 1.0.2 died in " << crashing.diedStarts << " starts, then the device ran "
                << (crashing.versionAfter.empty() ? "nothing" : crashing.versionAfter) << (crashing.ok ? "" : " (FAILED)")
                << std::endl;
      crashingHeld = crashing.ok;
    }
    // The figure is only printed and does not affect the result. The persistent path is left on
    // the outage folder, and SoakRun sets its own afterwards.
    if (options.outageSeconds > 0) MeasureOutage(options.outageSeconds, (work / "outage").string());
    // Run stands first so that the soak takes place even if the crashing-version stage failed.
    ok = SoakRun(options, work).Run() && crashingHeld;
  } catch (const std::exception& e) {
    std::cout << "soak: " << e.what() << std::endl;
  }
  // Still empty only when making the work folder failed, so there is nothing to remove or to point
  // to.
  if (work.empty()) return 1;
  if (ok && !options.keep) {
    std::error_code code;
    fs::remove_all(work, code);
  } else {
    std::cout << "work folder: " << work.string() << std::endl;
  }
  return ok ? 0 : 1;
}

}  // namespace DzTest
