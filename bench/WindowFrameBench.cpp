// A frame of the window renderer drawing the launcher's screen at 1280 x 720 with SDL's software
// renderer (no graphics card, as on a build machine): the background, the title, the progress bar with
// its tip and a detail line that changes every frame as a download's figures do, the age button, and
// the size prompt over it all with its dimming mask, message and two buttons. Goal: under 2 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "Result.h"
#include "TimeSummary.h"
#include "host/ui/Button.h"
#include "host/ui/Canvas.h"
#include "host/platform/Clock.h"
#include "host/platform/Console.h"
#include "host/scene/GameObject.h"
#include "host/ui/Image.h"
#include "host/Player.h"
#include "host/scene/RectTransform.h"
#include "host/platform/Screen.h"
#include "host/ui/Text.h"
#include "host/render/WindowRenderer.h"

namespace {

using Host::GameObject;
using Host::Ref;
using Host::Vector2;

// A child of `parent` at `position` (from the parent's centre) of `size`, in reference units.
Ref<GameObject> Place(const char* name, Ref<Host::Transform> parent, Vector2 position, Vector2 size) {
  auto object = GameObject::Create(name, true);
  object->transform()->SetParent(parent, false);
  auto* rect = dynamic_cast<Host::RectTransform*>(object->transform());
  rect->set_anchoredPosition(position);
  rect->set_sizeDelta(size);
  return object;
}

// The text is centred in its box. Callers that change the label later keep the returned component,
// as the detail line's does every frame.
Ref<Host::Text> Label(Ref<Host::Transform> parent, Vector2 position, Vector2 size, const std::string& text, int fontSize) {
  auto label = Place("Label", parent, position, size)->AddComponent<Host::Text>();
  label->set_text(text);
  label->set_fontSize(fontSize);
  label->set_alignment(Host::TextAnchor::MiddleCenter);
  return label;
}

// Each screen is a root object with its own canvas, and the returned transform is the parent for
// what is placed on it. The scaler lays it out in a 1080 x 1920 reference; with the match at 1 the
// height sets the scale, so 720 / 1920 = 0.375 and the 1080-unit background covers 405 of the 1280
// pixels across.
Ref<Host::Transform> Screen(const char* name, int order) {
  auto object = GameObject::Create(name, true);
  object->AddComponent<Host::Canvas>()->set_sortingOrder(order);
  auto scaler = object->AddComponent<Host::CanvasScaler>();
  scaler->uiScaleMode = Host::CanvasScaler::ScaleMode::ScaleWithScreenSize;
  scaler->referenceResolution = {1080, 1920};
  scaler->matchWidthOrHeight = 1;
  return Ref<Host::Transform>(object->transform());
}

// The image on the button's own object is its face; the caption is a child of the same size at its
// centre. No click handler is attached.
void Button(Ref<Host::Transform> parent, Vector2 position, Vector2 size, Host::Color colour, const char* text) {
  auto object = Place("Button", parent, position, size);
  object->AddComponent<Host::Image>()->set_color(colour);
  object->AddComponent<Host::Button>();
  Label(Ref<Host::Transform>(object->transform()), {0, 0}, size, text, 36);
}

void BM_LauncherFrame(benchmark::State& state) {
  Host::Player player;
  player.SetClock(std::make_unique<Host::ManualClock>());
  player.Boot("Launcher");
  Host::Screen::SetResolution(1280, 720, true);
  Host::WindowRenderer::Options options;
  options.width = 1280;
  options.height = 720;
  options.software = true;
  options.hidden = true;
  options.sound = false;
  Host::WindowRenderer renderer(player, options);

  auto launcher = Screen("Launcher", 1500);
  Place("Background", launcher, {0, 0}, {1080, 1920})->AddComponent<Host::Image>()->set_color({0.08f, 0.1f, 0.16f, 1});
  Label(launcher, {0, 400}, {1000, 120}, "DarozEzud Demo", 60);
  auto progress = Place("Progress", launcher, {0, -600}, {960, 240});
  Ref<Host::Transform> bars(progress->transform());
  Label(bars, {0, 80}, {960, 60}, "正在下载资源，请稍候", 36);
  auto bar = Place("Bar", bars, {0, 0}, {960, 40})->AddComponent<Host::Image>();
  bar->set_color({0.3f, 0.8f, 0.4f, 1});
  bar->set_type(Host::Image::Type::Filled);
  auto detail = Label(bars, {0, -70}, {960, 50}, "", 30);
  Button(launcher, {440, 880}, {160, 80}, {0.2f, 0.5f, 0.9f, 1}, "12+");

  // Order 5000 against the launcher's 1500 puts the prompt on top, and its mask is translucent
  // (alpha 0.6), so the launcher beneath still shows through.
  auto prompt = Screen("Prompt", 5000);
  Place("Mask", prompt, {0, 0}, {1080, 1920})->AddComponent<Host::Image>()->set_color({0, 0, 0, 0.6f});
  Place("View", prompt, {0, 0}, {900, 560})->AddComponent<Host::Image>()->set_color({0.95f, 0.95f, 0.95f, 1});
  Label(prompt, {0, 70}, {820, 340}, "当前版本为v1.0.0，有3.20M大小的热更包，是否确定下载？", 36)->set_color({0.1f, 0.1f, 0.1f, 1});
  Button(prompt, {200, -200}, {260, 90}, {0.2f, 0.6f, 0.3f, 1}, "确定");
  Button(prompt, {-200, -200}, {260, 90}, {0.6f, 0.2f, 0.2f, 1}, "取消");
  // The only step of the player. The timed loop calls Render alone, so the figure holds the
  // drawing and the two changes made to the screen, not the player's own frame work.
  player.Step(0.016f);

  long frame = 0;
  for (auto _ : state) {
    ++frame;
    // Cast before dividing, or the integer division would give 0 each time: frame 250 fills 0.25,
    // and frame 1000 starts again at 0.
    bar->set_fillAmount(static_cast<float>(frame % 1000) / 1000.0f);
    // Consecutive frames never share a text, so a text laid out for one frame cannot serve the
    // next. Frame 1 reads "1 KB / 3.20 MB  401 KB/s" with 00:01 left.
    detail->set_text(std::to_string(frame % 3200) + " KB / 3.20 MB  " + std::to_string(400 + frame % 7) + " KB/s  剩余 00:0" +
                     std::to_string(frame % 10));
    renderer.Render();
  }
  state.SetItemsProcessed(state.iterations());
  // An errored run is passed over by the reporter, so main finds no time and prints "no result"
  // instead of a figure from another renderer.
  if (!renderer.software()) state.SkipWithError("the software renderer was not chosen");
}
// The reporter keeps the time in this unit; main relies on microseconds when it divides by 1000.
BENCHMARK(BM_LauncherFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  // Off-screen: the frame is drawn into memory, as a hidden window on a display would be.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  Host::Console::SetSink([](Host::LogSeverity severity, std::string_view text) {
    if (severity != Host::LogSeverity::Info) std::cerr << text << "\n";
  });
  benchmark::Initialize(&argc, argv);
  DzBench::TimeSummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  // The name carries the run's settings ("BM_LauncherFrame/min_time:2.000").
  double frameMicroseconds = 0;
  for (const auto& [name, time] : reporter.timePerIteration) {
    if (name.starts_with("BM_LauncherFrame")) frameMicroseconds = time;
  }
  // A frame of 1500 microseconds gives 1.5 ms and a ratio of 0.75, which is met; exactly 2 ms
  // gives a ratio of 1, which is not below 1 and so is not met.
  const DzBench::Result result{.figure = "window renderer: launcher screen frame at 1280x720, software renderer",
                               .ours = frameMicroseconds / 1000,
                               .unit = "ms",
                               .anchor = 2,
                               .anchorName = "goal value",
                               .goalOp = "<",
                               .goalRatio = 1,
                               .goal = "< 2 ms"};
  // Zero means no time was kept: the benchmark was filtered out on the command line or its run
  // ended in an error.
  if (frameMicroseconds > 0) {
    std::cout << "launcher frame: " << frameMicroseconds / 1000 << " ms (goal < 2 ms)\n";
    DzBench::PrintResult(result);
  } else {
    DzBench::PrintNoResult(result, "the frame benchmark did not run");
  }
  return 0;
}
