// The README's first command, end to end: examples/demo/run installs the example's 1.0.0 package,
// serves its 1.0.1 patch with dz-serve on a free loopback port and starts the launcher, which updates
// the game and starts it; a second run finds it up to date and starts the game at once. Once headless
// (prompts answered by --answer ok), once on a terminal under tmux, read back with capture-pane and
// answered with a key.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <regex>
#include <string>
#include <thread>

#include "ChildProcess.h"
#include "TestSupport.h"
#include "hotupdate/CodeSignature.h"
#include "hotupdate/DeltaIndex.h"
#include "hotupdate/FileVersionConf.h"
#include "hotupdate/PatchFilePath.h"
#include "util/BinaryUtility.h"
#include "util/MD5Utility.h"

namespace {

namespace fs = std::filesystem;
using DzTest::ChildProcess;
using DzTest::ReadAll;

const std::string kRun = std::string(DZ_SOURCE_DIR) + "/examples/demo/run";
const std::string kServe = std::string(DZ_BINARY_DIR) + "/tools/serve/dz-serve";
const fs::path kExample = fs::path(DZ_BINARY_DIR) / "examples/demo";
constexpr const char* kGameStarted = "[demo] DemoGame 1.0.1 starts";
constexpr const char* kUpToDate = "不需要热更";

int Count(const std::string& text, const std::string& fragment) {
  int count = 0;
  for (std::size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1)) ++count;
  return count;
}

// Runs the example headless until its screen is up, then sends it `signal`; returns what it printed
// and, through `status`, how the run script ended.
std::string RunHeadless(const fs::path& work, const fs::path& log, const std::string& until = "[demo] the screen is up",
                        std::vector<std::string> extra = {}, int* status = nullptr, int signal = SIGTERM) {
  std::vector<std::string> args{"--build", DZ_BINARY_DIR, "--work", work.string(), "--answer", "ok"};
  args.insert(args.end(), extra.begin(), extra.end());
  ChildProcess run(kRun, args, log);
  const bool started = run.WaitForOutput(until, std::chrono::seconds(60));
  run.Signal(signal);
  run.WaitFor(std::chrono::seconds(20));
  const std::string output = ReadAll(log);
  EXPECT_TRUE(started) << output;
  if (status) *status = run.ExitCode();
  return output;
}

// Runs the example script until it ends by itself; returns its exit status.
int RunToEnd(std::vector<std::string> args, const fs::path& log) {
  ChildProcess run(kRun, args, log);
  EXPECT_TRUE(run.WaitFor(std::chrono::seconds(60))) << ReadAll(log);
  return run.ExitCode();
}

class ExampleGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef DZ_NO_EXAMPLE_PACKAGES
    GTEST_SKIP() << "the example's packages are built for the release flavour on Android, iOS or Windows only";
#endif
  }
};

TEST_F(ExampleGameTest, HeadlessRunUpdatesToTheNewVersionAndASecondRunStartsAtOnce) {
  DzTest::TempDir work;
  int status = -1;
  const std::string first = RunHeadless(work.path(), work.path() / "first.log", "[demo] the screen is up", {}, &status);
  EXPECT_EQ(status, 143) << "a termination request is passed on\n" << first;
  EXPECT_NE(first.find("当前版本：1.0.0, 服务器版本：1.0.1"), std::string::npos) << first;
  EXPECT_NE(first.find("answered: ok"), std::string::npos) << "the size prompt was shown\n" << first;
  EXPECT_EQ(Count(first, kGameStarted), 1) << first;
  EXPECT_NE(first.find("[hotfix] framework patch 1.0.1"), std::string::npos) << first;
  EXPECT_NE(first.find("DemoGame 1.0.1 ends after"), std::string::npos) << "the game was shut down in order\n" << first;
  EXPECT_EQ(ReadAll(work.path() / "persistent/Patches/version.txt"), "1.0.1");
  const std::string served = ReadAll(work.path() / "serve.log");
  // The installed package holds the code bundle's 1.0.0 copy, so only the delta from it travels.
  EXPECT_TRUE(std::regex_search(served, std::regex(R"(GET /res/.*/1\.0\.1/Deltas/[0-9a-f]{32}/dll 200)"))) << served;
  EXPECT_FALSE(std::regex_search(served, std::regex(R"(GET /res/.*/1\.0\.1/Assets/dll )"))) << served;

  const std::string second = RunHeadless(work.path(), work.path() / "second.log", "[demo] the screen is up", {}, &status, SIGINT);
  EXPECT_EQ(status, 130) << "an interrupt is passed on\n" << second;
  EXPECT_NE(second.find(kUpToDate), std::string::npos) << second;
  EXPECT_EQ(second.find("answered"), std::string::npos) << "no prompt on an up-to-date client\n" << second;
  EXPECT_EQ(Count(second, kGameStarted), 1) << second;
  EXPECT_NE(second.find("launch 2 on this device"), std::string::npos) << "the launch count was kept\n" << second;
  EXPECT_EQ(ReadAll(work.path() / "serve.log").find("/Assets/"), std::string::npos) << "nothing downloaded again";

  const fs::path third = work.path() / "third.log";
  EXPECT_EQ(RunToEnd({"--build", DZ_BINARY_DIR, "--work", work.str(), "--seconds", "2"}, third), 0)
      << "a game that ran to the time limit ended normally\n" << ReadAll(third);
}

