#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "assets/ResourceModule.h"
#include "core/Singleton.h"
#include "diagnostics/ConsoleLog.h"
#include "diagnostics/Log.h"
#include "host/platform/Application.h"
#include "host/platform/Clock.h"
#include "host/scene/GameObject.h"
#include "host/Player.h"
#include "host/platform/PublisherSdk.h"
#include "host/assets/Resources.h"
#include "host/platform/SettingsStore.h"
#include "host/platform/Time.h"
#include "hotupdate/HotFixModule.h"
#include "launcher/DownloadMeter.h"
#include "launcher/HotFixCtrl.h"
#include "launcher/AppCustomEntry.h"
#include "launcher/HotFixDefine.h"
#include "launcher/LaunchOutcome.h"
#include "launcher/NoUtility.h"
#include "launcher/ResUIMgr.h"
#include "launcher/UINoNetworkTip.h"
#include "sdk/SDKService.h"
#include "time/TimeModule.h"

namespace fs = std::filesystem;
using namespace Velk::NoHotFix;
using DarozEzud::HotfixState;

namespace {

// A hot-update module whose sizes and progress the test sets and whose states it reports, counting the
// calls the launcher makes.
class FakeHotFix : public DarozEzud::IHotFixModule {
 public:
  const DarozEzud::HotfixCallback& HotfixCallback() const override { return callback; }
  void SetHotfixCallback(DarozEzud::HotfixCallback c) override { callback = std::move(c); }
  const DarozEzud::OnFail& OnFail() const override { return onFail; }
  void SetOnFail(DarozEzud::OnFail c) override { onFail = std::move(c); }
  std::int64_t AllSize() const override { return allSize; }
  std::int64_t CurDownloadSize() const override { return curSize; }
  float Progress() const override { return progress; }
  const DarozEzud::VersionCode& ClientVersion() const override { return client; }
  const DarozEzud::VersionCode& SeverVersion() const override { return server; }
  HotfixState State() const override { return state; }
  void StartVersionCheck() override { ++versionChecks; }
  void StartDownload() override { ++downloads; }
  void Finish() override {
    ++finishes;
    Report(HotfixState::Finished);
  }
  void Clear() override { ++clears; }
  int RetryCount() const override { return retries; }
  std::int64_t PartialSize() const override { return partialSize; }

  // The state is stored before the callback runs, so a listener that reads State() sees the new
  // value. With no callback set only the state changes.
  void Report(HotfixState s) {
    state = s;
    if (callback) callback(s);
  }

  DarozEzud::HotfixCallback callback;
  DarozEzud::OnFail onFail;
  std::int64_t allSize = 0;
  std::int64_t curSize = 0;
  float progress = 0;
  int retries = 0;
  std::int64_t partialSize = 0;
  DarozEzud::VersionCode client{1, 0, 0};
  DarozEzud::VersionCode server{1, 0, 1};
  HotfixState state = HotfixState::None;
  // Nothing here resets the counters; a test that reuses the fake for several cases has to zero
  // them itself.
  int versionChecks = 0, downloads = 0, finishes = 0, clears = 0;
};

// The fake module is a member, so it outlives TearDown and is still there while the panels that
// call it are torn down.
class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Host::Application::set_persistentDataPath(data.str());
    Host::SettingsStore::DeleteAll();
    Host::Application::set_internetReachability(Host::NetworkReachability::ReachableViaLocalAreaNetwork);
    Host::Resources::SetRoot((fs::path(DZ_SOURCE_DIR) / "examples/demo/project/Resources").string());
    DarozEzud::Log::SetSink(std::make_shared<DarozEzud::ConsoleLog>());
    player.SetClock(std::make_unique<Host::ManualClock>());
    player.Boot("LauncherTest");
    DarozEzud::ResourceModule::Inst().Init();
    DarozEzud::TimeModule::Inst().Initialize();
    // Rounds to whole milliseconds, because truncating a float product just under a whole number
    // would lose one millisecond a frame.
    player.AddFrameStepper([] { DarozEzud::TimeModule::Inst().Update(static_cast<int>(std::lround(Host::Time::deltaTime() * 1000))); });
  }

  void TearDown() override {
    ResUIMgr::Inst().Reset();
    player.Shutdown();
    DarozEzud::SingletonRegistry::DestroyAll();
    SDKService::Reset();
    Host::PublisherSdk::Reset();
    Host::Resources::UnloadUnusedAssets();
    Host::Resources::SetRoot("");
    Host::SettingsStore::Reset();
    DarozEzud::Log::SetSink(nullptr);
  }

  // The launcher screen, driving the fake module.
  HotFixCtrl& OpenLauncher() {
    // EXPECT is used since ASSERT needs a function returning void. The returned reference stays
    // good only while the manager keeps the panel, so take a new one after closing it with
    // destruction.
    auto ctrl = ResUIMgr::Inst().Open<HotFixCtrl>({});
    EXPECT_TRUE(ctrl);
    ctrl->Drive(module);
    return *ctrl;
  }

  // The small tolerance keeps accumulated float error from adding a frame: Run(0.5f) makes five
  // steps of 0.1 s, not six.
  void Run(float seconds, float frame = 0.1f) {
    for (float t = 0; t < seconds - 1e-4f; t += frame) player.Step(frame);
  }

  // The open prompt, or null.
  UINoNetworkTip* Prompt() const {
    auto ui = ResUIMgr::Inst().Find("UINoNetworkTip");
    // A closed prompt is not found, and casting the null pointer gives null again.
    return dynamic_cast<UINoNetworkTip*>(ui.get());
  }

  std::string TipText(HotFixCtrl& ctrl) const { return ctrl.LoadProgressView->Tip->text(); }

  DzTest::TempDir data;
  DzTest::ConsoleCapture console;
  Host::Player player;
  FakeHotFix module;
};

