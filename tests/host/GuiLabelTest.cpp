/*
 * Steps a real player frame by frame and checks when GUI labels may be drawn, how long they last
 * and how the terminal shows them. A component runs each test's drawing code inside OnGUI, while
 * two player callbacks record the label texts, one before the GUI pass and one at rendering. The
 * last test adds a renderer on a pseudo-terminal and reads back both its lines and the bytes it
 * wrote.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "host/ui/Canvas.h"
#include "host/platform/Clock.h"
#include "host/ui/GUI.h"
#include "host/scene/GameObject.h"
#include "host/platform/OnDemandRendering.h"
#include "host/Player.h"
#include "host/scene/RectTransform.h"
#include "host/platform/Screen.h"
#include "host/render/TerminalRenderer.h"
#include "host/ui/Text.h"

namespace {

using Host::GUI;

// Runs the test's drawing code in its OnGUI hook, and tries to draw from Update too.
class Painter : public Host::Behaviour {
 public:
  std::function<void()> onGui;
  bool drawInUpdate = false;
  void Update() override {
    // The call throws here, and the player reports that to the console and carries on with the
    // frame.
    if (drawInUpdate) GUI::Label({0, 0, 100, 100}, "from Update");
  }
  void OnGUI() override {
    if (onGui) onGui();
  }
};

// Copies the texts out, because the label list is emptied once the frame has rendered.
std::vector<std::string> Texts(const std::vector<GUI::DrawnLabel>& labels) {
  std::vector<std::string> texts;
  for (const auto& label : labels) texts.push_back(label.text);
  return texts;
}

class GuiLabelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Host::Screen::Reset();
    // With a manual clock, time does not depend on how fast the machine runs the test.
    player.SetClock(std::make_unique<Host::ManualClock>());
    player.Boot("Test");
    painter = Host::GameObject::Create("Painter")->AddComponent<Painter>().get();
    player.AddFrameStepper([this] { beforeGui.push_back(Texts(GUI::Labels())); });
    player.AddRenderHook([this] { rendered.push_back(Texts(GUI::Labels())); });
  }
  void TearDown() override {
    // The renderer was built on the player and the slave descriptor, so it goes before the player
    // shuts down and the descriptors close.
    renderer.reset();
    player.Shutdown();
    // The interval is static, and a test that sets it to 2 would otherwise slow the rendering of
    // later ones.
    Host::OnDemandRendering::set_renderFrameInterval(1);
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }

  DzTest::ConsoleCapture console;
  Host::Player player;
  Painter* painter = nullptr;
  // Each holds one list per call of its callback, so the outer size counts the frames that got
  // that far.
  std::vector<std::vector<std::string>> beforeGui, rendered;
  int master = -1, slave = -1;
  std::unique_ptr<Host::TerminalRenderer> renderer;
};

using TextList = std::vector<std::string>;

TEST_F(GuiLabelTest, LabelsAreDrawnOnlyFromOnGuiOnTheMainThread) {
  EXPECT_THROW(GUI::Label({0, 0, 10, 10}, "outside a frame"), std::logic_error);

  bool threadRefused = false;
  painter->drawInUpdate = true;
  painter->onGui = [&] {
    GUI::Label({0, 0, 100, 20}, "first");
    // The join keeps the main thread inside OnGUI during this call, so only the calling thread can
    // be the reason for refusal. The exception is caught in the worker because one that leaves a
    // thread's function ends the process.
    std::thread([&] {
      try {
        GUI::Label({0, 0, 100, 20}, "from a worker");
      } catch (const std::logic_error&) {
        threadRefused = true;
      }
    }).join();
    GUI::Label({0, 20, 100, 20}, "second");
  };
  player.Step(0.02f);

  ASSERT_EQ(rendered.size(), 1u);
  EXPECT_EQ(rendered[0], (TextList{"first", "second"}));
  EXPECT_TRUE(threadRefused);
  EXPECT_TRUE(console.Contains("labels can only be drawn from OnGUI")) << "the Update hook's failure is reported";
  EXPECT_TRUE(GUI::Labels().empty()) << "nothing is left once the frame has rendered";
}

TEST_F(GuiLabelTest, EachFrameShowsOnlyItsOwnLabels) {
  int frame = 0;
  painter->onGui = [&] {
    ++frame;
    if (frame == 1) GUI::Label({0, 0, 100, 20}, "frame one");
  };
  player.Step(0.02f);
  player.Step(0.02f);
  EXPECT_EQ(rendered, (std::vector<TextList>{{"frame one"}, {}}));
  EXPECT_EQ(beforeGui, (std::vector<TextList>{{}, {}})) << "labels never reach the next frame's updates";

  // On frames that do not render there is no GUI pass and nothing to draw.
  Host::OnDemandRendering::set_renderFrameInterval(2);
  // Starting the count again lets the first pass draw its label once more.
  frame = 0;
  rendered.clear();
  // Four steps at an interval of 2 give two GUI passes and two renders.
  for (int i = 0; i < 4; ++i) player.Step(0.02f);
  EXPECT_EQ(frame, 2);
  EXPECT_EQ(rendered.size(), 2u);
  EXPECT_TRUE(GUI::Labels().empty());
}

TEST_F(GuiLabelTest, TheTerminalRendererDrawsLabelsOnTopClippedToTheirRectangles) {
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  // Without this, the read loop below would wait for more output once it had drained the terminal,
  // and never end.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  // A line of UI text across the top row, under the label.
  auto canvas = Host::GameObject::Create("Canvas", true);
  canvas->AddComponent<Host::Canvas>();
  auto line = Host::GameObject::Create("Line", true);
  line->transform()->SetParent(Host::Ref<Host::Transform>(canvas->transform()), false);
  auto* rect = dynamic_cast<Host::RectTransform*>(line->transform());
  // The anchors span the top tenth of the canvas, and the upper-left alignment puts the text on
  // the first row.
  rect->set_anchorMin({0, 0.9f});
  rect->set_anchorMax({1, 1});
  rect->set_sizeDelta({0, 0});
  auto text = line->AddComponent<Host::Text>();
  // Forty characters fit the 60 columns, so the text stays on one row.
  text->set_text(std::string(40, 'X'));
  text->set_alignment(Host::TextAnchor::UpperLeft);

  Host::TerminalRenderer::Options options;
  options.outputFd = slave;
  options.inputFd = slave;
  options.columns = 60;
  options.rows = 20;  // 18 rows of UI above 2 console rows
  options.colour = Host::TerminalRenderer::Colour::TrueColour;
  renderer = std::make_unique<Host::TerminalRenderer>(player, options);
  ASSERT_TRUE(renderer->drawing());

  bool draw = true;
  painter->onGui = [&] {
    if (!draw) return;
    Host::GUIStyle style;
    style.bold = true;
    style.textColor = {0, 1, 0, 1};
    // A third of the width and two rows of the height.
    const float width = static_cast<float>(Host::Screen::width()), height = static_cast<float>(Host::Screen::height());
    // That is 20 of the 60 columns and 2 of the 18 rows: "MEMORY: 12 MB" fits with its 13
    // characters, and the third line falls below the rectangle.
    GUI::Label({0, 0, width / 3, height * 2 / 18}, "FPS: 60\nMEMORY: 12 MB\nCLIPPED ROW", style);
  };
  player.Step(0.02f);

  const auto lines = renderer->Lines();
  ASSERT_EQ(lines.size(), 20u);
  // The label's 7 characters replace as many of the 40 X's, which leaves 33.
  EXPECT_EQ(lines[0], "FPS: 60" + std::string(33, 'X')) << "the label covers the UI only where it has text";
  EXPECT_EQ(lines[1], "MEMORY: 12 MB");
  for (const auto& row : lines) EXPECT_EQ(row.find("CLIPPED"), std::string::npos) << row;
  std::string out;
  char buffer[8192];
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  // The sequence resets with 0, turns on bold with 1 and sets a 24-bit foreground, where the green
  // channel of 1 becomes 255.
  EXPECT_NE(out.find("\x1b[0;1;38;2;0;255;0"), std::string::npos) << "bold green";

  draw = false;
  player.Step(0.02f);
  EXPECT_EQ(renderer->Lines()[0], std::string(40, 'X')) << "the UI shows again once the label is gone";
  EXPECT_EQ(renderer->Lines()[1], "");
}

}  // namespace
