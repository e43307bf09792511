/*
 * Runs a Player through boot, frames, pause, quit and shutdown, and checks what reaches behaviours
 * and the static Time, Application and OnDemandRendering interfaces. The fixture gives the player
 * a ManualClock, so a test decides how far time moves, either by passing seconds to Step or by
 * advancing the clock before RunFrame. Recorder components and small lambdas append names to one
 * shared event list, which is then compared with the expected order. Each fixture test boots the
 * player itself, because some must register hooks before that happens.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "host/platform/Application.h"
#include "host/scene/Behaviour.h"
#include "host/platform/Clock.h"
#include "host/scene/GameObject.h"
#include "host/platform/OnDemandRendering.h"
#include "host/Player.h"
#include "host/scene/SceneManager.h"
#include "host/platform/Time.h"

namespace {

using Host::Player;

// Recorder is created by AddComponent without arguments, so it finds the running test's list
// through this pointer. It is null between tests, and Record then drops the event.
std::vector<std::string>* g_events = nullptr;

void Record(const std::string& event) {
  if (g_events) g_events->push_back(event);
}

class Recorder : public Host::Behaviour {
 public:
  void Start() override { Record("Start"); }
  void Update() override { Record("Update"); }
  void LateUpdate() override { Record("LateUpdate"); }
  void OnGUI() override { Record("OnGUI"); }
  void OnApplicationPause(bool paused) override { Record(paused ? "Pause" : "Resume"); }
  void OnApplicationQuit() override { Record("Quit"); }
  void OnDestroy() override { Record("OnDestroy"); }
};

// A booted player on a manual clock, in a scene of its own so that no start-up code of the framework
// takes it for the launch scene.
class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_events = &events;
    auto manual = std::make_unique<Host::ManualClock>(100.0);
    // The raw pointer has to be taken before the move: afterwards the player owns the clock and
    // the local unique_ptr is null.
    clock = manual.get();
    player.SetClock(std::move(manual));
  }
  void TearDown() override {
    // Shutdown destroys the remaining objects, which still records events, so the list is detached
    // after it. A test that has already shut the player down reaches this as a second call.
    player.Shutdown();
    g_events = nullptr;
    // The interval is static and would otherwise carry over into the next test's frames.
    Host::OnDemandRendering::set_renderFrameInterval(1);
  }

  std::vector<std::string> events;
  Player player;
  Host::ManualClock* clock = nullptr;
};

TEST_F(PlayerTest, FrameRunsThePassesInOrder) {
  player.Boot("HostTest");
  player.AddFrameStepper([] { Record("stepper"); });
  player.AddRenderHook([] { Record("render"); });
  auto object = Host::GameObject::Create("recorder");
  object->AddComponent<Recorder>();

  player.Step(0.016f);
  EXPECT_EQ(events, (std::vector<std::string>{"Start", "Update", "stepper", "LateUpdate", "OnGUI", "render"}));

  events.clear();
  // Destroy is deferred: the object still gets Update, LateUpdate and OnGUI in the next frame, and
  // OnDestroy comes after the render hook. Start does not run again.
  Host::Destroy(object);
  player.Step(0.016f);
  EXPECT_EQ(events, (std::vector<std::string>{"Update", "stepper", "LateUpdate", "OnGUI", "render", "OnDestroy"}));
}

TEST_F(PlayerTest, ManualClockDrivesTimeAndFrameCount) {
  player.Boot("HostTest");
  EXPECT_EQ(Host::Time::frameCount(), 0);
  // The clock starts at 100.0, so zero here shows that real time is counted from boot and not from
  // the clock's own origin.
  EXPECT_FLOAT_EQ(Host::Time::realtimeSinceStartup(), 0.0f);

  clock->Advance(0.25);
  // RunFrame takes its delta from the clock, whereas Step takes it from its argument.
  player.RunFrame();
  EXPECT_EQ(Host::Time::frameCount(), 1);
  EXPECT_FLOAT_EQ(Host::Time::deltaTime(), 0.25f);
  EXPECT_FLOAT_EQ(Host::Time::time(), 0.25f);
  EXPECT_FLOAT_EQ(Host::Time::realtimeSinceStartup(), 0.25f);

  // A long stall is clamped in game time but not in raw time; the time scale applies to game time only.
  Host::Time::set_timeScale(0.5f);
  clock->Advance(2.0);
  player.RunFrame();
  EXPECT_EQ(Host::Time::frameCount(), 2);
  EXPECT_FLOAT_EQ(Host::Time::unscaledDeltaTime(), 2.0f);
  // The stall is capped first and scaled second: the two raw seconds become maximumDeltaTime, and
  // half of that reaches game time.
  EXPECT_FLOAT_EQ(Host::Time::deltaTime(), Host::Time::maximumDeltaTime() * 0.5f);
  EXPECT_FLOAT_EQ(Host::Time::time(), 0.25f + Host::Time::maximumDeltaTime() * 0.5f);
  EXPECT_FLOAT_EQ(Host::Time::unscaledTime(), 2.25f);

  player.Step(0.1f);
  // The time scale applies to Step as well: 0.1 * 0.5 = 0.05.
  EXPECT_FLOAT_EQ(Host::Time::deltaTime(), 0.05f);
  EXPECT_FLOAT_EQ(Host::Time::realtimeSinceStartup(), 2.25f) << "Step leaves the clock alone";
  EXPECT_THROW(Host::Time::set_timeScale(-1.0f), std::invalid_argument);
  EXPECT_THROW(clock->Advance(-1.0), std::invalid_argument);
}

TEST_F(PlayerTest, OnDemandRenderingSkipsFrames) {
  player.Boot("HostTest");
  int renders = 0;
  player.AddRenderHook([&] { ++renders; });
  // Cases run one after another, so each starts where the previous one's frames ended.
  struct Case {
    int interval;
    int frames;           // frame numbers covered
    int expectedRenders;  // frames among them that are multiples of the interval
  };
  for (Case c : {Case{1, 6, 6},     // 1..6
                 Case{2, 6, 3},     // 7..12: 8, 10, 12
                 Case{3, 7, 2},     // 13..19: 15, 18
                 Case{0, 4, 4}}) {  // 20..23: below 1 counts as 1
    Host::OnDemandRendering::set_renderFrameInterval(c.interval);
    renders = 0;
    for (int i = 0; i < c.frames; ++i) player.Step(0.01f);
    EXPECT_EQ(renders, c.expectedRenders) << "interval " << c.interval;
  }
  // The cases above ran 6 + 6 + 7 + 4 = 23 frames, so this is frame 24, a multiple of 4 but not of
  // 5.
  player.Step(0.01f);
  EXPECT_EQ(Host::Time::frameCount(), 24);
  Host::OnDemandRendering::set_renderFrameInterval(4);
  EXPECT_TRUE(Host::OnDemandRendering::WillCurrentFrameRender());
  Host::OnDemandRendering::set_renderFrameInterval(5);
  EXPECT_FALSE(Host::OnDemandRendering::WillCurrentFrameRender());
}

TEST_F(PlayerTest, StartupHooksRunOnceAfterTheFirstSceneExists) {
  std::vector<std::string> seen;
  // Start-up hooks are static and registered before Boot. This one reads the active scene's name,
  // so it also proves that the scene exists by then.
  int first = Player::AddStartupHook([&] { seen.push_back(Host::SceneManager::GetActiveScene().name()); });
  // The exception is logged and does not keep the hook registered after it from running.
  int failing = Player::AddStartupHook([] { throw std::runtime_error("hook failed"); });
  int second = Player::AddStartupHook([&] { seen.push_back("second"); });
  DzTest::ConsoleCapture console;
  player.Boot("HostTest");
  player.Step(0.01f);
  // The hooks outlive the player and hold references to the local vector, so they have to be
  // removed before the test returns.
  Player::RemoveStartupHook(first);
  Player::RemoveStartupHook(failing);
  Player::RemoveStartupHook(second);
  EXPECT_EQ(seen, (std::vector<std::string>{"HostTest", "second"}));
  EXPECT_TRUE(console.Contains("hook failed"));
  EXPECT_THROW(player.Boot("HostTest"), std::logic_error);
}

TEST_F(PlayerTest, PauseAndQuitReachBehaviours) {
  player.Boot("HostTest");
  Host::GameObject::Create("recorder")->AddComponent<Recorder>();
  player.Step(0.01f);
  events.clear();
  player.SetPaused(true);
  // Repeating the current state sends nothing, hence a single "Pause" in the list.
  player.SetPaused(true);
  player.SetPaused(false);
  EXPECT_EQ(events, (std::vector<std::string>{"Pause", "Resume"}));

  events.clear();
  Host::Application::Quit(3);
  player.Run(10.0);  // returns at once: quit was requested
  EXPECT_TRUE(Host::Application::IsQuitRequested());
  EXPECT_EQ(Host::Application::exitCode(), 3);
  player.Shutdown();
  EXPECT_EQ(events, (std::vector<std::string>{"Quit", "OnDestroy"}));
  EXPECT_THROW(player.Step(0.01f), std::logic_error);
}

TEST_F(PlayerTest, RunStopsOnQuitFromAFrame) {
  player.Boot("HostTest");
  int frames = 0;
  player.AddFrameStepper([&] {
    // The request is made inside the third frame; a fourth would raise the count to 4 and fail the
    // check below.
    if (++frames == 3) Host::Application::Quit();
  });
  Host::Application::set_targetFrameRate(1000);
  player.Run(30.0);
  Host::Application::set_targetFrameRate(-1);
  EXPECT_EQ(frames, 3);
}

TEST_F(PlayerTest, LowMemoryWarningFromCallAndFromSignal) {
  player.Boot("HostTest");
  int warnings = 0;
  int id = Host::Application::AddLowMemoryListener([&] { ++warnings; });
  Host::Application::RaiseLowMemory();
  EXPECT_EQ(warnings, 1);

  // The signal only sets a flag; the warning is delivered by the next frame, on this thread.
  std::raise(SIGUSR2);
  // std::raise returns after the handler has run, so an unchanged count shows that the handler
  // itself calls no listener.
  EXPECT_EQ(warnings, 1);
  player.Step(0.01f);
  EXPECT_EQ(warnings, 2);
  // The flag is cleared on delivery, so one signal gives one warning.
  player.Step(0.01f);
  EXPECT_EQ(warnings, 2);

  Host::Application::RemoveLowMemoryListener(id);
  Host::Application::RaiseLowMemory();
  EXPECT_EQ(warnings, 2);
}

TEST(PlayerSingleton, OnePlayerAtATime) {
  {
    Player player;
    EXPECT_EQ(Player::Current(), &player);
    // The constructor throws while another player lives, and the failed attempt leaves the first
    // one to be cleared from Current by its own destructor.
    EXPECT_THROW(Player second, std::logic_error);
  }
  EXPECT_EQ(Player::Current(), nullptr);
}

}  // namespace