// The screen starts the game directly from the Finished report when no download came before it,
// and clears the update module exactly once.
TEST_F(LauncherTest, UpToDateClientStartsTheGameFromFinishedWithoutTheBar) {
  auto& ctrl = OpenLauncher();
  EXPECT_EQ(TipText(ctrl), "");
  EXPECT_EQ(ctrl.LoadProgressView->Progress->fillAmount(), 0.0f);
  Run(0.5f);  // the publisher SDK answers on a later frame, then the version check starts
  EXPECT_EQ(module.versionChecks, 1);
  module.Report(HotfixState::CheckServerVersion);
  EXPECT_EQ(TipText(ctrl), HotFixDefine::CheckVersionTip);
  module.Report(HotfixState::Finished);
  EXPECT_TRUE(ctrl.GameStarted());
  EXPECT_EQ(module.clears, 1);
  EXPECT_FALSE(ctrl.NeedToDownload());
  EXPECT_EQ(TipText(ctrl), "");
  EXPECT_EQ(Prompt(), nullptr);
}

TEST_F(LauncherTest, DownloadsFromOneMebibyteAskFirstAndSmallerOnesStartAtOnce) {
  struct Case {
    std::int64_t size;
    Host::NetworkReachability net;
    std::string prompt;  // empty: no prompt
  };
  // The limit is inclusive: 1048575 bytes start at once, while 1048576 ask with 1.00M. The last
  // size is 3 MiB plus a quarter, shown as 3.25M, and takes the mobile data wording.
  const std::vector<Case> cases{
      {1048575, Host::NetworkReachability::ReachableViaLocalAreaNetwork, ""},
      {1048576, Host::NetworkReachability::ReachableViaLocalAreaNetwork,
       "当前版本为v1.0.0，有1.00M大小的热更包，是否确定下载？"},
      {3 * 1048576 + 1048576 / 4, Host::NetworkReachability::ReachableViaCarrierDataNetwork,
       "当前版本为v1.0.0，有3.25M大小的资源。并且当前处于移动网络，下载会使用流量。是否确定下载？"},
  };
  auto& ctrl = OpenLauncher();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    // One screen and one fake serve all cases, so the count starts again from zero for each.
    module.downloads = 0;
    module.allSize = c.size;
    // Set before the report, because the prompt is built while the report is being handled.
    Host::Application::set_internetReachability(c.net);
    module.Report(HotfixState::CompareAssetVersion);
    if (c.prompt.empty()) {
      EXPECT_EQ(module.downloads, 1);
      EXPECT_EQ(Prompt(), nullptr);
      continue;
    }
    EXPECT_EQ(module.downloads, 0);
    auto* prompt = Prompt();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->TxtTips->text(), c.prompt);
    // Well above the launcher's own order of 500, so the prompt is drawn over it.
    EXPECT_EQ(prompt->Canvas->sortingOrder(), 5000);
    EXPECT_TRUE(UINoNetworkTip::IsReConnecting);
    // No frame runs between the press and the checks: closing the prompt, clearing the flag and
    // starting the download all happen inside the press.
    EXPECT_TRUE(prompt->BtnOK->Press());
    EXPECT_EQ(module.downloads, 1);
    EXPECT_EQ(Prompt(), nullptr);
    EXPECT_FALSE(UINoNetworkTip::IsReConnecting);
    Run(0.1f);  // the closed prompt is destroyed at the end of the frame
  }
  EXPECT_FALSE(ctrl.GameStarted());
}

