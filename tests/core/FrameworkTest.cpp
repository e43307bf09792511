// The framework booted in a real player: start-up, configuration, the application manager's states,
// frame forwarding to the game entry, pause and shut-down.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "assets/AssetModule.h"
#include "assets/PrefabModule.h"
#include "assets/ResFileConfig.h"
#include "core/AppManager.h"
#include "core/ComponentSingleton.h"
#include "core/Entrance.h"
#include "core/Framework.h"
#include "core/GameConfigHelper.h"
#include "core/MacroDefine.h"
#include "core/MirselApp.h"
#include "core/Singleton.h"
#include "diagnostics/ConsoleLog.h"
#include "diagnostics/Log.h"
#include "host/platform/Application.h"
#include "host/platform/Clock.h"
#include "host/scene/GameObject.h"
#include "host/platform/OnDemandRendering.h"
#include "host/scene/Prefab.h"
#include "host/Player.h"
#include "host/assets/Resources.h"
#include "host/scene/SceneManager.h"
#include "host/platform/Time.h"
#include "net/AsyncTask.h"
#include "net/MultiThreadModule.h"
#include "time/TimeModule.h"
#include "util/BinaryUtility.h"
#include "util/CRC32.h"
#include "util/Exceptions.h"

namespace {

using namespace DarozEzud;

// The child names matter: the boot test expects the two cameras, SceneRoot and SoundManager to be
// reachable through MirselApp's static members.
constexpr const char* kAppPrefab = R"({
  "name": "App",
  "components": [ { "type": "Transform" }, { "type": "DarozEzud.MirselApp" } ],
  "children": [
    { "name": "MainCamera", "components": [ { "type": "Transform" }, { "type": "Camera" } ] },
    { "name": "UICamera", "components": [ { "type": "Transform" }, { "type": "Camera" } ] },
    { "name": "SceneRoot" }, { "name": "UIRoot" }, { "name": "SoundManager" }
  ]
})";

// The keys differ from the members they fill: ServerUrl goes to ServerUrl_Release, TestServerUrl
// to ServerUrl_Test and ScreenResolution to UIResolution.
constexpr const char* kConfig = R"({ "Product": "Game", "EntryClass": "Game.Entry", "IsHotFixMode": true,
  "ServerUrl": "https://release", "TestServerUrl": "https://test", "ScreenResolution": { "x": 720, "y": 1280 } })";

// Compared as a whole, so it has to match the logged text to the character. The same message is
// expected for a file that is missing and for one that cannot be read as a configuration.
constexpr const char* kMissingConfig = "[Fatal] 请在Resources/Config/文件夹下右键创建GameLogicConfig.asset文件，并指定程序集名称";

// Records what the framework forwards to a game. Update only adds to its sum and is left out of
// calls, so after clearing the list its size counts the late updates, one for each rendered frame.
struct RecordingEntry : IEntry {
  std::vector<std::string> calls;
  int updateSum = 0, lateSum = 0, disposed = 0;
  bool failNextUpdate = false;
  void Init() override { calls.push_back("Init"); }
  void Start() override { calls.push_back("Start"); }
  void Update(int elapse) override {
    updateSum += elapse;
    // exchange clears the flag before the throw, so exactly one update fails. The time has been
    // added by then, which lets a test compare the sums before and after.
    if (std::exchange(failNextUpdate, false)) throw std::runtime_error("entry update failed");
  }
  void LateUpdate(int elapse) override {
    lateSum += elapse;
    calls.push_back("Late" + std::to_string(elapse));
  }
  void LostFocus(bool pause) override { calls.push_back(pause ? "Pause" : "Resume"); }
  void Dispose() override { ++disposed; }
};

class FrameworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetSink(std::make_shared<ConsoleLog>());
    Host::Resources::SetRoot(resources.str());
    resources.Write("App.prefab", kAppPrefab);
    // The application prefab is found through the resource list, so the list has to hold its CRC
    // and load path before a boot.
    ResFileConfig list;
    auto app = std::make_shared<ResFileItem>();
    app->Crc = CRC32::GetCRC32("App.prefab");
    app->FilePath = "App";
    list.FileList->push_back(app);
    BinaryUtility::Write(resources.str() + "/FileList.bytes", list);
    // Only prepares the start: the framework itself comes up when a player boots the launch scene.
    Entrance::Install();
  }
  void TearDown() override {
    // The player goes first, while the log sink and the resources its shut-down may use are still
    // in place.
    ShutdownPlayer();
    // This is a global setting. Left at the 3 that one test sets, it would thin out the rendered
    // frames of the tests after it.
    Host::OnDemandRendering::set_renderFrameInterval(1);
    Host::Resources::SetRoot("");
    Log::SetSink(nullptr);
  }
  void Boot(const std::string& scene = "Launch") {
    player_ = std::make_unique<Host::Player>();
    // Set before the boot, so that frame times come from the values given to Step and not from the
    // real clock.
    player_->SetClock(std::make_unique<Host::ManualClock>());
    player_->Boot(scene);
  }
  void ShutdownPlayer() {
    // Tests may shut the player down themselves or never boot one, and this also runs again from
    // TearDown, so both cases are checked.
    if (player_ && player_->booted()) player_->Shutdown();
    player_.reset();
    // Destroyed after the player, which still uses the modules while it shuts down. The next boot
    // then starts with new ones.
    SingletonRegistry::DestroyAll();
  }
  // Needs a booted launch scene: before that, and after AppManager::Close, launch() gives nothing
  // to follow.
  Framework& framework() { return *AppManager::Inst().launch()->framework(); }

  DzTest::TempDir resources;
  DzTest::ConsoleCapture console;
  std::unique_ptr<Host::Player> player_;
};

TEST_F(FrameworkTest, BootBuildsTheRootTheApplicationObjectAndReadsTheConfiguration) {
  resources.Write("Configs/GameLogicConfig.asset", kConfig);
  Boot();
  auto& manager = AppManager::Inst();
  EXPECT_EQ(manager.status(), AppStatus::Started);
  ASSERT_TRUE(manager.launch());
  Host::GameObject* root = manager.launch()->gameObject();
  EXPECT_EQ(root->name(), "Root");
  EXPECT_EQ(root->scene(), Host::SceneManager::DontDestroyOnLoadScene());
  ASSERT_TRUE(MirselApp::Root);
  EXPECT_EQ(MirselApp::Root->transform()->parent(), root->transform());
  EXPECT_TRUE(MirselApp::SceneCam);
  EXPECT_TRUE(MirselApp::UICam);
  // Both cameras come from the same prefab, so each being set is not enough: they must not be the
  // same one.
  EXPECT_FALSE(MirselApp::SceneCam == MirselApp::UICam);
  EXPECT_EQ(MirselApp::SceneRoot->gameObject()->name(), "SceneRoot");
  EXPECT_EQ(MirselApp::SoundRoot->gameObject()->name(), "SoundManager");
  EXPECT_EQ(GameConfigHelper::Product, "Game");
  EXPECT_TRUE(GameConfigHelper::IsHotfixMode);
  EXPECT_EQ(GameConfigHelper::UIResolution.x, 720);
  EXPECT_FALSE(console.Contains("[Fatal]"));
  // The root survives a scene change.
  Host::SceneManager::LoadScene("Battle");
  // The root lives in the scene that outlasts loading. A scene change would have removed an
  // ordinary object by the end of this step.
  player_->Step(0.016f);
  EXPECT_TRUE(manager.launch());
}

TEST_F(FrameworkTest, OnlyTheLaunchSceneStartsTheFramework) {
  Boot("Menu");
  EXPECT_FALSE(AppManager::HasInstance());
  EXPECT_TRUE(console.Lines().empty());
}

TEST_F(FrameworkTest, AMissingOrMalformedConfigurationIsFatalAndTheBootGoesOn) {
  // Three cases: no file, JSON that breaks off, and valid JSON that is not an object. The cast
  // gives the list a single element type, since a bare nullptr beside string literals would not
  // compile.
  for (const char* content : {static_cast<const char*>(nullptr), "{ \"Product\": ", "[1, 2]"}) {
    SCOPED_TRACE(content ? content : "(missing)");
    if (content) resources.Write("Configs/GameLogicConfig.asset", content);
    // A marker value: finding it after the boot shows that a failed load leaves the earlier
    // settings alone.
    GameConfigHelper::Product = "kept";
    console.Clear();
    Boot();
    EXPECT_TRUE(console.Contains(kMissingConfig));
    EXPECT_EQ(GameConfigHelper::Product, "kept");
    EXPECT_EQ(AppManager::Inst().status(), AppStatus::Started);
    // Also destroys the singletons, so the next pass boots from a fresh application manager.
    ShutdownPlayer();
  }
}