// Each way a run can end has its own exit status, passed on by the run script, so that a script can
// tell a broken update from a game that ran.
TEST_F(ExampleGameTest, TheExitStatusSaysHowTheRunEnded) {
  DzTest::TempDir scratch;
  const fs::path notAFolder = scratch.path() / "file";
  std::FILE* file = std::fopen(notAFolder.c_str(), "w");
  ASSERT_TRUE(file);
  std::fclose(file);
  // The 1.0.0 package with an entry class its game module does not export.
  const fs::path misnamed = scratch.path() / "misnamed";
  fs::copy(kExample / "package/1.0.0", misnamed, fs::copy_options::recursive);
  const fs::path config = misnamed / "Resources/Configs/GameLogicConfig.asset";
  std::string text = ReadAll(config);
  text.replace(text.find("\"Demo.GameEntry\""), 16, "\"Demo.Entry\"");
  std::FILE* out = std::fopen(config.c_str(), "w");
  ASSERT_TRUE(out);
  std::fputs(text.c_str(), out);
  std::fclose(out);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--answer", "cancel"}, 3, "dz-player: exit 3: the user cancelled"},
      {{"--server", "http://127.0.0.1:1/res", "--seconds", "2"}, 4, "exit 4: the update failed, was refused or did not finish"},
      {{"--package", misnamed.string(), "--answer", "ok"}, 5,
       "the code module DemoGame has no class 'Demo.Entry'; it exports Demo.GameEntry"},
      {{"--package", "/tmp/nope"}, 6, "run: the package /tmp/nope is missing"},
      {{"--persistent", notAFolder.string()}, 6, "dz-player: --persistent " + notAFolder.string() + ": not a folder"},
      {{"--build"}, 2, "run: --build needs a value"},
      {{"--seconds", "soon"}, 2, "dz-player: --seconds: expects a number of seconds, not 'soon'"},
      {{"--frobnicate"}, 2, "dz-player: --frobnicate: unknown option"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.message);
    DzTest::TempDir work;
    std::vector<std::string> args{"--work", work.str()};
    if (test.args.front() != "--build") args = {"--build", DZ_BINARY_DIR, "--work", work.str()};
    args.insert(args.end(), test.args.begin(), test.args.end());
    const fs::path log = work.path() / "run.log";
    EXPECT_EQ(RunToEnd(args, log), test.status) << ReadAll(log);
    EXPECT_NE(ReadAll(log).find(test.message), std::string::npos) << ReadAll(log);
  }
}

// Input the run script cannot use is refused before anything is installed.
TEST_F(ExampleGameTest, TheRunScriptRefusesAPackageNoDeviceInstallsAndAnAddressJsonWouldEscape) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
    int status;
  };
  const std::vector<Case> cases = {
      {{"--package", (kExample / "package/1.0.1").string()},
       "is version '1.0.1'; an installed package is X.Y.0 (later versions arrive as patches)", 6},
      {{"--server", "http://127.0.0.1:1/res\",\"Product\": \"x"}, "is not a server address", 2},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.message);
    DzTest::TempDir work;
    std::vector<std::string> args{"--build", DZ_BINARY_DIR, "--work", (work.path() / "run").string()};
    args.insert(args.end(), test.args.begin(), test.args.end());
    EXPECT_EQ(ChildProcess::Run(kRun, args, work.path() / "run.log"), test.status);
    EXPECT_NE(ReadAll(work.path() / "run.log").find(test.message), std::string::npos) << ReadAll(work.path() / "run.log");
    EXPECT_FALSE(fs::exists(work.path() / "run")) << "nothing was installed";
  }
}

