// The hot update's own downloads against a server that sends without end: the version text stops at
// 64 KiB and the file list at FileListMaxSize, each failing its attempt with its temp file gone,
// instead of filling the device's disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "NetTestSupport.h"
#include "TestHttpServer.h"
#include "TestSupport.h"
#include "core/GameConfigHelper.h"
#include "hotupdate/HotFixModule.h"
#include "hotupdate/PatchFilePath.h"
#include "net/DownloadModule.h"

namespace {

using namespace DarozEzud;
using DzTest::HttpFault;
using DzTest::TestHttpServer;
namespace fs = std::filesystem;

class ServerFileCapsTest : public DzTest::NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    Host::Application::set_persistentDataPath((dir.path() / "persistent").string());
    GameConfigHelper::Product = "Demo";
    GameConfigHelper::Channel = "Official";
    GameConfigHelper::ResServerUrl = server.Url("/res");
    GameConfigHelper::IsHotfixMode = true;
    DownloadModule::Inst().Init({});
  }
  // The settings are static, so the list cap goes back to 64 MiB, the value other tests start
  // from, and hotfix mode is switched off.
  void TearDown() override {
    GameConfigHelper::ResServerUrl.clear();
    GameConfigHelper::IsHotfixMode = false;
    GameConfigHelper::FileListMaxSize = 64LL << 20;
    NetTest::TearDown();
  }
  static std::string ServerPath(const std::string& file) {
    return PatchFilePath::GetServerResFile(file).substr(GameConfigHelper::ResServerUrl.size() - 4);
  }

  DzTest::TempDir dir;
  TestHttpServer server;
};

TEST_F(ServerFileCapsTest, AnEndlessVersionTextOrFileListStopsAtItsCap) {
  struct Case {
    const char* name;
    const char* endless;   // the server file that never ends
    std::string savePath;  // where the client writes it
    std::int64_t cap;
  };
  // A cap of 204800 bytes is reached quickly, and it differs from the 65536 of the version text,
  // so the number in the refusal tells which cap was applied.
  GameConfigHelper::FileListMaxSize = 200 * 1024;
  const std::vector<Case> cases = {
      {"the version text", "Version.txt", PatchFilePath::ServerVersionPath(), 64 * 1024},
      {"the file list", "0.0.1/VersionFile.bytes", PatchFilePath::ServerVersionFilePath(), 200 * 1024},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.SetResource(ServerPath("Version.txt"), "0.0.1");
    // The content does not matter under the endless fault, but the entry must exist: the test
    // server answers 404 for an unknown path before it looks at body faults.
    server.SetResource(ServerPath("0.0.1/VersionFile.bytes"), "");
    server.ClearFaults();
    server.SetFault(ServerPath(c.endless), HttpFault::EndlessBody);
    // A new capture for each case keeps an earlier refusal from ending this wait.
    DzTest::ConsoleCapture console;
    HotFixModule& hotfix = HotFixModule::Inst();
    hotfix.Init();
    hotfix.StartVersionCheck();
    std::uintmax_t largest = 0;
    const std::string temp = c.savePath + ".temp";
    const std::string refusal = "sent more than the " + std::to_string(c.cap) + " bytes";
    ASSERT_TRUE(DzTest::StepUntil(
        [&] {
          DownloadModule::Inst().Update(16);
          // The temp file may be absent between attempts. This overload reports that through the
          // error code instead of throwing, and the sample is skipped.
          std::error_code error;
          const auto size = fs::file_size(temp, error);
          if (!error) largest = std::max(largest, size);
        },
        [&] { return console.Contains(refusal); }));
    // largest is the biggest size seen between updates, so the file must stay within the cap while
    // it is being written, not just at the end.
    EXPECT_LE(largest, static_cast<std::uintmax_t>(c.cap));
    EXPECT_GE(server.CountRequests("GET", ServerPath(c.endless)), 3);
    // The workers must be gone before the files are checked, since a running attempt could still
    // hold or create the temp file.
    DownloadModule::Inst().StopAll();
    ASSERT_TRUE(DzTest::StepUntil([] { DownloadModule::Inst().Update(16); },
                                  [] { return DownloadModule::Inst().WorkerCount() == 0; }));
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_FALSE(fs::exists(c.savePath));
    SingletonRegistry::DestroyAll();
  }
}

}  // namespace