// The bar shows the bytes fetched, the same figure as the line under it; it must not fill, nor start the
// game, before the files are all in place and the version is committed.
TEST_F(LauncherTest, TheBarFollowsTheDownloadAndFillsOnlyAfterTheVersionIsCommitted) {
  auto& ctrl = OpenLauncher();
  Run(0.5f);  // the version check starts; its list then brings the bytes to fetch
  module.allSize = 100 * 1048576;
  module.Report(HotfixState::CompareAssetVersion);
  ASSERT_NE(Prompt(), nullptr);
  Prompt()->BtnOK->Press();
  module.Report(HotfixState::DownloadFiles);
  EXPECT_TRUE(ctrl.NeedToDownload());

  module.progress = 0.05f;
  module.curSize = module.allSize / 20;
  Run(30);  // integrating the fraction alone would have passed full after twenty seconds
  EXPECT_FALSE(ctrl.GameStarted());
  EXPECT_FLOAT_EQ(ctrl.FakerProgress(), 0.05f);
  EXPECT_EQ(TipText(ctrl), HotFixDefine::DownloadingTip);
  EXPECT_FLOAT_EQ(ctrl.LoadProgressView->Progress->fillAmount(), ctrl.FakerProgress());
  const std::string detail = ctrl.LoadProgressView->Detail->text();
  EXPECT_NE(detail.find("5.00 MiB / 100.00 MiB"), std::string::npos) << detail;

  // Every byte has arrived (and already complete files push the fraction above one), but nothing is
  // committed yet.
  module.progress = 1.3f;
  module.curSize = module.allSize;
  Run(5);
  EXPECT_FALSE(ctrl.GameStarted());
  EXPECT_FLOAT_EQ(ctrl.FakerProgress(), HotFixCtrl::UncommittedLimit);

  module.Report(HotfixState::SaveVersion);
  EXPECT_EQ(module.finishes, 1);
  EXPECT_FALSE(ctrl.GameStarted());  // Finished is ignored while downloading
  Run(0.2f);
  EXPECT_TRUE(ctrl.GameStarted());
  EXPECT_EQ(ctrl.FakerProgress(), 1.0f);
  EXPECT_EQ(module.clears, 1);
  EXPECT_FALSE(ctrl.enabled());
  Run(1);
  EXPECT_EQ(module.clears, 1);
}

TEST_F(LauncherTest, ADownloadThatDoesNotFitAsksForRoomInsteadOfStarting) {
  OpenLauncher();
  module.allSize = std::int64_t{1} << 60;  // more than any disk holds
  module.curSize = 1048576;
  module.Report(HotfixState::CompareAssetVersion);
  EXPECT_EQ(module.downloads, 0);
  auto* prompt = Prompt();
  ASSERT_NE(prompt, nullptr);
  const std::string text = prompt->TxtTips->text();
  EXPECT_NE(text.find("存储空间不足：下载需要1048576.00 TiB"), std::string::npos) << text;
  // OK measures again: still too big, so the prompt is back and nothing starts.
  prompt->BtnOK->Press();
  EXPECT_EQ(module.downloads, 0);
  ASSERT_NE(Prompt(), nullptr);
  Run(0.1f);
  // Once the download fits, OK goes on to the size prompt.
  module.allSize = 2 * 1048576;
  module.curSize = 0;
  Prompt()->BtnOK->Press();
  ASSERT_NE(Prompt(), nullptr);
  EXPECT_NE(Prompt()->TxtTips->text().find("2.00M"), std::string::npos);
  Prompt()->BtnOK->Press();
  EXPECT_EQ(module.downloads, 1);
}