// Killed while a file is part-way into its temporary file, the update resumes on the next start and the
// game starts on the new version. The killed run's server sends slowly, so that the kill finds files in
// flight however fast the machine is.
TEST_F(ExampleGameTest, AnUpdateKilledMidDownloadResumesOnTheNextStart) {
  DzTest::TempDir work;
  const fs::path patches = work.path() / "persistent/Patches";
  {
    ChildProcess slow(kServe, {(kExample / "server").string(), "--port", "0", "--rate", "262144"},
                      work.path() / "slow-serve.log");
    ASSERT_TRUE(slow.WaitForOutput("dz-serve: serving", std::chrono::seconds(10))) << slow.Output();
    std::smatch port;
    const std::string announced = slow.Output();
    ASSERT_TRUE(std::regex_search(announced, port, std::regex(R"(at http://127\.0\.0\.1:(\d+)/)"))) << announced;
    ChildProcess first(kRun,
                       {"--build", DZ_BINARY_DIR, "--work", work.str(), "--answer", "ok", "--server",
                        "http://127.0.0.1:" + port[1].str() + "/res"},
                       work.path() / "first.log");
    bool partial = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!partial && std::chrono::steady_clock::now() < deadline) {
      std::error_code code;
      // Only the two large files are caught part-way: a small one may be whole in its temporary file already.
      for (const fs::path& temp : {patches / ".staging/dll.temp", patches / ".staging/game/audio.temp"}) {
        if (fs::file_size(temp, code) > 0 && !code) partial = true;
      }
      if (!partial) std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    first.Kill();
    ASSERT_TRUE(partial) << "no download was caught in flight\n" << first.Output();
  }
  EXPECT_FALSE(fs::exists(patches / "version.txt")) << "nothing was committed by the killed run";

  const std::string second = RunHeadless(work.path(), work.path() / "second.log");
  EXPECT_EQ(Count(second, kGameStarted), 1) << second;
  EXPECT_EQ(ReadAll(patches / "version.txt"), "1.0.1");
  EXPECT_TRUE(std::regex_search(ReadAll(work.path() / "serve.log"), std::regex(R"(/Assets/\S+ 206 \d+ range=bytes=[1-9])")))
      << "the second run asked for the rest of a file\n" << ReadAll(work.path() / "serve.log");
}

// The folder of one platform in a patch tree, as the example's client asks for it.
fs::path PlatformFolder(const fs::path& tree) {
  return tree / "res/DemoGame/Resources" / DarozEzud::PatchFilePath::EnvironmentFolder() / "local" /
         DarozEzud::PatchFilePath::GetRunTimePlatform();
}

int Shell(const std::string& command, const fs::path& log) {
  return std::system((command + " > '" + log.string() + "' 2>&1").c_str());
}

// A server that an attacker controls publishes 1.0.1 with code the game's key did not sign: the client
// may download it, but never runs it.
// Signs the published list of `version` in `folder` with the secret key in `keyFile`, as dz-patch make does.
void SignList(const fs::path& folder, const std::string& version, const fs::path& keyFile) {
  const std::string list = ReadAll(folder / version / "VersionFile.bytes");
  std::string key = ReadAll(keyFile);
  while (!key.empty() && std::isspace(static_cast<unsigned char>(key.back()))) key.pop_back();
  const auto signature = DarozEzud::CodeSignature::Sign(
      DarozEzud::CodeSignature::ReleaseListMessage(std::as_bytes(std::span(list.data(), list.size())), version,
                                                    DarozEzud::PatchFilePath::GetRunTimePlatform()),
      key);
  std::ofstream(folder / version / "VersionFile.bytes.sig", std::ios::binary)
      .write(reinterpret_cast<const char*>(signature.data()), static_cast<std::streamsize>(signature.size()));
}