TEST_F(FrameworkTest, ANewAssetsDefaultsAndASecondLoadOverwrites) {
  // An empty object is a valid configuration, so every key is absent and the defaults apply.
  resources.Write("Configs/GameLogicConfig.asset", "{}");
  GameConfigHelper::Load();
  EXPECT_EQ(GameConfigHelper::SystemLanguage, Host::SystemLanguage::Chinese);
  // Pins the number behind the enumerator, which would otherwise change unnoticed if the
  // enumeration were reordered.
  EXPECT_EQ(static_cast<int>(GameConfigHelper::SystemLanguage), 6);
  EXPECT_EQ(GameConfigHelper::UIResolution.x, 1080);
  EXPECT_EQ(GameConfigHelper::UIResolution.y, 1920);
  EXPECT_EQ(GameConfigHelper::CrashReporter_AndroidAppID, "");
  EXPECT_EQ(GameConfigHelper::Product, "");
  resources.Write("Configs/GameLogicConfig.asset", kConfig);
  // The file is read again on each Load, so the values set by the first one are replaced.
  GameConfigHelper::Load();
  EXPECT_EQ(GameConfigHelper::Product, "Game");
  EXPECT_EQ(GameConfigHelper::ServerUrl_Release, "https://release");
  EXPECT_EQ(GameConfigHelper::ServerUrl_Test, "https://test");
}

TEST_F(FrameworkTest, ApplicationManagerStates) {
  auto& manager = AppManager::Inst();
  // Nothing has been started yet. Close reports this as fatal and leaves the status at Closed,
  // without throwing.
  manager.Close();
  EXPECT_EQ(console.Texts(), std::vector<std::string>{"[Fatal] AppManager::Close  App还未启动..."});
  EXPECT_EQ(manager.status(), AppStatus::Closed);

  Boot();
  const auto first = manager.launch();
  manager.Restart();  // a second root beside the running one
  EXPECT_EQ(manager.status(), AppStatus::Started);
  EXPECT_TRUE(first);
  // launch() now gives the new root, while the first one is still alive and only the test's own
  // reference leads to it.
  EXPECT_FALSE(manager.launch() == first);

  auto* entry = new RecordingEntry;
  manager.launch()->framework()->StartEntry(std::shared_ptr<IEntry>(entry));
  manager.Close();
  EXPECT_EQ(manager.status(), AppStatus::Closed);
  // The launch is given up during the call, so no frame is needed before the manager can be asked
  // again.
  EXPECT_EQ(manager.launch(), nullptr);
  EXPECT_TRUE(Host::Application::IsQuitRequested());
  console.Clear();
  // A closed application is treated like one never started, so the same message appears a second
  // time.
  manager.Close();
  EXPECT_EQ(console.Texts(), std::vector<std::string>{"[Fatal] AppManager::Close  App还未启动..."});
}

TEST_F(FrameworkTest, FramesReachTheEntryWithCorrectedTimeAndUnrenderedFramesAccumulate) {
  Boot();
  auto entry = std::make_shared<RecordingEntry>();
  player_->Step(0.016f);  // before the game starts only the modules are stepped
  framework().StartEntry(entry);
  // Both calls happen inside StartEntry, Init before Start, without waiting for a frame.
  EXPECT_EQ(entry->calls, (std::vector<std::string>{"Init", "Start"}));
  entry->calls.clear();

  Host::OnDemandRendering::set_renderFrameInterval(3);
  const float start = Host::Time::time();
  for (int i = 0; i < 300; ++i) player_->Step(0.0166f);
  const float elapsedMs = (Host::Time::time() - start) * 1000.0f;
  // Elapsed time reaches the entry in whole milliseconds. Cutting each 16.6 ms frame to 16 would
  // give 4800 over 300 frames instead of about 4980, so this limit holds only if the fractions are
  // carried over.
  EXPECT_LE(std::abs(entry->updateSum - elapsedMs), 1.5f);
  EXPECT_EQ(entry->calls.size(), 100u);  // every third frame renders
  // A rendered frame covers three steps, 3 x 16.6 = 49.8 ms, which arrives as 49 or 50 depending
  // on the fraction carried into it.
  EXPECT_TRUE(entry->calls[1] == "Late49" || entry->calls[1] == "Late50") << entry->calls[1];

  player_->SetPaused(true);
  player_->SetPaused(false);
  EXPECT_EQ(entry->calls.back(), "Resume");
  // The last two calls are read from the end, because the hundred late updates stand before them.
  EXPECT_EQ(entry->calls[entry->calls.size() - 2], "Pause");
}

