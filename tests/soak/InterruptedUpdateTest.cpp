// Hot updates that an earlier run left half done: partial downloads of the version text and the file
// list from a run that was killed while an older version was published, and a commit whose second step
// failed. The next run must end with the latest version whole, never with a mix.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "FaultServer.h"
#include "PatchChain.h"
#include "PatchFolderCheck.h"
#include "TestSupport.h"
#include "core/GameConfigHelper.h"
#include "host/platform/Application.h"
#include "hotupdate/PatchFilePath.h"

namespace DzTest {
namespace {

namespace fs = std::filesystem;
using DarozEzud::GameConfigHelper;
using DarozEzud::PatchFilePath;

constexpr int kFinished = 0;
constexpr int kGaveUp = 3;

void WriteFile(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

class InterruptedUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GameConfigHelper::Product = "Demo";
    GameConfigHelper::Channel = "Official";
    server = std::make_unique<FaultServer>(work.path() / "server", FaultServerOptions{0.0, 1, 1, 0});
    base = server->Url() + "/res";
    GameConfigHelper::ResServerUrl = base;
    const fs::path platformFolder = work.path() / "server" / ("res" + PatchFilePath::GetServerResFile("").substr(base.size()));
    chain = std::make_unique<PatchChain>(PatchChainOptions{work.path(), platformFolder, DZ_SOAK_PATCH_TOOL, 7, 3, 16});
    chain->BuildPackage();
    chain->PublishNext();
    chain->PublishNext();
  }
  void TearDown() override {
    Host::Application::set_persistentDataPath("");
    GameConfigHelper::ResServerUrl.clear();
    GameConfigHelper::Product.clear();
    GameConfigHelper::Channel.clear();
  }

  // A client with its own patch folder.
  void UsePersistent(const std::string& name) {
    persistent = work.path() / name;
    Host::Application::set_persistentDataPath(persistent.string());
  }

  int RunClient() {
    const fs::path log = work.path() / ("client-" + std::to_string(++runs) + ".log");
    ChildProcess client(DZ_SOAK_UPDATER,
                        {persistent.string(), chain->InstalledStreaming().string(), chain->InstalledResources().string(), base},
                        log);
    if (!client.WaitFor(std::chrono::seconds(60))) client.Kill();
    std::ifstream in(log);
    output = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return client.ExitCode();
  }

  static std::string Problems(const PatchFolderReport& report) {
    std::string text;
    for (const auto& line : report.problems) text += line + "\n";
    return text;
  }

  DzTest::TempDir work;
  std::unique_ptr<FaultServer> server;
  std::unique_ptr<PatchChain> chain;
  std::string base;
  fs::path persistent;
  std::string output;
  int runs = 0;
};

// The version text and the file list carry no digest, so bytes left by a run that fetched an older
// version cannot be told from the server's current ones: a whole "1.0.1" would be taken for the
// server's version, and half of 1.0.1's list resumed with the rest of 1.0.2's is no list at all.
TEST_F(InterruptedUpdateTest, PartialVersionFilesOfAnOlderVersionAreFetchedAgain) {
  const PublishedVersion& older = chain->Versions()[1];
  const struct {
    const char* name;
    std::string file;
    std::string bytes;
  } cases[] = {
      {"whole older version text", PatchFilePath::ServerVersion, older.text},
      {"half of an older file list", PatchFilePath::ServerVersionFile, older.listBytes.substr(0, older.listBytes.size() / 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UsePersistent(std::string("persistent-") + std::to_string(runs));
    WriteFile(PatchFilePath::GetPatchFile(c.file) + ".temp", c.bytes);
    ASSERT_EQ(RunClient(), kFinished) << output;
    const PatchFolderReport report = CheckPatchFolder(*chain, &chain->Latest());
    EXPECT_TRUE(report.Holds()) << Problems(report) << output;
    ASSERT_NE(report.committed, nullptr);
    EXPECT_EQ(report.committed->text, chain->Latest().text) << output;
  }
}

TEST_F(InterruptedUpdateTest, ACommitThatFailsHalfwayLeavesTheOldVersionAndTheNextRunCompletesIt) {
  UsePersistent("persistent");
  // A folder where the committed list goes makes that move fail, after every file has arrived.
  fs::create_directories(PatchFilePath::LocalFilePath());
  ASSERT_EQ(RunClient(), kGaveUp) << output;
  fs::remove_all(PatchFilePath::LocalFilePath());
  PatchFolderReport report = CheckPatchFolder(*chain, nullptr);
  EXPECT_TRUE(report.Holds()) << Problems(report) << output;
  ASSERT_NE(report.committed, nullptr);
  EXPECT_EQ(report.committed->text, "1.0.0") << "a version committed without its file list";

  ASSERT_EQ(RunClient(), kFinished) << output;
  report = CheckPatchFolder(*chain, &chain->Latest());
  EXPECT_TRUE(report.Holds()) << Problems(report) << output;
  ASSERT_NE(report.committed, nullptr);
  EXPECT_EQ(report.committed->text, chain->Latest().text);
}

}  // namespace
}  // namespace DzTest