TEST_F(ExampleGameTest, CodeNotSignedWithTheGamesKeyIsNeverCommittedAndTheInstalledVersionRuns) {
  struct Case {
    const char* name;
    const char* refusal;  // of the code check; null when the list itself is refused
  };
  for (const Case& test : {Case{"signed with another key", "does not match its signature; it is refused"},
                           Case{"unsigned", "has no signature; it is refused"},
                           Case{"list and code signed with another key", nullptr}}) {
    SCOPED_TRACE(test.name);
    DzTest::TempDir work;
    const fs::path tree = work.path() / "server";
    const fs::path folder = PlatformFolder(tree);
    const std::string patch = std::string(DZ_BINARY_DIR) + "/tools/patch/dz-patch";
    ASSERT_EQ(Shell(patch + " keygen --out '" + work.str() + "/attacker'", work.path() / "keygen.log"), 0);
    ASSERT_EQ(Shell(patch + " make --previous '" + (kExample / "package/1.0.0").string() + "' --build '" +
                        (kExample / "package/1.0.1").string() + "' --platform " +
                        DarozEzud::PatchFilePath::GetRunTimePlatform() + " --server '" + folder.string() + "' --key '" +
                        work.str() + "/attacker/code-signing.key'",
                    work.path() / "make.log"),
              0)
        << ReadAll(work.path() / "make.log");
    if (std::string(test.name) == "unsigned") {
      // The code bundle as built, without signatures, listed with its own size and digest.
      const fs::path built = kExample / "package/1.0.1/StreamingAssets" / DarozEzud::PatchFilePath::GetRunTimePlatform() / "dll";
      const fs::path served = folder / "1.0.1/Assets/dll";
      fs::copy_file(built, served, fs::copy_options::overwrite_existing);
      const fs::path listFile = folder / "1.0.1/VersionFile.bytes";
      auto list = DarozEzud::BinaryUtility::Read<DarozEzud::FileVersionConf>(listFile.string());
      ASSERT_TRUE(list && list->DataList);
      for (auto& entry : *list->DataList) {
        if (entry->Name != "dll") continue;
        entry->MD5 = DarozEzud::MD5Utility::GetFileMD5(served.string());
        entry->Size = static_cast<decltype(entry->Size)>(fs::file_size(served));
      }
      DarozEzud::BinaryUtility::Write(listFile.string(), *list);
    }
    // A list the game's publisher signed, carrying code that is not the publisher's.
    if (test.refusal) SignList(folder, "1.0.1", kExample / "keys/code-signing.key");
    const std::string output = RunHeadless(work.path(), work.path() / "run.log",
                                           test.refusal ? "[demo] DemoGame 1.0.0 starts" : "the file list of version 1.0.1 is refused",
                                           {"--server-tree", tree.string()});
    EXPECT_FALSE(fs::exists(work.path() / "persistent/Patches/version.txt")) << "nothing was committed";
    if (test.refusal) {
      EXPECT_NE(output.find("version 1.0.1 is not committed"), std::string::npos) << output;
      EXPECT_TRUE(output.find("code module DarozEzud.HotFix " + std::string(test.refusal)) != std::string::npos ||
                  output.find("code module DemoGame " + std::string(test.refusal)) != std::string::npos)
          << output;
    } else {
      EXPECT_FALSE(std::regex_search(ReadAll(work.path() / "serve.log"), std::regex(R"(/1\.0\.1/Assets/)")))
          << "nothing was downloaded from the refused list\n" << ReadAll(work.path() / "serve.log");
    }
    EXPECT_EQ(output.find("[demo] DemoGame 1.0.1"), std::string::npos) << "the refused code never ran\n" << output;
    EXPECT_EQ(output.find("[hotfix] framework patch 1.0.1"), std::string::npos) << output;
  }
}

