// Fallback resource servers: downloads below the configured servers move to the next one after a
// connection failure or a 5xx, files come from whichever server is in use, and a version's file list
// always comes from the server that gave its version text.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "NetTestSupport.h"
#include "TestHttpServer.h"
#include "TestSupport.h"
#include "core/GameConfigHelper.h"
#include "hotupdate/HotFixModule.h"
#include "hotupdate/PatchFilePath.h"
#include "net/DownloadModule.h"
#include "net/ResServerList.h"

namespace {

using namespace DarozEzud;
using DzTest::HttpFault;
using DzTest::TestHttpServer;
namespace fs = std::filesystem;

class ResServerFallbackTest : public DzTest::NetTest {
 protected:
  // The data path and the product settings are in place before the download module starts.
  void SetUp() override {
    NetTest::SetUp();
    Host::Application::set_persistentDataPath((dir.path() / "persistent").string());
    GameConfigHelper::Product = "Demo";
    GameConfigHelper::Channel = "Official";
    DownloadModule::Inst().Init({});
  }
  // These settings are static and outlive the fixture, so they are reset before the next test can
  // see them.
  void TearDown() override {
    GameConfigHelper::ResServerUrl.clear();
    GameConfigHelper::ResServerUrls.clear();
    GameConfigHelper::IsHotfixMode = false;
    NetTest::TearDown();
  }
  // Drives the download module from the test thread, one Update about every 2 ms, until the
  // condition holds or the time is up.
  static bool UpdateUntil(const std::function<bool()>& done, double seconds = 20) {
    return DzTest::StepUntil([] { DownloadModule::Inst().Update(16); }, done, seconds);
  }
  // The server path of a resource-folder file ("Version.txt", "0.0.1/VersionFile.bytes").
  static std::string ServerPath(const std::string& file) {
    return PatchFilePath::GetServerResFile(file).substr(GameConfigHelper::ResServerUrl.size() - 4);
  }