TEST_F(FrameworkTest, AnEntryErrorIsReportedAndTheNextFrameRuns) {
  Boot();
  auto entry = std::make_shared<RecordingEntry>();
  framework().StartEntry(entry);
  entry->failNextUpdate = true;
  player_->Step(0.02f);
  // The exception stops at the framework, which logs it. If it came through, Step would throw and
  // end the test here.
  EXPECT_TRUE(console.Contains("entry update failed"));
  const int before = entry->updateSum;
  player_->Step(0.02f);
  EXPECT_GT(entry->updateSum, before);
}

TEST_F(FrameworkTest, LoadWithoutTheGameModuleFailsToTheCallerAndTheLoopGoesOn) {
  Boot();
  EXPECT_THROW(AppManager::Inst().Load(), NullReferenceException);
  // The failed load leaves no half-started entry behind, so the following frame steps only the
  // modules.
  EXPECT_EQ(framework().entry(), nullptr);
  EXPECT_NO_THROW(player_->Step(0.016f));
}

// A console sink that notes its disposal among the other events of a shut-down.
struct DisposalNotingLog : ConsoleLog, ILogDisposable {
  explicit DisposalNotingLog(std::vector<std::string>& events) : events(events) {}
  void Dispose() override { events.push_back("log"); }
  std::vector<std::string>& events;
};

// A task that runs until it is closed and notes its closing.
struct ClosingTask : AsyncTask {
  // Loop keeps the task from ending after one run, so it is still there to be closed when the
  // worker module is disposed.
  explicit ClosingTask(std::vector<std::string>& events) : events(events) { Loop = true; }
  void Run() override {}
  void Close() override { events.push_back("tasks"); }
  std::vector<std::string>& events;
};

TEST_F(FrameworkTest, QuitDisposesTheFrameworkOnceAndThenTheLog) {
  Boot();
  std::vector<std::string> events;
  struct NotingEntry : RecordingEntry {
    explicit NotingEntry(std::vector<std::string>& events) : events(events) {}
    void Dispose() override {
      RecordingEntry::Dispose();
      events.push_back("entry");
    }
    std::vector<std::string>& events;
  };
  auto entry = std::make_shared<NotingEntry>(events);
  auto launch = AppManager::Inst().launch();
  launch->framework()->StartEntry(entry);
  // The worker module is disposed with the framework: it closes its tasks.
  MultiThreadModule::Inst().AddAsyncTask(std::make_shared<ClosingTask>(events));
  // Exchanged only after the boot, so its disposal can come only from the shut-down below.
  Log::SetSink(std::make_shared<DisposalNotingLog>(events));
  player_->Shutdown();
  // Quitting and then destroying the root dispose the framework once, and the log after it.
  EXPECT_EQ(events, (std::vector<std::string>{"entry", "tasks", "log"}));
  EXPECT_EQ(entry->disposed, 1);
}

TEST_F(FrameworkTest, ADisposedLaunchForwardsNothing) {
  Boot();
  auto entry = std::make_shared<RecordingEntry>();
  auto launch = AppManager::Inst().launch();
  launch->framework()->StartEntry(entry);
  launch->Dispose();
  // The second call must change nothing, since quitting and destroying the root can both lead
  // here.
  launch->Dispose();
  EXPECT_EQ(entry->disposed, 1);
  player_->Step(0.016f);
  // No frame ran before the disposal, so any time in the sum would have been forwarded after it.
  EXPECT_EQ(entry->updateSum, 0);
}