TEST_F(LauncherTest, NetworkPromptWaitsFiveSecondsForTheNetworkThenRetriesTheStart) {
  // Set before opening the screen, because opening it is what begins the start step that needs the
  // SDK.
  Host::PublisherSdk::settings().initSucceeds = false;
  OpenLauncher();
  Run(0.5f);
  auto* prompt = Prompt();
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->TxtTips->text(), HotFixDefine::NetConnectErrorTip);
  EXPECT_TRUE(prompt->View->gameObject()->activeSelf());
  EXPECT_FALSE(prompt->LoadinIcon->gameObject()->activeSelf());

  Host::Application::set_internetReachability(Host::NetworkReachability::NotReachable);
  prompt->BtnOK->Press();
  EXPECT_FALSE(prompt->View->gameObject()->activeSelf());
  EXPECT_TRUE(prompt->LoadinIcon->gameObject()->activeSelf());
  // 4.5 s is still inside the five second wait. The 0.6 s that follow bring the total to 5.1 s,
  // when the dialog replaces the loading icon again.
  Run(4.5f);
  EXPECT_FALSE(prompt->View->gameObject()->activeSelf());
  Run(0.6f);
  EXPECT_TRUE(prompt->View->gameObject()->activeSelf());
  EXPECT_FALSE(prompt->LoadinIcon->gameObject()->activeSelf());
  EXPECT_EQ(module.versionChecks, 0);

  // The network returns during the next wait: the start step runs again at the next check.
  Host::PublisherSdk::settings().initSucceeds = true;
  prompt->BtnOK->Press();
  Run(0.5f);
  Host::Application::set_internetReachability(Host::NetworkReachability::ReachableViaLocalAreaNetwork);
  // Only two seconds have passed since the press, so the network is checked during the wait and
  // not just at its end.
  Run(1.5f);
  EXPECT_EQ(Prompt(), nullptr);
  EXPECT_EQ(module.versionChecks, 1);
}

TEST_F(LauncherTest, AFailedUpdateAsksForANewPackage) {
  OpenLauncher();
  // Calls the handler that the screen registered through Drive. An empty std::function would throw
  // here, so this also shows that one was set.
  module.onFail("the server requires a new package");
  auto* prompt = Prompt();
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->TxtTips->text(), HotFixDefine::OldVersionTip);
  ASSERT_TRUE(prompt->data());
  EXPECT_EQ(prompt->data()->NetType, NetType::Normal);
}

TEST_F(LauncherTest, StoredMusicSwitchMutesOnlyOnZero) {
  struct Case {
    const char* name;
    int stored;  // -1: nothing stored
    bool muted;
  };
  // Only a stored zero mutes. A missing key and a value of two both leave the music on.
  for (const auto& c : {Case{"absent", -1, false}, Case{"zero", 0, true}, Case{"two", 2, false}}) {
    SCOPED_TRACE(c.name);
    Host::SettingsStore::DeleteAll();
    if (c.stored >= 0) Host::SettingsStore::SetInt(HotFixCtrl::BGMMuteKey, c.stored);
    // The switch has to be read by a fresh screen, so the previous one is destroyed, which takes
    // until the end of a frame. In the first case no screen is open yet.
    ResUIMgr::Inst().Close<HotFixCtrl>(true);
    Run(0.1f);
    auto& ctrl = OpenLauncher();
    EXPECT_EQ(ctrl.BGM->mute(), c.muted);
  }
}

TEST_F(LauncherTest, PanelsReuseTheirInstanceAndStackAboveTheirLayer) {
  auto first = ResUIMgr::Inst().Open<HotFixCtrl>({});
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Canvas->sortingOrder(), 500);
  EXPECT_EQ(first->gameObject()->name(), "HotFixCtrl");
  EXPECT_EQ(ResUIMgr::Inst().GetLayerOrder(DarozEzud::UILayer::BACKGROUND), 1000);
  EXPECT_EQ(ResUIMgr::Inst().GetLayerOrder(DarozEzud::UILayer::NORMAL), 1500);
  auto again = ResUIMgr::Inst().Open<HotFixCtrl>({});
  EXPECT_EQ(again.get(), first.get());
  // Reopening returns the same panel at its old order, although the layer by now answers 1000.
  // Reuse must not stack a panel above itself.
  EXPECT_EQ(again->Canvas->sortingOrder(), 500);

  // False only hides the panel, so the next open returns the same instance. True destroys it at
  // the end of the frame, after which the held reference tests false.
  ResUIMgr::Inst().Close<HotFixCtrl>(false);
  EXPECT_FALSE(first->gameObject()->activeSelf());
  EXPECT_EQ(ResUIMgr::Inst().Open<HotFixCtrl>({}).get(), first.get());
  ResUIMgr::Inst().Close<HotFixCtrl>(true);
  Run(0.1f);
  EXPECT_FALSE(first);
  auto fresh = ResUIMgr::Inst().Open<HotFixCtrl>({});
  ASSERT_TRUE(fresh);
  // The destroyed panel no longer takes up a place in the layer, so the fresh one starts at 500
  // again.
  EXPECT_EQ(fresh->Canvas->sortingOrder(), 500);
  for (const auto& line : console.Texts()) EXPECT_EQ(line.find("ResUIMgr"), std::string::npos) << line;
}

