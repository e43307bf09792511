/*
 * Drives a statistics overlay through a real player with a manual clock, so frame times and
 * refresh points are exact. The fixture points the resource root at a temporary directory, boots
 * the player and adds a render hook that copies the frame's GUI labels. A test then opens the
 * overlay from a prefab it writes, switches the GUI on or off and steps frames. Results are read
 * from the overlay's text, the copied labels and a counter of high-memory warnings. The overlay
 * instance and its warning delegate are static and must be cleared after the test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "diagnostics/ConsoleLog.h"
#include "diagnostics/Log.h"
#include "diagnostics/ProcessMemory.h"
#include "diagnostics/ProfilerReporter.h"
#include "host/platform/Clock.h"
#include "host/ui/GUI.h"
#include "host/scene/GameObject.h"
#include "host/platform/OnDemandRendering.h"
#include "host/Player.h"
#include "host/assets/Resources.h"
#include "host/scene/SceneManager.h"
#include "host/platform/Screen.h"
#include "host/platform/SystemInfo.h"

namespace {

using DarozEzud::Log;
using DarozEzud::ProcessMemory;
using DarozEzud::ProfilerReporter;

// Keeps the ballast reachable, so that its allocation cannot be left out.
char* volatile g_ballast = nullptr;

// A final newline yields no extra empty entry, so the line count alone cannot reveal one; the text
// test checks the last character separately.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class ProfilerReporterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetSink(std::make_shared<DarozEzud::ConsoleLog>());
    Host::Resources::SetRoot(resources.str());
    // The log sink, resource root and clock are in place before Boot, so that nothing in the
    // start-up runs on real time or on other resources.
    player.SetClock(std::make_unique<Host::ManualClock>());
    player.Boot("Test");
    // What a renderer would draw on top: the text of the frame's GUI labels.
    player.AddRenderHook([this] {
      // Copied inside the hook because the label list is already empty again once the step
      // returns. The overlay string is rebuilt per frame, so an empty one means that this frame
      // drew no text.
      labels = Host::GUI::Labels();
      overlay.clear();
      for (const auto& label : labels) overlay += label.text;
    });
    ProfilerReporter::OnHighMemoryWarningDelegate = [this] { ++highMemoryWarnings; };
  }
  // The player stops first, while the delegate and resources its objects may use still exist. The
  // static and host-wide settings follow. The ballast may be null here, which free accepts.
  void TearDown() override {
    player.Shutdown();
    ProfilerReporter::OnHighMemoryWarningDelegate = nullptr;
    ProfilerReporter::Inst = nullptr;
    Host::OnDemandRendering::set_renderFrameInterval(1);
    Host::SystemInfo::Reset();
    Host::Resources::SetRoot("");
    Log::SetSink(nullptr);
    std::free(g_ballast);
    g_ballast = nullptr;
  }
  ProfilerReporter& Open() {
    // The template has to exist before Open is called, and its component is looked up by the type
    // name in the JSON.
    resources.Write("Prefab/ProfilerReporter.prefab",
                    R"({ "name": "ProfilerReporter", "components": [ { "type": "DarozEzud.ProfilerReporter" } ] })");
    ProfilerReporter::Open();
    EXPECT_TRUE(ProfilerReporter::Inst);
    return *ProfilerReporter::Inst;
  }
  // More allocated memory than the heap held when the overlay was made.
  void Ballast() {
    // With 100 MiB reserved this asks for 2 * 100 + 64 = 264 MiB. Call it after Open: a block
    // allocated earlier would already belong to the heap that the overlay starts from.
    const auto size = static_cast<size_t>(2 * ProcessMemory::Sample().reserved + (64u << 20));
    g_ballast = static_cast<char*>(std::malloc(size));
    // A failed ASSERT leaves just this helper, not the calling test, and needs a function that
    // returns void.
    ASSERT_NE(g_ballast, nullptr);
    g_ballast[0] = 1;
  }
  // The default step of 0.02 seconds corresponds to 50 frames per second, the rate the text test
  // expects.
  void Steps(int count, float delta = 0.02f) {
    for (int i = 0; i < count; ++i) player.Step(delta);
  }

  // Declared before the player so that the directory outlives it, as members are destroyed in
  // reverse order.
  DzTest::TempDir resources;
  DzTest::ConsoleCapture console;
  Host::Player player;
  int highMemoryWarnings = 0;
  std::vector<Host::GUI::DrawnLabel> labels;
  std::string overlay;
};

TEST_F(ProfilerReporterTest, OpenMakesAHiddenOverlayThatSurvivesSceneLoads) {
  auto& reporter = Open();
  EXPECT_FALSE(reporter.EnableGUI);
  EXPECT_EQ(reporter.gameObject()->scene().name(), Host::SceneManager::DontDestroyOnLoadScene().name());
  Steps(3);
  EXPECT_EQ(reporter.Text(), "");
  EXPECT_EQ(overlay, "");
}

TEST_F(ProfilerReporterTest, OpenWithoutItsTemplateLogsAndLeavesNoOverlay) {
  ProfilerReporter::Open();
  EXPECT_FALSE(ProfilerReporter::Inst);
  EXPECT_TRUE(console.Contains("[Error] ProfilerReporter.Open: the template Prefab/ProfilerReporter is missing"));

  // Same path as the failed lookup above, so the earlier miss must not be remembered. This
  // template loads but lacks the component, and the object made from it must not stay behind in
  // the scene.
  resources.Write("Prefab/ProfilerReporter.prefab", R"({ "name": "ProfilerReporter" })");
  ProfilerReporter::Open();
  EXPECT_FALSE(ProfilerReporter::Inst);
  EXPECT_TRUE(console.Contains("holds no DarozEzud.ProfilerReporter"));
  EXPECT_TRUE(Host::SceneManager::GetActiveScene().GetRootGameObjects().empty());
}

TEST_F(ProfilerReporterTest, TheTextShowsFrameRateMemoryAndBattery) {
  Host::SystemInfo::set_batteryLevel(0.5f);
  auto& reporter = Open();
  reporter.EnableGUI = true;
  Steps(1);
  const auto lines = SplitLines(reporter.Text());
  // Three rate lines, five memory lines and one battery line.
  ASSERT_EQ(lines.size(), 9u) << reporter.Text();
  EXPECT_EQ(lines[0], "FPS: 50");
  EXPECT_EQ(lines[1], "EffectiveFPS: " + std::to_string(Host::OnDemandRendering::effectiveRenderFrameRate()));
  EXPECT_EQ(lines[2], "FrameInterval: 1");
  const char* labels[] = {"总内存", "空闲内存", "已占用内存", "进程常驻内存", "进程虚拟内存"};
  for (int i = 0; i < 5; ++i) {
    // regex_match must cover the whole line, so three decimals or another unit would fail. The
    // values depend on the machine, which is why just their form is checked.
    EXPECT_TRUE(std::regex_match(lines[3 + i], std::regex(std::string(labels[i]) + R"(: \d+(\.\d{1,2})? MB)")))
        << lines[3 + i];
  }
  EXPECT_EQ(lines[8], "电量:0.5");
  EXPECT_NE(reporter.Text().back(), '\n');
}

TEST_F(ProfilerReporterTest, RefreshesOnTheFirstEnabledFrameThenEverySixtyFrames) {
  auto& reporter = Open();
  // Disabled frames must not count towards the interval; otherwise the first enabled frame would
  // not refresh.
  Steps(5);
  reporter.EnableGUI = true;
  Steps(1);
  const std::string first = reporter.Text();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(overlay, first);
  // Every frame moves the smoothed frame time, so any rebuild would change the rate shown.
  for (int frame = 1; frame < 60; ++frame) {
    // Step lengths grow from 0.0101 to 0.0159 seconds over 59 frames, none of which may rebuild
    // the text. The step after the loop is the 60th since the refresh and must do so.
    player.Step(0.01f + 0.0001f * static_cast<float>(frame));
    ASSERT_EQ(reporter.Text(), first) << "rebuilt at frame " << frame;
  }
  player.Step(0.012f);
  EXPECT_NE(reporter.Text(), first);
  EXPECT_EQ(overlay, reporter.Text());
}

TEST_F(ProfilerReporterTest, TheTextIsALabelInTheTopLeftCornerInLargeBoldGreen) {
  auto& reporter = Open();
  reporter.EnableGUI = true;
  Steps(1);
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels[0].text, reporter.Text());
  EXPECT_EQ(labels[0].position, (Host::Rect{0, 0, static_cast<float>(Host::Screen::width()),
                                             static_cast<float>(Host::Screen::height())}));
  EXPECT_EQ(labels[0].style.fontSize, 30);
  EXPECT_TRUE(labels[0].style.bold);
  EXPECT_EQ(labels[0].style.textColor, (Host::Color{0, 1, 0, 1}));
  // The labels last for the frame they were drawn in.
  EXPECT_TRUE(Host::GUI::Labels().empty());
}

TEST_F(ProfilerReporterTest, HighMemoryIsReportedAtEachRefreshWhileEnabled) {
  auto& reporter = Open();
  Ballast();
  reporter.EnableGUI = true;
  Steps(1);
  EXPECT_EQ(highMemoryWarnings, 1);
  // The first enabled frame refreshed and warned. These 59 frames stay within the interval, and
  // the single step after them is the 60th, bringing the second warning.
  Steps(59);
  EXPECT_EQ(highMemoryWarnings, 1);
  Steps(1);
  EXPECT_EQ(highMemoryWarnings, 2);
}

TEST_F(ProfilerReporterTest, WhileDisabledNothingIsSampledReportedOrDrawn) {
  auto& reporter = Open();
  Ballast();
  // 130 frames would span two full intervals, so a refresh that ignored the switch would show up
  // here despite the high allocation.
  Steps(130);
  EXPECT_EQ(highMemoryWarnings, 0);
  EXPECT_EQ(reporter.Text(), "");

  reporter.EnableGUI = true;
  Steps(1);
  EXPECT_FALSE(overlay.empty());
  reporter.EnableGUI = false;
  Steps(1);
  EXPECT_EQ(overlay, "");
  // The count stays at the one warning from the single enabled frame, although another two
  // intervals pass after switching off.
  Steps(120);
  EXPECT_EQ(highMemoryWarnings, 1);
}

}  // namespace