// dz-patch warns when it publishes where clients of the build never look, and names a platform the
// build does not hold.
TEST_F(ExampleGameTest, PublishingWhereClientsDoNotLookWarnsAndAMissingPlatformIsNamed) {
  DzTest::TempDir work;
  const std::string patch = std::string(DZ_BINARY_DIR) + "/tools/patch/dz-patch";
  ASSERT_EQ(Shell(patch + " keygen --out '" + work.str() + "/keys'", work.path() / "keygen.log"), 0);
  const std::string common = patch + " make --previous '" + (kExample / "package/1.0.0").string() + "' --build '" +
                             (kExample / "package/1.0.1").string() + "' --key '" + work.str() + "/keys/code-signing.key'";
  const std::string platform = DarozEzud::PatchFilePath::GetRunTimePlatform();
  const std::string warning = "dz-patch: warning: clients of this build ask for <server root>/DemoGame/Resources/" +
                              DarozEzud::PatchFilePath::EnvironmentFolder() + "/local/" + platform + "/";

  EXPECT_EQ(Shell(common + " --platform " + platform + " --server '" + work.str() + "/flat'", work.path() / "flat.log"), 0);
  EXPECT_NE(ReadAll(work.path() / "flat.log").find(warning), std::string::npos) << ReadAll(work.path() / "flat.log");

  EXPECT_EQ(Shell(common + " --platform " + platform + " --server '" + PlatformFolder(work.path() / "tree").string() + "'",
                  work.path() / "tree.log"),
            0);
  EXPECT_EQ(ReadAll(work.path() / "tree.log").find("warning"), std::string::npos) << ReadAll(work.path() / "tree.log");

  const std::string other = platform == "IOS" ? "Android" : "IOS";
  EXPECT_EQ(WEXITSTATUS(Shell(common + " --platform " + other + " --server '" + work.str() + "/other'", work.path() / "other.log")), 1);
  EXPECT_NE(ReadAll(work.path() / "other.log").find("has no platform '" + other + "' (it has: " + platform + ")"),
            std::string::npos)
      << ReadAll(work.path() / "other.log");
  EXPECT_FALSE(fs::exists(work.path() / "other"));
}

// A tmux server of the test's own, on its own socket.
class Tmux {
 public:
  explicit Tmux(const fs::path& socket) : _socket(socket.string()) {}
  ~Tmux() { Command("kill-server"); }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  int Command(const std::string& arguments) const {
    return std::system(("tmux -S '" + _socket + "' " + arguments + " > /dev/null 2>&1").c_str());
  }
  std::string Screen(const fs::path& scratch) const {
    const std::string capture = "tmux -S '" + _socket + "' capture-pane -p -t demo > '" + scratch.string() + "' 2>/dev/null";
    return std::system(capture.c_str()) == 0 ? ReadAll(scratch) : std::string();
  }
  // Waits until the screen shows every fragment; returns the last screen read.
  std::string WaitForScreen(const std::vector<std::string>& fragments, const fs::path& scratch, double seconds) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::string screen;
    while (std::chrono::steady_clock::now() < deadline) {
      screen = Screen(scratch);
      bool all = true;
      for (const auto& fragment : fragments) all = all && screen.find(fragment) != std::string::npos;
      if (all) return screen;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return screen;
  }

 private:
  std::string _socket;
};

