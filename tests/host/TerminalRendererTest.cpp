/*
 * Runs a player whose renderer draws into a pseudo-terminal, with the test sitting at the other
 * end as screen and keyboard. UI objects are built, player.Step() advances one frame, and the
 * result is read either as text rows from Lines() or as raw bytes from the master side; keys are
 * written to that same side. The grid is fixed at 60 columns by 20 rows, the last two showing
 * console lines, so expected positions can be computed. The order of teardown matters, because the
 * renderer uses both the player and the terminal.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "host/ui/Button.h"
#include "host/scene/Camera.h"
#include "host/ui/Canvas.h"
#include "host/platform/Clock.h"
#include "host/CommandLine.h"
#include "host/ui/EventSystem.h"
#include "host/scene/GameObject.h"
#include "host/ui/Image.h"
#include "host/Player.h"
#include "host/ui/RectMask2D.h"
#include "host/scene/RectTransform.h"
#include "host/platform/Screen.h"
#include "host/render/TerminalRenderer.h"
#include "host/ui/Text.h"

namespace {

using Host::GameObject;
using Host::Ref;
using Host::TerminalRenderer;
using Host::Vector2;

// A UI object covering the share of its parent between `min` and `max`.
Ref<GameObject> Area(const char* name, Ref<Host::Transform> parent, Vector2 min, Vector2 max) {
  auto object = GameObject::Create(name, true);
  // False keeps the local values, since the placement is to come from the anchors alone.
  object->transform()->SetParent(parent, false);
  auto* rect = dynamic_cast<Host::RectTransform*>(object->transform());
  rect->set_anchorMin(min);
  rect->set_anchorMax(max);
  // With no size difference the rect is exactly the anchor span. Anchors count upwards from the
  // parent's lower edge, while terminal rows count downwards.
  rect->set_sizeDelta({0, 0});
  return object;
}

Ref<Host::Text> Label(const char* name, Ref<Host::Transform> parent, Vector2 min, Vector2 max, const char* text) {
  auto label = Area(name, parent, min, max)->AddComponent<Host::Text>();
  label->set_text(text);
  label->set_alignment(Host::TextAnchor::MiddleCenter);
  return label;
}

// A player whose renderer draws into a pseudo-terminal the test reads.
class TerminalRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    // Makes reads from the master return at once when nothing is waiting; otherwise Drain() would
    // block.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    Host::Screen::Reset();
    // Set before Boot, so time moves only as far as the tests step it.
    player.SetClock(std::make_unique<Host::ManualClock>());
    player.Boot("Test");
    // The automatic answer is process-wide and one test sets it, so it is cleared before and after
    // each test.
    Host::EventSystem::set_autoAnswer(std::nullopt);
    calls.clear();
  }
  void TearDown() override {
    // The renderer goes first: it refers to the player, and on destruction it writes to the
    // terminal and restores its mode, which needs the descriptors still open.
    renderer.reset();
    player.Shutdown();
    Host::EventSystem::set_autoAnswer(std::nullopt);
    close(master);
    close(slave);
  }

  // An empty `terminal` leaves it to the renderer to find out whether the output is a terminal,
  // and a negative descriptor selects the pseudo-terminal. Input comes from the pseudo-terminal in
  // either case.
  void StartRenderer(std::optional<bool> terminal = std::nullopt, int outputFd = -1) {
    TerminalRenderer::Options options;
    options.outputFd = outputFd >= 0 ? outputFd : slave;
    options.inputFd = slave;
    options.terminal = terminal;
    options.columns = 60;
    options.rows = 20;
    options.colour = TerminalRenderer::Colour::TrueColour;
    renderer = std::make_unique<TerminalRenderer>(player, options);
  }

  // Everything written to the terminal since the last call.
  std::string Drain() {
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
    return out;
  }

  // Gives the first row, counted from the top, that contains the fragment, or -1 if none does.
  int Row(const std::string& fragment) const {
    const auto lines = renderer->Lines();
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].find(fragment) != std::string::npos) return static_cast<int>(i);
    }
    return -1;
  }

  // The launcher's look: a tip line and a half-full bar on one canvas, and above it a prompt with a
  // dimming mask, an opaque dialog, its message and its two buttons.
  void BuildScreens() {
    auto launcher = GameObject::Create("Launcher", true);
    launcher->AddComponent<Host::Canvas>()->set_sortingOrder(1500);
    Ref<Host::Transform> root(launcher->transform());
    tip = Label("Tip", root, {0, 0.1f}, {1, 0.15f}, "版本检测中");
    // Lies between 0.45 and 0.55 of the height, inside the dialog's 0.4 to 0.6, so it is visible
    // only while the prompt is closed.
    Label("Behind", root, {0, 0.45f}, {1, 0.55f}, "HIDDEN BEHIND THE DIALOG");
    bar = Area("Bar", root, {0.1f, 0.2f}, {0.9f, 0.25f})->AddComponent<Host::Image>();
    bar->set_type(Host::Image::Type::Filled);
    bar->set_fillAmount(0.5f);

    prompt = GameObject::Create("Prompt", true);
    prompt->AddComponent<Host::Canvas>()->set_sortingOrder(5000);
    Ref<Host::Transform> top(prompt->transform());
    // Half transparent, so it dims what is below but leaves it readable; the dialog, with alpha 1,
    // hides it.
    Area("Mask", top, {0, 0}, {1, 1})->AddComponent<Host::Image>()->set_color({0, 0, 0, 0.5f});
    Area("Dialog", top, {0.1f, 0.4f}, {0.9f, 0.6f})->AddComponent<Host::Image>()->set_color({0.9f, 0.9f, 0.9f, 1});
    Label("Message", top, {0.1f, 0.5f}, {0.9f, 0.6f}, "Download 3.50M?")->set_color({0, 0, 0, 1});
    const char* names[] = {"OK", "Cancel"};
    const char* shortcuts[] = {"submit", "cancel"};
    for (int i = 0; i < 2; ++i) {
      // The buttons share the dialog's lower half: the first spans 0.1 to 0.5 of the width, the
      // second 0.5 to 0.9.
      auto object = Area(names[i], top, {0.1f + 0.4f * static_cast<float>(i), 0.4f}, {0.5f + 0.4f * static_cast<float>(i), 0.5f});
      auto button = object->AddComponent<Host::Button>();
      button->set_shortcut(shortcuts[i]);
      // The name is copied into the listener, which runs long after the loop has ended.
      button->onClick().AddListener([this, name = std::string(names[i])] { calls.push_back(name); });
      Label("Label", Ref<Host::Transform>(object->transform()), {0, 0}, {1, 1}, names[i]);
    }
  }

  int master = -1, slave = -1;
  Host::Player player;
  std::unique_ptr<TerminalRenderer> renderer;
  Ref<Host::Text> tip;
  Ref<Host::Image> bar;
  Ref<GameObject> prompt;
  std::vector<std::string> calls;
  DzTest::ConsoleCapture console;
};

TEST_F(TerminalRendererTest, DrawsTheOpenPanelsInSortingOrder) {
  BuildScreens();
  StartRenderer();
  ASSERT_TRUE(renderer->drawing());
  player.Step(0.02f);

  const auto lines = renderer->Lines();
  ASSERT_EQ(lines.size(), 20u);
  const int tipRow = Row("版本检测中");
  EXPECT_GE(tipRow, 14);
  EXPECT_NE(Row("Download 3.50M?"), -1);
  // The renderer adds brackets and the keys for the button's shortcut to the plain label "OK".
  const int buttons = Row("[ OK (Enter/y) ]");
  ASSERT_NE(buttons, -1);
  EXPECT_NE(lines[static_cast<size_t>(buttons)].find("[ Cancel (Esc/n) ]"), std::string::npos);
  EXPECT_EQ(Row("HIDDEN"), -1) << "the opaque dialog covers what lies below it";
  // Half of a 48-cell bar is full, the rest is its track.
  const int barRow = Row("█");
  ASSERT_NE(barRow, -1);
  const std::string& barLine = lines[static_cast<size_t>(barRow)];
  std::string half;
  // The bar covers 0.8 of 60 columns, 48 cells, and a fill of 0.5 makes 24. Finding 24 blocks but
  // not 25 in a row fixes the length exactly.
  for (int i = 0; i < 24; ++i) half += "█";
  EXPECT_NE(barLine.find(half), std::string::npos);
  EXPECT_EQ(barLine.find(half + "█"), std::string::npos);
  EXPECT_NE(barLine.find("░"), std::string::npos);

  // With the prompt closed the text behind it shows again.
  prompt->SetActive(false);
  player.Step(0.02f);
  EXPECT_NE(Row("HIDDEN BEHIND THE DIALOG"), -1);
  EXPECT_EQ(Row("Download"), -1);
}

TEST_F(TerminalRendererTest, RedrawsOnlyWhatChanged) {
  BuildScreens();
  StartRenderer();
  player.Step(0.02f);
  // Also empties the pipe, so the next Drain() holds only what the following step wrote.
  const std::string first = Drain();
  EXPECT_NE(first.find("\x1b[?1049h"), std::string::npos) << "the full screen of its own";
  EXPECT_NE(first.find("Download 3.50M?"), std::string::npos);

  player.Step(0.02f);
  EXPECT_EQ(Drain(), "") << "nothing changed, nothing written";

  tip->set_text("下载资源中...");
  bar->set_fillAmount(0.75f);
  player.Step(0.02f);
  const std::string update = Drain();
  EXPECT_NE(update.find("资源中..."), std::string::npos);
  EXPECT_EQ(update.find("Download"), std::string::npos);
  EXPECT_EQ(update.find("\x1b[2J"), std::string::npos) << "no full clear";
  // Guards against repainting everything: two changed lines must cost less than a quarter of the
  // first full drawing.
  EXPECT_LT(update.size(), first.size() / 4);

  renderer.reset();
  EXPECT_NE(Drain().find("\x1b[?1049l"), std::string::npos) << "the terminal's own screen comes back";
}

TEST_F(TerminalRendererTest, KeysPressThePromptsButtons) {
  BuildScreens();
  StartRenderer();
  struct termios mode {};
  tcgetattr(slave, &mode);
  EXPECT_EQ(mode.c_lflag & ICANON, 0u) << "keys arrive one at a time";

  // Bytes written to the master arrive as key presses on the slave. The y key belongs to the
  // "submit" shortcut, so it presses OK.
  ASSERT_EQ(write(master, "y", 1), 1);
  player.Step(0.02f);
  EXPECT_EQ(calls, (std::vector<std::string>{"OK"}));

  // An arrow key's sequence is not Esc; an Esc alone counts once nothing follows it.
  ASSERT_EQ(write(master, "\x1b[A\r", 4), 4);
  // One step handles both keys: the arrow sequence is swallowed whole, and the Enter after it
  // presses OK a second time.
  player.Step(0.02f);
  ASSERT_EQ(write(master, "\x1b", 1), 1);
  // Esc could still be the start of a longer sequence, so this step holds it back. The next step
  // finds nothing after it and presses Cancel.
  player.Step(0.02f);
  EXPECT_EQ(calls, (std::vector<std::string>{"OK", "OK"}));
  player.Step(0.02f);
  EXPECT_EQ(calls, (std::vector<std::string>{"OK", "OK", "Cancel"}));

  renderer.reset();
  tcgetattr(slave, &mode);
  EXPECT_NE(mode.c_lflag & ICANON, 0u) << "the terminal's mode is restored";
}

TEST_F(TerminalRendererTest, WithoutATerminalNothingIsDrawnAndPromptsAreAnsweredByTheFlag) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  // Lets the read below return -1 on an empty pipe instead of waiting.
  fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
  BuildScreens();
  StartRenderer(std::nullopt, pipeFds[1]);
  EXPECT_FALSE(renderer->drawing()) << "a pipe is not a terminal";
  player.Step(0.02f);
  // A second frame with the same prompt open, to show that the report isn't repeated.
  player.Step(0.02f);
  char byte;
  EXPECT_EQ(read(pipeFds[0], &byte, 1), -1) << "nothing drawn";
  EXPECT_TRUE(calls.empty());
  auto waiting = console.Texts();
  EXPECT_EQ(std::count_if(waiting.begin(), waiting.end(),
                          [](const std::string& t) { return t.find("A prompt waits for an answer") != std::string::npos; }),
            1)
      << "reported once";
  EXPECT_TRUE(console.Contains("\"Download 3.50M?\""));

  const char* argv[] = {"demo", "--answer", "cancel"};
  // The flag takes effect on the prompt that is already open: the next step presses Cancel.
  Host::CommandLine::Apply(3, argv);
  player.Step(0.02f);
  EXPECT_EQ(calls, (std::vector<std::string>{"Cancel"}));
  EXPECT_TRUE(console.Contains("Prompt \"Download 3.50M?\" answered: cancel"));
  const char* bad[] = {"demo", "--answer", "maybe"};
  EXPECT_THROW(Host::CommandLine::Apply(3, bad), Host::CommandLineError);
  close(pipeFds[0]);
  close(pipeFds[1]);
}

TEST_F(TerminalRendererTest, WorldCanvasesAreSeenThroughTheirCamera) {
  // The launcher's set-up: a UI camera of half-height 12 world units over a 1080 x 2400 screen, and a
  // world-space canvas scaled to 100 UI units per world unit.
  auto eye = GameObject::Create("UICamera");
  auto camera = eye->AddComponent<Host::Camera>();
  camera->set_orthographic(true);
  camera->set_orthographicSize(12);
  eye->transform()->set_localPosition({0, 0, -10});
  auto panel = GameObject::Create("Panel", true);
  auto canvas = panel->AddComponent<Host::Canvas>();
  canvas->set_renderMode(Host::RenderMode::WorldSpace);
  canvas->set_worldCamera(camera);
  // Placed where the overlay canvas it was on creation left it; a world canvas stays where it is put.
  panel->transform()->set_position({0, 0, 0});
  panel->transform()->set_localScale({0.01f, 0.01f, 0.01f});
  // At a scale of 0.01, 2400 units are 24 world units, exactly the camera's full height of 2 x 12,
  // so the panel's middle falls on the middle of the drawing area.
  dynamic_cast<Host::RectTransform*>(panel->transform())->set_sizeDelta({1080, 2400});
  // The upper half of the panel.
  Label("Title", Ref<Host::Transform>(panel->transform()), {0, 0.5f}, {1, 1}, "TOP HALF")
      ->set_alignment(Host::TextAnchor::LowerCenter);
  StartRenderer();
  player.Step(0.02f);
  // Two of the 20 rows belong to the console. The upper half of the other 18 is rows 0 to 8, and
  // the text is aligned to its lower edge.
  EXPECT_EQ(Row("TOP HALF"), 8) << "the bottom row of the upper half of 18 rows";
  const auto lines = renderer->Lines();
  // (60 - 8) / 2 = 26 blank cells come before the eight characters.
  EXPECT_EQ(lines[8].find("TOP HALF"), 26u) << "centred in 60 columns";
}

TEST_F(TerminalRendererTest, ARectMaskClipsWhatLiesUnderIt) {
  auto panel = GameObject::Create("Panel", true);
  panel->AddComponent<Host::Canvas>();
  // The left half of the screen masks a line that spans the whole width.
  auto viewport = Area("Viewport", Ref<Host::Transform>(panel->transform()), {0, 0.4f}, {0.5f, 0.6f});
  viewport->AddComponent<Host::RectMask2D>();
  // An anchor of 2 makes the line twice as wide as its viewport of half a screen, so it would fill
  // all 60 columns if nothing clipped it.
  auto line = Label("Line", Ref<Host::Transform>(viewport->transform()), {0, 0}, {2, 1},
                    "0123456789012345678901234567890123456789012345678901234567890");
  line->set_alignment(Host::TextAnchor::MiddleLeft);
  StartRenderer();
  player.Step(0.02f);
  const int row = Row("0123");
  ASSERT_NE(row, -1);
  // Exactly the 30 columns of the viewport remain. Lines() leaves out trailing blanks, so the
  // comparison needs no padding.
  EXPECT_EQ(renderer->Lines()[static_cast<size_t>(row)], "012345678901234567890123456789");
}

TEST_F(TerminalRendererTest, ConsoleLinesShowAtTheBottom) {
  StartRenderer();
  // Logged after the renderer was started, so it receives them. The older line stands above the
  // newer one.
  Host::Console::LogWarning("first line");
  Host::Console::Log("second line");
  player.Step(0.02f);
  const auto lines = renderer->Lines();
  EXPECT_EQ(lines[18], "first line");
  EXPECT_EQ(lines[19], "second line");
  EXPECT_TRUE(console.Contains("second line")) << "a sink of the program's own still gets every line";
}

}  // namespace