// The fixed module order of the construction, the frame loop and the disposal.
TEST_F(FrameworkTest, ModulesRunInTheirFixedOrder) {
  using Names = std::vector<std::string_view>;
  EXPECT_EQ(Framework::InitOrder(),
            (Names{"MultiThreadModule", "TimeModule", "DownloadModule", "FileVersionModule", "HotFixModule",
                   "AssetBundleModule", "AssetModule", "ResourceModule", "EditorAssetModule", "PrefabModule",
                   "HotCodeModule", "QualityModule"}));
  // Only five of the twelve modules need a step in each frame, and their order is not that of
  // construction.
  EXPECT_EQ(Framework::UpdateOrder(),
            (Names{"DownloadModule", "AssetBundleModule", "AssetModule", "PrefabModule", "TimeModule"}));
  // This is not the construction order reversed. Users go before what they use: the prefab module
  // gives its templates back to the asset module, so it has to be disposed first.
  Names dispose{"DownloadModule", "PrefabModule", "AssetModule", "AssetBundleModule", "ResourceModule",
                "TimeModule", "MultiThreadModule"};
  // The editor's asset source is disposed only in editor builds, and then after the others.
  if (MacroDefine::IsEditor()) dispose.push_back("EditorAssetModule");
  EXPECT_EQ(Framework::DisposeOrder(), dispose);

  // One frame in which the asset module, the template module and a timer each have a callback due:
  // they run in the modules' order, before the entry's update.
  Boot();
  std::vector<std::string> ran;
  struct NotingEntry : RecordingEntry {
    explicit NotingEntry(std::vector<std::string>& ran) : ran(ran) {}
    void Update(int elapse) override {
      RecordingEntry::Update(elapse);
      ran.push_back("entry");
    }
    std::vector<std::string>& ran;
  };
  framework().StartEntry(std::make_shared<NotingEntry>(ran));
  player_->Step(0.016f);
  // The first frame has already noted an entry update, which would otherwise stand in front of the
  // expected list.
  ran.clear();
  // The three callbacks are asked for in the reverse of the expected order, so the result cannot
  // come from the order of the requests.
  TimeModule::Inst().AddDelayTimer(0, [&ran] { ran.push_back("TimeModule"); });
  PrefabModule::Inst().LoadAsync("App.prefab", [&ran](const std::string&, Host::Ref<Host::GameObject>) {
    ran.push_back("PrefabModule");
  }, nullptr, false);
  AssetModule::Inst().LoadAsync<Host::Prefab>("App.prefab", [&ran](const std::string&, const std::shared_ptr<Host::Object>& asset) {
    ran.push_back("AssetModule");
    // Gives back the reference that LoadAsync took for this callback.
    AssetModule::Inst().Unload(asset);
  });
  player_->Step(0.016f);
  EXPECT_EQ(ran, (std::vector<std::string>{"AssetModule", "PrefabModule", "TimeModule", "entry"}));
}

struct AudioHub : ComponentSingleton<AudioHub> {
  int inits = 0, disposes = 0;
  void Init() override { ++inits; }
  void Dispose() override { ++disposes; }
};

TEST_F(FrameworkTest, ASecondComponentSingletonRemovesItself) {
  Boot("Menu");
  // Asking for the instance does not create one: without a component it gives null and logs a
  // message.
  EXPECT_EQ(AudioHub::Inst(), nullptr);
  EXPECT_TRUE(console.Contains("Inst not Load:"));
  auto object = Host::GameObject::Create("Audio");
  auto first = object->AddComponent<AudioHub>();
  // Both components sit on the same object, so the second has to remove only itself. Destroying
  // the whole object would take the first one with it.
  auto second = object->AddComponent<AudioHub>();
  player_->Step(0.016f);
  EXPECT_EQ(AudioHub::Inst(), first.get());
  // The reference turns false with the component it names, while the object and the first instance
  // live on with a single Init.
  EXPECT_FALSE(second);
  EXPECT_TRUE(object);
  EXPECT_EQ(first->inits, 1);
  player_->Shutdown();
  // The static instance is cleared with its component, so no pointer to a destroyed object is
  // handed out after the shut-down.
  EXPECT_EQ(AudioHub::Inst(), nullptr);
}

}  // namespace