TEST_F(ExampleGameTest, OnATerminalTheSizePromptIsAnsweredWithAKeyAndTheGameStarts) {
  if (std::system("command -v tmux > /dev/null 2>&1") != 0) GTEST_FAIL() << "tmux is not installed";
  DzTest::TempDir work;
  const Tmux tmux(work.path() / "tmux.sock");
  const fs::path scratch = work.path() / "screen.txt";
  const std::string command =
      "'" + kRun + "' --build '" + DZ_BINARY_DIR + "' --work '" + work.str() + "'; echo run ended with status \\$?; sleep 60";
  ASSERT_EQ(tmux.Command("new-session -d -s demo -x 100 -y 40 \"" + command + "\""), 0);

  // The prompt names the download in MiB with two decimals: every file the patch publishes, or its
  // delta where the package's copy is the delta's base.
  const fs::path published = PlatformFolder(kExample / "server") / "1.0.1";
  const fs::path package = kExample / "package/1.0.0/StreamingAssets" / DarozEzud::PatchFilePath::GetRunTimePlatform();
  const auto index = DarozEzud::DeltaIndex::Parse(ReadAll(published / DarozEzud::DeltaIndex::FileName), nullptr);
  std::uintmax_t bytes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(published / "Assets")) {
    if (!entry.is_regular_file()) continue;
    const std::string name = fs::relative(entry.path(), published / "Assets").generic_string();
    const auto* delta = index ? index->Find(name, DarozEzud::MD5Utility::GetFileMD5((package / name).string()),
                                            DarozEzud::MD5Utility::GetFileMD5(entry.path().string()))
                              : nullptr;
    bytes += delta ? static_cast<std::uintmax_t>(delta->deltaSize) : entry.file_size();
  }
  char size[32];
  std::snprintf(size, sizeof size, "%.2fM", static_cast<double>(bytes) / 1048576.0);
  std::string screen = tmux.WaitForScreen({"v1.0.0", size, "确定 (Enter/y)"}, scratch, 60);
  ASSERT_NE(screen.find("v1.0.0"), std::string::npos) << "the size prompt names the version\n" << screen;
  ASSERT_NE(screen.find(size), std::string::npos) << "the size prompt names the size " << size << "\n" << screen;
  EXPECT_EQ(screen.find("Game version"), std::string::npos) << "the game waits for the answer\n" << screen;
  EXPECT_EQ(screen.find("版本检测中"), std::string::npos) << "the version check's tip is hidden\n" << screen;
  EXPECT_EQ(screen.find("░"), std::string::npos) << "the empty bar is hidden\n" << screen;
  EXPECT_NE(screen.find("[ 12+ (a) ]"), std::string::npos) << "the age-rating button's label is whole\n" << screen;

  tmux.Command("send-keys -t demo y");
  screen = tmux.WaitForScreen({"Game version 1.0.1", "Launches on this device: 1", "Running for"}, scratch, 60);
  EXPECT_NE(screen.find("Game version 1.0.1"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Running for"), std::string::npos) << "the game's clock ticks\n" << screen;
  EXPECT_EQ(screen.find("确定 (Enter/y)"), std::string::npos) << "the prompt is gone\n" << screen;

  tmux.Command("send-keys -t demo q");
  screen = tmux.WaitForScreen({"DemoGame 1.0.1 ends after", "run ended with status"}, scratch, 20);
  EXPECT_NE(screen.find("DemoGame 1.0.1 ends after"), std::string::npos) << "q quits the game\n" << screen;
  EXPECT_NE(screen.find("run ended with status 0"), std::string::npos) << "the game ended normally\n" << screen;
}

// A server that cannot be reached: the tip line says that the network failed and counts the retries;
// after fifteen seconds of failures the network prompt opens, and its cancel ends the run as a failed
// update.
TEST_F(ExampleGameTest, OnATerminalAnUnreachableServerShowsTheRetriesThenTheNetworkPrompt) {
  if (std::system("command -v tmux > /dev/null 2>&1") != 0) GTEST_FAIL() << "tmux is not installed";
  DzTest::TempDir work;
  const Tmux tmux(work.path() / "tmux.sock");
  const fs::path scratch = work.path() / "screen.txt";
  const std::string command = "'" + kRun + "' --build '" + DZ_BINARY_DIR + "' --work '" + work.str() +
                              "' --server http://127.0.0.1:1/res; echo run ended with status \\$?; sleep 60";
  ASSERT_EQ(tmux.Command("new-session -d -s demo -x 100 -y 40 \"" + command + "\""), 0);
  std::string screen = tmux.WaitForScreen({"网络连接失败，正在重试（第"}, scratch, 10);
  EXPECT_TRUE(std::regex_search(screen, std::regex("网络连接失败，正在重试（第[0-9]+次）"))) << screen;
  EXPECT_EQ(screen.find("网络连接失败，请检查网络连接是否正常？"), std::string::npos) << "no prompt yet\n" << screen;

  screen = tmux.WaitForScreen({"网络连接失败，请检查网络连接是否正常？", "取消 (Esc/n)"}, scratch, 20);
  ASSERT_NE(screen.find("网络连接失败，请检查网络连接是否正常？"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("正在重试"), std::string::npos) << "the tip line is hidden beneath the prompt\n" << screen;
  tmux.Command("send-keys -t demo n");
  screen = tmux.WaitForScreen({"run ended with status"}, scratch, 20);
  EXPECT_NE(screen.find("run ended with status 4"), std::string::npos) << screen;
}

}  // namespace