TEST_F(LauncherTest, ShowAnimationPopsTheDialogAndHideCancelsItsEnd) {
  Host::PublisherSdk::settings().initSucceeds = false;
  OpenLauncher();
  Run(0.5f);
  ASSERT_NE(Prompt(), nullptr);
  auto& view = *Prompt()->View;
  // Lets the animation from opening the prompt end, so that the next one starts from a known
  // state.
  Run(0.3f);
  EXPECT_FALSE(view.IsPlayIng());
  EXPECT_FLOAT_EQ(view.transform()->localScale().x, 1.0f);

  int ends = 0;
  view.OnShow();
  view.OnPlayEnd = [&ends] { ++ends; };
  EXPECT_FLOAT_EQ(view.transform()->localScale().x, view.Start);
  EXPECT_TRUE(view.IsPlayIng());
  Run(0.1f);
  // Hiding after 0.1 s puts the scale back to the start value and drops the pending end, so the
  // callback has not run 0.3 s later.
  view.OnHide();
  EXPECT_FLOAT_EQ(view.transform()->localScale().x, view.Start);
  Run(0.3f);
  EXPECT_EQ(ends, 0);
  // The callback was not set again, so it survived the hide. Once it has run it is cleared, as the
  // last check shows.
  view.OnShow();
  Run(0.3f);
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(view.IsPlayIng());
  EXPECT_FLOAT_EQ(view.transform()->localScale().x, 1.0f);
  EXPECT_FALSE(view.OnPlayEnd);
}

TEST_F(LauncherTest, PromptCancelRunsItsActionAfterThePanelCloses) {
  int oks = 0, cancels = 0;
  // Starts as true so that only the cancel action, finding no open prompt, can make it false.
  bool openAtCancel = true;
  NoUtility::NoNetworkTip([&oks] { ++oks; }, [&] {
    ++cancels;
    openAtCancel = ResUIMgr::Inst().Find("UINoNetworkTip") != nullptr;
  });
  auto* prompt = Prompt();
  ASSERT_NE(prompt, nullptr);
  ASSERT_TRUE(prompt->data());
  EXPECT_EQ(prompt->data()->NetType, NetType::NetReconnect);
  // This reference tests false once the object is destroyed, which lets the test see the panel go
  // without touching it.
  Host::Ref<Host::GameObject> panel(prompt->gameObject());
  // The cancel button's call is bound in the template.
  EXPECT_TRUE(prompt->BtnCancel->Press());
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(oks, 0);
  EXPECT_FALSE(openAtCancel);
  EXPECT_FALSE(UINoNetworkTip::IsReConnecting);
  Run(0.1f);
  EXPECT_FALSE(panel);
}

TEST_F(LauncherTest, AppEntrySwitchesAnalyticsOffAndOpensTheLauncher) {
  // Both are switched on first, so that the later false values come from the entry and not from
  // the defaults.
  Host::Analytics::set_enabled(true);
  Host::PerformanceReporting::set_enabled(true);
  auto app = Host::GameObject::Create("App");
  // No frame is stepped, so the entry does its work while it is being added.
  app->AddComponent<AppCustomEntry>();
  EXPECT_FALSE(Host::Analytics::enabled());
  EXPECT_FALSE(Host::Analytics::deviceStatsEnabled());
  EXPECT_FALSE(Host::Analytics::initializeOnStartup());
  EXPECT_FALSE(Host::PerformanceReporting::enabled());
  auto ctrl = ResUIMgr::Inst().Find("HotFixCtrl");
  ASSERT_TRUE(ctrl);
  EXPECT_TRUE(ctrl->gameObject()->activeInHierarchy());
}

