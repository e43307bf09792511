/*
 * Runs the channel entry and the crash reporter loader against a simulated publisher SDK, and
 * checks what reaches the launcher's callbacks, the log and the static device info. A test first
 * writes the answers it wants into the SDK settings, then starts the entry, then steps the player,
 * because the SDK's answers arrive in a later frame and not inside the call. Settings, callbacks,
 * device info, log sink and quit request are static and outlive a fixture, so set-up and tear-down
 * put them back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/GameConfigHelper.h"
#include "core/Singleton.h"
#include "diagnostics/ConsoleLog.h"
#include "diagnostics/Log.h"
#include "host/platform/Application.h"
#include "host/platform/Clock.h"
#include "host/platform/CrashReporter.h"
#include "host/Player.h"
#include "host/platform/PublisherSdk.h"
#include "sdk/CrashReporterLoader.h"
#include "sdk/DeviceInfo.h"
#include "sdk/KOVANIEntry.h"
#include "sdk/PelluxManager.h"
#include "sdk/SDKService.h"

namespace {

using namespace DarozEzud;
using Velk::NoHotFix::SDKService;
namespace fs = std::filesystem;

// Counts successes and keeps failures as text, so a test can tell a callback that ran twice from
// one that ran once.
class ChannelEntryTest : public ::testing::Test {
 protected:
  // The SDK and the service are reset before the player boots, so settings left by an earlier test
  // cannot answer this one. With the manual clock, simulated time comes from the steps the test
  // takes, not from the machine's speed.
  void SetUp() override {
    Host::PublisherSdk::Reset();
    SDKService::Reset();
    DeviceInfo::DeviceID.reset();
    Log::SetSink(std::make_shared<ConsoleLog>());
    player.SetClock(std::make_unique<Host::ManualClock>());
    player.Boot("SdkTest");
  }
  // The player stops while the singletons and the SDK still exist. A quit request belongs to the
  // process, so it is cancelled here; otherwise the anti-addiction test would leave it set for
  // whichever test runs next.
  void TearDown() override {
    player.Shutdown();
    SingletonRegistry::DestroyAll();
    SDKService::Reset();
    Host::PublisherSdk::Reset();
    Log::SetSink(nullptr);
    Host::Application::CancelQuit();
  }
  // Three frames of 0.016 s are 0.048 s of simulated time: enough for the pending SDK answers, yet
  // far below the one-second limit the anti-addiction test sets.
  void Frames(int count = 3) {
    for (int i = 0; i < count; ++i) player.Step(0.016f);
  }
  // The launcher's calling order: the callbacks are set after the entry has started the SDK.
  void Enter() {
    SDKService::InitSDK();
    SDKService::AddSucceed([this] { ++succeeded; });
    // Code and message are joined with a space, so code 7 with "network unreachable" is stored as
    // "7 network unreachable".
    SDKService::AddFail([this](int code, const std::string& message) {
      failures.push_back(std::to_string(code) + " " + message);
    });
  }

  // Declared before the player and therefore destroyed after it, so that output from the player's
  // destruction is still captured.
  DzTest::ConsoleCapture console;
  Host::Player player;
  int succeeded = 0;
  std::vector<std::string> failures;
};

// Each of the four ids has its own value, so two fields filled the wrong way round would fail the
// comparison.
TEST_F(ChannelEntryTest, AVerifiedDeviceStartsTheLauncherOnceAndFillsTheDeviceInfo) {
  Host::PublisherSdk::settings().deviceInfo = {"device-1", "install-2", "ss-3", "user-4"};
  Enter();
  EXPECT_EQ(succeeded, 0) << "the SDK answers in a later frame";
  EXPECT_FALSE(DeviceInfo::DeviceID.has_value());
  Frames();
  EXPECT_EQ(succeeded, 1);
  // An optional without a value is unequal to any string, so this also fails when the id was not
  // filled at all.
  EXPECT_EQ(DeviceInfo::DeviceID, "device-1");
  EXPECT_EQ(DeviceInfo::InstallID, "install-2");
  EXPECT_EQ(DeviceInfo::SsID, "ss-3");
  EXPECT_EQ(DeviceInfo::UserUniqueID, "user-4");
  EXPECT_TRUE(failures.empty());

  // A global real-name success that arrives afterwards finds the action cleared.
  Host::RealNameService::CompleteVerification(true);
  Frames();
  EXPECT_EQ(succeeded, 1);
}

// The second action replaces the first instead of joining it; a list of both would give two
// entries here.
TEST_F(ChannelEntryTest, AddSucceedKeepsOnlyTheLastAction) {
  SDKService::InitSDK();
  std::vector<std::string> calls;
  SDKService::AddSucceed([&] { calls.push_back("first"); });
  SDKService::AddSucceed([&] { calls.push_back("second"); });
  Frames();
  EXPECT_EQ(calls, std::vector<std::string>{"second"});
}

// Initialisation alone is not enough for an unverified device: five frames pass without a success
// before verification is completed by hand.
TEST_F(ChannelEntryTest, AnUnverifiedDeviceWaitsForTheSdkToReportVerification) {
  Host::PublisherSdk::settings().deviceStatus = Host::SdkDeviceStatus::Unverified;
  Enter();
  Frames(5);
  EXPECT_EQ(succeeded, 0);
  Host::RealNameService::CompleteVerification(true);
  Frames();
  EXPECT_EQ(succeeded, 1);
  // Started once, however often the SDK reports success.
  Host::RealNameService::CompleteVerification(true);
  Frames();
  EXPECT_EQ(succeeded, 1);
}

// Two kinds of failure are told apart: a failed initialisation is logged and handed to the fail
// callback, while a failed device status or verification is logged and goes no further.
TEST_F(ChannelEntryTest, FailuresAreLoggedAndOnlyAFailedInitialisationCallsOnFail) {
  Host::PublisherSdk::settings().initSucceeds = false;
  Host::PublisherSdk::settings().initError = {7, "network unreachable"};
  Enter();
  Frames();
  EXPECT_EQ(failures, std::vector<std::string>{"7 network unreachable"});
  EXPECT_TRUE(console.Contains("[Error] Init Fail errCode = 7, errMessage = network unreachable"));
  EXPECT_FALSE(DeviceInfo::DeviceID.has_value());

  // The user retries: a new entry replaces the old one.
  failures.clear();
  // Initialisation now succeeds, so the entry gets as far as the device status, which fails with
  // its own code and message.
  Host::PublisherSdk::settings().initSucceeds = true;
  Host::PublisherSdk::settings().deviceStatus = Host::SdkDeviceStatus::Error;
  Host::PublisherSdk::settings().deviceStatusError = {3, "timeout"};
  Enter();
  Frames();
  EXPECT_TRUE(console.Contains("[Error] 实名认证失败：ErrorCore:3; msg : timeout"));
  EXPECT_EQ(succeeded, 0);
  EXPECT_TRUE(failures.empty()) << "the launcher keeps waiting";

  Host::RealNameService::FailVerification(5, "id rejected");
  Frames();
  EXPECT_TRUE(console.Contains("[Error] 实名认证失败! code:5: msg : id rejected"));
  EXPECT_EQ(succeeded, 0);
  EXPECT_TRUE(failures.empty());
}

TEST_F(ChannelEntryTest, AThrowingLauncherCallbackIsLoggedAndStaysSet) {
  SDKService::InitSDK();
  int calls = 0;
  SDKService::AddSucceed([&] {
    // The counter goes up before the throw, so the first call counts as 1 although it fails.
    if (++calls == 1) throw std::runtime_error("launcher broke");
  });
  Frames();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(console.Contains("launcher broke"));
  // It stayed set, so the next success reaches it; after it has run cleanly it is cleared.
  Host::RealNameService::CompleteVerification(true);
  Frames();
  EXPECT_EQ(calls, 2);
  Host::RealNameService::CompleteVerification(true);
  Frames();
  EXPECT_EQ(calls, 2);

  // The same for the fail callback: its exception must end up in the log and not escape from the
  // frame that runs it.
  Host::PublisherSdk::settings().initSucceeds = false;
  SDKService::InitSDK();
  SDKService::AddFail([](int, const std::string&) { throw std::runtime_error("prompt broke"); });
  Frames();
  EXPECT_TRUE(console.Contains("prompt broke"));
}

// Both entries start before any frame runs, so an answer meant for the first could still arrive.
// Its action must stay silent while the second entry's runs once.
TEST_F(ChannelEntryTest, AReplacedEntryNoLongerCallsBack) {
  Host::PublisherSdk::settings().deviceStatus = Host::SdkDeviceStatus::Unverified;
  SDKService::InitSDK();
  int first = 0;
  SDKService::AddSucceed([&] { ++first; });
  SDKService::InitSDK();
  SDKService::AddSucceed([this] { ++succeeded; });
  Frames();
  Host::RealNameService::CompleteVerification(true);
  Frames();
  EXPECT_EQ(first, 0);
  EXPECT_EQ(succeeded, 1);
}

TEST_F(ChannelEntryTest, AntiAddictionStopEndsTheApplication) {
  Host::PublisherSdk::settings().antiAddictionStopAfter = 1.0;
  Enter();
  Frames();
  EXPECT_FALSE(Host::Application::IsQuitRequested());
  // The earlier frames add up to 0.048 s, short of the 1.0 s limit; this step brings the total to
  // 1.548 s and passes it.
  player.Step(1.5f);
  EXPECT_TRUE(console.Contains("[Info] 防沉迷功能启动，游戏直接退出！"));
  // The application manager was never started here, so its Close alone would not quit.
  EXPECT_TRUE(Host::Application::IsQuitRequested());
}

// Set-up has reset the service and no entry is started, so there is nothing to hold the callbacks;
// each call must log its own error.
TEST_F(ChannelEntryTest, WithoutAnEntryTheCallbacksAreReportedNotDropped) {
  SDKService::AddSucceed([] {});
  SDKService::AddFail([](int, const std::string&) {});
  EXPECT_TRUE(console.Contains("[Error] SDKService.AddSucceed: InitSDK has not run"));
  EXPECT_TRUE(console.Contains("[Error] SDKService.AddFail: InitSDK has not run"));
}

TEST_F(ChannelEntryTest, PrivacyWindowHandlersDoNothingAndTheWindowOpens) {
  Enter();
  PelluxManager::OpenPersonalPrivacySettingsWindow();
  Frames();
  EXPECT_TRUE(Host::PrivacyService::windowOpen());
  Host::PrivacyService::CloseWindow();
  Frames();
  EXPECT_FALSE(Host::PrivacyService::windowOpen());
}

// Needs no player: the loader is called directly, with a temporary folder as the persistent data
// path in which it looks for earlier reports.
class CrashReporterLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetSink(std::make_shared<ConsoleLog>());
    Host::Application::set_persistentDataPath(dir.str());
  }
  void TearDown() override {
    Host::CrashReporter::DisableUncaughtExceptionHandler();
    Host::CrashReporter::SetDebugMode(false);
    GameConfigHelper::CrashReporter_AndroidAppID.clear();
    GameConfigHelper::CrashReporter_IosAppID.clear();
    Host::Application::set_persistentDataPath("");
    Log::SetSink(nullptr);
  }

  DzTest::TempDir dir;
  DzTest::ConsoleCapture console;
};

TEST_F(CrashReporterLoaderTest, StartsTheReporterForThePlatformAndAnnouncesEarlierReportsOnce) {
  const std::string report = dir.Write("CrashReports/crash-20260101-000000-1.txt", "Crash report\n");
  GameConfigHelper::CrashReporter_AndroidAppID = "droid-app";
  GameConfigHelper::CrashReporter_IosAppID = "ios-app";
  CrashReporterLoader::Start();
  if (MacroDefine::IsiOS() || MacroDefine::IsAndroid()) {
    EXPECT_TRUE(Host::CrashReporter::initialized());
    EXPECT_EQ(Host::CrashReporter::appId(), MacroDefine::IsiOS() ? "ios-app" : "droid-app");
  }
  // In the editor both the handler and debug mode must stay off; elsewhere Start turns both on.
  EXPECT_EQ(Host::CrashReporter::handlerEnabled(), !MacroDefine::IsEditor());
  EXPECT_EQ(Host::CrashReporter::debugMode(), !MacroDefine::IsEditor());
  EXPECT_TRUE(console.Contains("[Error] An earlier run crashed; its crash report is " + report));
  EXPECT_TRUE(fs::exists(dir.path() / "CrashReports" / "seen" / "crash-20260101-000000-1.txt"));

  // The captured text is emptied so that the last check sees just the second start. The report is
  // in the "seen" folder by now and must not be announced again.
  console.Clear();
  Host::CrashReporter::DisableUncaughtExceptionHandler();
  // Empty ids still initialise the reporter, with an empty id.
  GameConfigHelper::CrashReporter_AndroidAppID.clear();
  GameConfigHelper::CrashReporter_IosAppID.clear();
  CrashReporterLoader::Start();
  if (MacroDefine::IsiOS() || MacroDefine::IsAndroid()) {
    EXPECT_EQ(Host::CrashReporter::appId(), "");
  }
  EXPECT_FALSE(console.Contains("An earlier run crashed"));
}

}  // namespace
