// A published version whose game module takes the process down as it starts: the device commits it,
// the game dies twice before its first seconds, and the next start puts the device back on the version
// that ran, passing the broken one over until a newer one is published. The client is the end-to-end
// updater starting the game as the framework does, a child process that really dies.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "BuildRules.h"
#include "BundleBuilder.h"
#include "ChildProcess.h"
#include "FaultServer.h"
#include "TestSupport.h"
#include "core/GameConfigHelper.h"
#include "hotupdate/PatchFilePath.h"

namespace DzTest {
namespace {

namespace fs = std::filesystem;
using DarozEzud::GameConfigHelper;
using DarozEzud::PatchFilePath;

std::string FileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int Count(const std::string& text, const std::string& fragment) {
  int count = 0;
  for (std::size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1)) ++count;
  return count;
}

class CrashingVersionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GameConfigHelper::Product = "Demo";
    GameConfigHelper::Channel = "Official";
    server = std::make_unique<FaultServer>(work.path() / "server", FaultServerOptions{0.0, 1, 1, 0});
    base = server->Url() + "/res";
    GameConfigHelper::ResServerUrl = base;
    platformFolder = work.path() / "server" / ("res" + PatchFilePath::GetServerResFile("").substr(base.size()));
    ASSERT_EQ(Tool("keygen --out '" + (work.path() / "keys").string() + "'"), 0);
    publicKey = FileBytes(work.path() / "keys/code-signing.pub");
    publicKey.pop_back();
  }
  void TearDown() override {
    GameConfigHelper::ResServerUrl.clear();
    GameConfigHelper::Product.clear();
    GameConfigHelper::Channel.clear();
  }

  int Tool(const std::string& arguments) {
    const fs::path log = work.path() / "tool.log";
    const int status = std::system((std::string(DZ_SOAK_PATCH_TOOL) + " " + arguments + " > '" + log.string() + "' 2>&1").c_str());
    if (status != 0) ADD_FAILURE() << FileBytes(log);
    return status;
  }
  std::string Key() const { return (work.path() / "keys/code-signing.key").string(); }

  // Builds `version` of the project with the game module from `module` and a data file of `note`.
  fs::path Build(const std::string& version, const std::string& module, const std::string& note, const fs::path& earlier) {
    project.Write("Data/Note.txt", note);
    project.Write("RawResources/Dll/Demo.dll.bytes", FileBytes(module));
    std::string error;
    auto rules = DarozEzud::BuildRules::Parse(
        R"({"bundles": [{"match": "Data", "bundle": "data"}, {"match": "RawResources/Dll", "bundle": "dll", "compress": false}]})",
        &error);
    EXPECT_TRUE(rules) << error;
    const fs::path out = work.path() / ("build-" + version);
    const auto report = DarozEzud::BundleBuilder({project.str(), *rules, PatchFilePath::GetRunTimePlatform(), out.string(), version,
                                                  earlier.empty() ? std::string() : earlier.string()},
                                                 nullptr)
                            .Build();
    EXPECT_TRUE(report.ok) << (report.errors.empty() ? "" : report.errors.front());
    return out;
  }
  void Publish(const fs::path& previous, const fs::path& build) {
    ASSERT_EQ(Tool("make --previous '" + previous.string() + "' --build '" + build.string() + "' --platform " +
                   PatchFilePath::GetRunTimePlatform() + " --server '" + platformFolder.string() + "' --key '" + Key() + "'"),
              0);
  }

  // One start of the device: the version check, the update and the game.
  std::string Start(const fs::path& installed, int* exitCode) {
    const fs::path log = work.path() / ("run" + std::to_string(++_runs) + ".log");
    ChildProcess run(DZ_SOAK_UPDATER,
                     {(work.path() / "persistent").string(), (installed / "StreamingAssets").string(),
                      (installed / "Resources").string(), base, "--key", publicKey, "--start", "Demo.GameEntry"},
                     log);
    EXPECT_TRUE(run.WaitFor(std::chrono::seconds(30))) << run.Output();
    *exitCode = run.ExitCode();
    return run.Output();
  }

  TempDir work, project;
  std::unique_ptr<FaultServer> server;
  std::string base;
  fs::path platformFolder;
  std::string publicKey;

 private:
  int _runs = 0;
};

TEST_F(CrashingVersionTest, TwoStartsThatDieThenTheVersionThatRanStartsAgain) {
  const fs::path installed = Build("1.0.0", DZ_TEST_GAME_MODULE, "one", {});
  ASSERT_EQ(Tool("sign --build '" + installed.string() + "' --platform " + PatchFilePath::GetRunTimePlatform() + " --key '" +
                 Key() + "'"),
            0);
  const fs::path good = Build("1.0.1", DZ_TEST_GAME_MODULE, "two", installed / "Resources/VersionFile.bytes");
  Publish(installed, good);
  const fs::path patches = work.path() / "persistent/Patches";

  int status = -1;
  std::string output = Start(installed, &status);
  ASSERT_EQ(status, 0) << output;
  EXPECT_NE(output.find("game started 1.0.1"), std::string::npos) << output;
  EXPECT_NE(output.find("game ran"), std::string::npos) << output;
  EXPECT_FALSE(fs::exists(patches / ".previous")) << "a version that ran keeps nothing for a rollback";

  const fs::path broken = Build("1.0.2", DZ_TEST_CRASHING_MODULE, "three", platformFolder / "1.0.1/VersionFile.bytes");
  Publish(good, broken);
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE(start);
    output = Start(installed, &status);
    EXPECT_NE(status, 0) << output;
    EXPECT_EQ(Count(output, "committed"), start == 1 ? 1 : 0) << output;
    EXPECT_NE(output.find("CrashingEntry.Init"), std::string::npos) << output;
    EXPECT_EQ(FileBytes(patches / "version.txt"), "1.0.2");
  }

  output = Start(installed, &status);
  ASSERT_EQ(status, 0) << output;
  EXPECT_NE(output.find("game started 1.0.1"), std::string::npos) << output;
  EXPECT_NE(output.find("game ran"), std::string::npos) << output;
  EXPECT_EQ(output.find("CrashingEntry.Init"), std::string::npos) << output;
  EXPECT_EQ(Count(output, "committed"), 0) << "1.0.2 is passed over\n" << output;
  EXPECT_EQ(FileBytes(patches / "version.txt"), "1.0.1");
  EXPECT_EQ(FileBytes(patches / "skippedversion.txt"), "1.0.2");
  EXPECT_FALSE(fs::exists(patches / ".previous"));

  // A newer version, with working code, is fetched again.
  const fs::path fixed = Build("1.0.3", DZ_TEST_GAME_MODULE, "four", platformFolder / "1.0.2/VersionFile.bytes");
  Publish(broken, fixed);
  output = Start(installed, &status);
  ASSERT_EQ(status, 0) << output;
  EXPECT_NE(output.find("game started 1.0.3"), std::string::npos) << output;
  EXPECT_FALSE(fs::exists(patches / "skippedversion.txt"));
}

}  // namespace
}  // namespace DzTest