// While the network fails the tip line says so, with the retry count; after fifteen seconds of it the
// network prompt opens over a hidden progress display, and its cancel gives up the update.
TEST_F(LauncherTest, NetworkFailuresShowOnTheTipLineAndOpenThePromptAfterFifteenSeconds) {
  struct Case {
    const char* name;
    bool offline;
    std::string tip;
  };
  for (const Case& c : {Case{"server unreachable", false, "网络连接失败，正在重试（第7次）..."},
                        Case{"no network", true, "网络未连接，等待网络恢复（14秒）..."}}) {
    SCOPED_TRACE(c.name);
    ResUIMgr::Inst().Close<HotFixCtrl>(true);
    Run(0.1f);
    Host::Application::CancelQuit();
    auto& ctrl = OpenLauncher();
    module.Report(HotfixState::CheckServerVersion);
    module.retries = c.offline ? 0 : 7;
    if (c.offline) Host::Application::set_internetReachability(Host::NetworkReachability::NotReachable);
    Run(14.5f);
    EXPECT_EQ(TipText(ctrl), c.tip);
    EXPECT_EQ(Prompt(), nullptr);
    EXPECT_TRUE(ctrl.LoadProgressView->gameObject()->activeSelf());
    Run(1.0f);
    auto* prompt = Prompt();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->TxtTips->text(), HotFixDefine::NetConnectErrorTip);
    EXPECT_FALSE(ctrl.LoadProgressView->gameObject()->activeSelf()) << "the tip and bar are hidden beneath the prompt";
    prompt->BtnCancel->Press();
    EXPECT_TRUE(Host::Application::IsQuitRequested());
    EXPECT_EQ(Host::Application::exitCode(), static_cast<int>(ExitStatus::UpdateFailed));
    module.retries = 0;
    Host::Application::set_internetReachability(Host::NetworkReachability::ReachableViaLocalAreaNetwork);
  }
}

TEST_F(LauncherTest, TheNetworkPromptsOkRetriesTheCheckAndRecoveryRestoresTheTip) {
  auto& ctrl = OpenLauncher();
  module.Report(HotfixState::CheckServerVersion);
  module.retries = 1;
  Run(0.5f);
  EXPECT_EQ(TipText(ctrl), "网络连接失败，正在重试（第1次）...");
  module.retries = 0;  // a transfer made headway
  Run(0.2f);
  EXPECT_EQ(TipText(ctrl), HotFixDefine::CheckVersionTip);
  EXPECT_LT(ctrl.FailingFor(), 0);

  module.retries = 3;
  Run(15.5f);
  ASSERT_NE(Prompt(), nullptr);
  const int checks = module.versionChecks;
  Prompt()->BtnOK->Press();  // waits for the network, which is up: the check runs at the next second
  Run(1.2f);
  EXPECT_EQ(Prompt(), nullptr);
  EXPECT_EQ(module.versionChecks, checks + 1);
  EXPECT_TRUE(ctrl.LoadProgressView->gameObject()->activeSelf());
}

// Failures of the server's files or of the commit are no reason for a new package: the prompt offers
// to try again. A version that needs a new package still says so, and ends the run as a failed update.
TEST_F(LauncherTest, DamagedServerFilesAndAFailedSaveOfferARetryNotANewPackage) {
  struct Case {
    const char* reason;
    const char* text;
    bool retries;
  };
  const Case cases[] = {
      {DarozEzud::HotFixModule::BadServerVersion, HotFixDefine::ServerFilesErrorTip, true},
      {DarozEzud::HotFixModule::BadFileList, HotFixDefine::ServerFilesErrorTip, true},
      {DarozEzud::HotFixModule::SaveFailed, HotFixDefine::SaveFailedTip, true},
      {"版本太低", HotFixDefine::OldVersionTip, false},
  };
  auto& ctrl = OpenLauncher();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    Host::Application::CancelQuit();
    module.onFail(c.reason);
    auto* prompt = Prompt();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->TxtTips->text(), c.text);
    EXPECT_FALSE(ctrl.LoadProgressView->gameObject()->activeSelf());
    const int checks = module.versionChecks;
    prompt->BtnOK->Press();
    EXPECT_EQ(module.versionChecks, checks + (c.retries ? 1 : 0));
    EXPECT_EQ(Host::Application::IsQuitRequested(), !c.retries);
    if (!c.retries) {
      EXPECT_EQ(Host::Application::exitCode(), static_cast<int>(ExitStatus::UpdateFailed));
    }
    Run(0.1f);
  }
}

