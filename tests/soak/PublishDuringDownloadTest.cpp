// A version published while a client downloads the version text: the size the client asked for
// belongs to the old text, the body that follows a failed attempt to the new one. The size the task
// learnt from the server must be asked again, or every later attempt fails on the length for as long
// as the client runs.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "TestHttpServer.h"
#include "TestSupport.h"
#include "core/Singleton.h"
#include "diagnostics/ConsoleLog.h"
#include "diagnostics/Log.h"
#include "host/platform/Application.h"
#include "net/DownloadModule.h"

namespace DzTest {
namespace {

using namespace DarozEzud;

bool UpdateUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    DownloadModule::Inst().Update(16);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class PublishDuringDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetSink(std::make_shared<ConsoleLog>());
    Host::Application::set_internetReachability(Host::NetworkReachability::ReachableViaLocalAreaNetwork);
    DownloadModule::Inst().Init({});
  }
  void TearDown() override {
    SingletonRegistry::DestroyAll();
    Log::SetSink(nullptr);
  }
  DzTest::TempDir dir;
  TestHttpServer server;
};

TEST_F(PublishDuringDownloadTest, ATextThatGrowsBetweenAttemptsIsFetchedWhole) {
  server.SetResource("/Version.txt", "1.0.9");
  // The size probe is answered; the transfer after it stops half-way until the stall is released.
  server.SetFault("/Version.txt", HttpFault::StallBody, 2);
  auto unit = std::make_shared<DownloadUnit>();
  unit->Name = "ServerVersion.txt";
  unit->DownUrl = server.Url("/Version.txt");
  unit->SavePath = (dir.path() / "serverversion.txt").string();
  bool complete = false;
  unit->CompleteHandle = [&](DownloadUnit&) { complete = true; };
  unit->StartAsync();
  ASSERT_TRUE(UpdateUntil([&] { return server.CountRequests("GET", "/Version.txt") == 1; }, std::chrono::seconds(20)));
  server.SetResource("/Version.txt", "1.0.10");

  // Released again every frame: a release that comes before the stall has begun would not end it.
  ASSERT_TRUE(UpdateUntil([&] {
    server.ReleaseStalls();
    return complete;
  }, std::chrono::seconds(10))) << server.CountRequests("GET", "/Version.txt") << " transfers, none complete";
  std::ifstream in(unit->SavePath, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "1.0.10");
}

}  // namespace
}  // namespace DzTest