  DzTest::TempDir dir;
  TestHttpServer primary;
  TestHttpServer fallback;
};

TEST_F(ResServerFallbackTest, FilesComeFromTheNextServerWhenThePrimaryIsDownOrFailing) {
  const std::string bytes = TestHttpServer::RandomBytes(50000, 5);
  for (auto* server : {&primary, &fallback}) {
    for (int i = 0; i < 4; ++i) server->SetResource("/res/f" + std::to_string(i), bytes);
  }
  struct Case {
    const char* name;
    bool down;  // nothing listens at the primary; otherwise it answers 503
  };
  for (const Case c : {Case{"primary down", true}, Case{"primary answering 5xx", false}}) {
    SCOPED_TRACE(c.name);
    GameConfigHelper::ResServerUrl =
        c.down ? "http://127.0.0.1:" + std::to_string(DzTest::ClosedPort()) + "/res" : primary.Url("/res");
    GameConfigHelper::ResServerUrls = {fallback.Url("/res")};
    for (int i = 0; i < 4; ++i) primary.SetFault("/res/f" + std::to_string(i), HttpFault::Status500);
    DownloadModule::Inst().Init({});
    // Both cases share one fallback server, so its log is emptied for the exact count below.
    fallback.ClearRequests();
    std::vector<std::shared_ptr<DownloadUnit>> units;
    int complete = 0;
    for (int i = 0; i < 4; ++i) {
      auto unit = std::make_shared<DownloadUnit>();
      unit->DownUrl = GameConfigHelper::ResServerUrl + "/f" + std::to_string(i);
      // A folder for each case keeps the files saved by the first from being found by the second.
      unit->SavePath = (dir.path() / c.name / ("f" + std::to_string(i))).string();
      unit->Size = static_cast<std::int32_t>(bytes.size());
      unit->Md5 = TestHttpServer::Md5Hex(bytes);
      unit->CompleteHandle = [&complete](DownloadUnit&) { ++complete; };
      units.push_back(unit);
      unit->StartAsync();
    }
    ASSERT_TRUE(UpdateUntil([&] { return complete == 4; }));
    for (const auto& unit : units) {
      // Moving to another server rewrites the unit's own DownUrl, so the URL tells where the file
      // came from.
      EXPECT_EQ(unit->DownUrl.rfind(fallback.Url("/res/"), 0), 0u) << unit->DownUrl;
      EXPECT_EQ(fs::file_size(unit->SavePath), bytes.size());
    }
    // Four units make four requests: a size probe or a repeated download at the fallback would
    // raise the count.
    EXPECT_EQ(fallback.Requests().size(), 4u);
    // Index 0 is ResServerUrl, and index 1 is the first entry of ResServerUrls.
    EXPECT_EQ(ResServerList::Current(), 1u);
  }
}

TEST_F(ResServerFallbackTest, AUnitThatMustStayOnItsServerNeverMovesNorMovesTheOthers) {
  GameConfigHelper::ResServerUrl = primary.Url("/res");
  GameConfigHelper::ResServerUrls = {fallback.Url("/res")};
  primary.SetFault("/res/list", HttpFault::Status500);
  // The fallback could serve this path, so a unit that wrongly moved would succeed there and leave
  // a request behind.
  fallback.SetResource("/res/list", "other");
  auto unit = std::make_shared<DownloadUnit>();
  unit->DownUrl = primary.Url("/res/list");
  unit->SavePath = (dir.path() / "list").string();
  unit->StayOnServer = true;
  int errors = 0;
  unit->ErrorHandle = [&errors](DownloadUnit&, const std::string&) { ++errors; };
  unit->StartAsync();
  ASSERT_TRUE(UpdateUntil([&] { return errors == 1; }));
  unit->Stop();
  // The failure neither sent the unit to the fallback nor changed the server in use for other
  // downloads.
  EXPECT_TRUE(fallback.Requests().empty());
  EXPECT_EQ(ResServerList::Current(), 0u);
}

TEST_F(ResServerFallbackTest, AVersionsFileListComesFromTheServerThatGaveItsVersionText) {
  struct Case {
    const char* name;
    bool primaryVersionFails;  // the primary's version text answers 500 once, then it is healthy
    const char* listFrom;      // "primary" or "fallback"
    const char* listVersion;
  };
  const std::vector<Case> cases = {
      {"the primary serves an older version than the fallback", false, "primary", "0.0.1"},
      {"the primary fails the version text, then recovers", true, "fallback", "0.0.2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameConfigHelper::ResServerUrl = primary.Url("/res");
    GameConfigHelper::ResServerUrls = {fallback.Url("/res")};
    GameConfigHelper::IsHotfixMode = true;
    DownloadModule::Inst().Init({});
    primary.ClearRequests();
    fallback.ClearRequests();
    primary.SetResource(ServerPath("Version.txt"), "0.0.1");
    fallback.SetResource(ServerPath("Version.txt"), "0.0.2");
    for (auto* server : {&primary, &fallback}) {
      for (const char* version : {"0.0.1", "0.0.2"}) {
        // Both servers hold both lists, so whichever server and version the client picks, the
        // request meets an existing file and the checks below decide by the logs.
        server->SetResource(ServerPath(std::string(version) + "/VersionFile.bytes"), "not a list");
      }
    }
    primary.ClearFaults();
    fallback.ClearFaults();
    // With a count of 1 only the first request for the version text fails. The primary is healthy
    // again when the list is fetched, so going back to it would be possible but wrong: its version
    // is 0.0.1, not 0.0.2.
    if (c.primaryVersionFails) primary.SetFault(ServerPath("Version.txt"), HttpFault::Status500, 1);
    const std::string listPath = ServerPath(std::string(c.listVersion) + "/VersionFile.bytes");
    TestHttpServer& from = std::string(c.listFrom) == "primary" ? primary : fallback;
    TestHttpServer& other = &from == &primary ? fallback : primary;
    from.SetFault(listPath, HttpFault::Status500, 2);
    std::vector<std::string> fails;
    HotFixModule& hotfix = HotFixModule::Inst();
    hotfix.Init();
    // The callback refers to the local fails and is set before the check starts, so that no
    // failure is missed.
    hotfix.SetOnFail([&fails](const std::string& reason) { fails.push_back(reason); });
    hotfix.StartVersionCheck();
    // The list is no list, so the update stops there; what counts is where it was asked for.
    ASSERT_TRUE(UpdateUntil([&] { return !fails.empty(); }));
    // The list's server fails its size probe twice, which would move any other download to the next
    // server.
    EXPECT_EQ(from.CountRequests("HEAD", listPath), 3);
    // Two probes use up the fault, the third succeeds, and a single download follows: 2 + 1 HEAD
    // requests and one GET.
    EXPECT_EQ(from.CountRequests("GET", listPath), 1);
    // The other server may have been asked for the version text, as the primary is in the second
    // case, but not for a list of any version.
    for (const auto& request : other.Requests()) {
      EXPECT_EQ(request.path.find("VersionFile"), std::string::npos) << request.path;
    }
    // Destroys the modules while fails, which the callback refers to, is still alive, and gives
    // the next case new ones. The reference hotfix must not be used after this.
    SingletonRegistry::DestroyAll();
  }
}

}  // namespace