// Bytes an interrupted run left in temporary files are resumed, not fetched: the size prompt and the
// bar count only the rest, and the prompt hides the tip and empty bar beneath it.
TEST_F(LauncherTest, TheSizePromptCountsOnlyTheBytesStillToFetch) {
  auto& ctrl = OpenLauncher();
  Run(0.5f);
  module.allSize = 3 * 1048576;
  module.partialSize = 1048576;
  module.Report(HotfixState::CompareAssetVersion);
  ASSERT_NE(Prompt(), nullptr);
  EXPECT_EQ(Prompt()->TxtTips->text(), "当前版本为v1.0.0，有2.00M大小的热更包，是否确定下载？");
  EXPECT_FALSE(ctrl.LoadProgressView->gameObject()->activeSelf());
  Prompt()->BtnOK->Press();
  EXPECT_TRUE(ctrl.LoadProgressView->gameObject()->activeSelf());
  module.Report(HotfixState::DownloadFiles);
  // The resumed file reports its temporary bytes first, then half a mebibyte more arrives.
  module.curSize = 1048576 + 1048576 / 2;
  Run(0.5f);
  EXPECT_EQ(ctrl.BytesFetched(), 1048576 / 2);
  EXPECT_FLOAT_EQ(ctrl.FakerProgress(), 0.25f);
  EXPECT_NE(ctrl.LoadProgressView->Detail->text().find("512.0 KiB / 2.00 MiB"), std::string::npos)
      << ctrl.LoadProgressView->Detail->text();

  // Under a mebibyte left to fetch: no prompt at all.
  module.downloads = 0;
  module.partialSize = 2 * 1048576 + 1;
  module.Report(HotfixState::CompareAssetVersion);
  EXPECT_EQ(Prompt(), nullptr);
  EXPECT_EQ(module.downloads, 1);
}

TEST_F(LauncherTest, CancellingTheSizePromptEndsTheRunAsCancelled) {
  OpenLauncher();
  module.allSize = 2 * 1048576;
  module.Report(HotfixState::CompareAssetVersion);
  ASSERT_NE(Prompt(), nullptr);
  Prompt()->BtnCancel->Press();
  EXPECT_TRUE(Host::Application::IsQuitRequested());
  EXPECT_EQ(Host::Application::exitCode(), static_cast<int>(ExitStatus::Cancelled));
}

TEST(DownloadMeterTest, SpeedOverTheRecentWindowAndTimeLeft) {
  DownloadMeter meter;
  meter.Sample(0, 0, 10 * 1048576);
  EXPECT_EQ(meter.Speed(), 0);
  EXPECT_EQ(meter.Text(), "0 B / 10.00 MiB");
  // A slow start, then 1 MB/s for longer than the window: the speed forgets the start.
  meter.Sample(1, 1024, 10 * 1048576);
  for (int s = 2; s <= 6; ++s) meter.Sample(s, 1024 + std::int64_t{s - 1} * 1048576, 10 * 1048576);
  EXPECT_NEAR(meter.Speed(), 1048576.0, 1.0);
  EXPECT_NEAR(meter.SecondsLeft(), 5.0, 0.01);
  EXPECT_EQ(meter.Text(), "5.00 MiB / 10.00 MiB  1.00 MiB/s  剩余 00:05");
  EXPECT_EQ(DownloadMeter::FormatBytes(1536), "1.5 KiB");
  EXPECT_EQ(DownloadMeter::FormatDuration(3723), "1:02:03");
}

// Once the last byte is in, the speed is the one the transfer ended at: it does not fall while the
// screen waits for the commit, and no time is left.
TEST(DownloadMeterTest, TheSpeedFreezesWhenTheTransferEnds) {
  DownloadMeter meter;
  constexpr std::int64_t total = 4 * 1048576;
  for (int s = 0; s <= 4; ++s) meter.Sample(s, std::int64_t{s} * 1048576, total);
  EXPECT_TRUE(meter.Ended());
  const double speed = meter.Speed();
  EXPECT_NEAR(speed, 1048576.0, 1.0);
  for (int s = 5; s <= 20; ++s) meter.Sample(s, total, total);
  EXPECT_EQ(meter.Speed(), speed);
  EXPECT_EQ(meter.Text(), "4.00 MiB / 4.00 MiB  1.00 MiB/s");
}

}  // namespace
