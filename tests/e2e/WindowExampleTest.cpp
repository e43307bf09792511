// The example in a real window: a virtual X display (Xvfb) of the test's own, the run script with
// --renderer window against dz-serve, clicks and the screenshot key sent with xdotool, and the frames
// the host wrote checked pixel by pixel. Sound goes to SDL's disk driver, whose recording is measured.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "TestSupport.h"
#include "host/assets/PngImage.h"

namespace {

namespace fs = std::filesystem;
using DzTest::ChildProcess;
using DzTest::ReadAll;
using namespace std::chrono_literals;

const std::string kRun = std::string(DZ_SOURCE_DIR) + "/examples/demo/run";
const std::string kServe = std::string(DZ_BINARY_DIR) + "/tools/serve/dz-serve";
const fs::path kExample = fs::path(DZ_BINARY_DIR) / "examples/demo";
// The launcher's and the game's screens are laid out on 1080 x 1920; the test poses as that screen.
constexpr float kScreenWidth = 1080, kScreenHeight = 1920;

bool Installed(const char* program) {
  return std::system(("command -v " + std::string(program) + " > /dev/null 2>&1").c_str()) == 0;
}

// The window's frame as the host wrote it, addressed as the layouts are: from the screen's centre,
// y upwards.
struct Shot {
  Host::PngImage image;
  fs::path file;
  Host::Color32 At(float x, float y) const {
    const float scale = static_cast<float>(image.width) / kScreenWidth;
    const auto column = static_cast<uint32_t>(std::clamp((kScreenWidth / 2 + x) * scale, 0.0f, static_cast<float>(image.width - 1)));
    const auto row = static_cast<uint32_t>(std::clamp((kScreenHeight / 2 - y) * scale, 0.0f, static_cast<float>(image.height - 1)));
    return image.pixels[row * image.width + column];
  }
  float scale() const { return static_cast<float>(image.width) / kScreenWidth; }
};

std::string Show(Host::Color32 c) {
  return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

// Bytes under a folder, whole files and partial ones alike.
std::uintmax_t FolderBytes(const fs::path& folder) {
  std::uintmax_t total = 0;
  std::error_code code;
  for (fs::recursive_directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) {
    std::error_code size;
    if (it->is_regular_file(size) && it->path().filename() != "version.txt") total += it->file_size(size);
  }
  return total;
}

class WindowExampleTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef DZ_NO_EXAMPLE_PACKAGES
    GTEST_SKIP() << "the example's packages are built for the release flavour on Android, iOS or Windows only";
#endif
    if (!Installed("Xvfb") || !Installed("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed (./dz installs them)";
    // Xvfb picks a free display number itself and prints it.
    xvfb.emplace("/usr/bin/env", std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24",
                                                            "-nolisten", "tcp"},
                 work.path() / "xvfb.log");
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    std::smatch number;
    std::string said;
    while (std::chrono::steady_clock::now() < deadline) {
      said = xvfb->Output();
      if (std::regex_search(said, number, std::regex(R"((?:^|\n)(\d+)\n)"))) break;
      std::this_thread::sleep_for(20ms);
    }
    ASSERT_FALSE(number.empty()) << "Xvfb did not start\n" << said;
    display = ":" + number[1].str();
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (work.path() / "sound.raw").c_str(), 1);
    // The X11 and session-bus libraries that SDL loads keep allocations to the end of the process, which
    // the leak checker of an address-checked build would count against the player; our own drawing
    // code is leak-checked in process by the host suite, on the off-screen driver.
    if (const char* asan = std::getenv("ASAN_OPTIONS")) {
      savedAsan = asan;
      setenv("ASAN_OPTIONS", (savedAsan + ":detect_leaks=0").c_str(), 1);
    }
  }
  void TearDown() override {
    unsetenv("DISPLAY");
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    if (!savedAsan.empty()) setenv("ASAN_OPTIONS", savedAsan.c_str(), 1);
    if (xvfb) xvfb->Signal(SIGTERM);
  }

  // Starts the example in a window against `server` (a dz-serve address).
  void Start(const std::string& server) {
    run.emplace(kRun,
                std::vector<std::string>{"--build", DZ_BINARY_DIR, "--work", work.str(), "--server", server, "--renderer",
                                         "window", "--screen", "1080x1920"},
                work.path() / "run.log");
  }

  int Xdotool(const std::string& arguments) {
    return std::system(("xdotool " + arguments + " >> '" + (work.path() / "xdotool.log").string() + "' 2>&1").c_str());
  }

  std::string Window() {
    const std::string found = (work.path() / "window.txt").string();
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (std::system(("xdotool search --name DarozEzud > '" + found + "' 2>/dev/null").c_str()) == 0) {
        std::string id = ReadAll(found);
        id = id.substr(0, id.find('\n'));
        if (!id.empty()) return id;
      }
      std::this_thread::sleep_for(100ms);
    }
    return "";
  }

  // Presses the screenshot key and reads the frame the host wrote.
  std::optional<Shot> Screenshot(const std::string& window) {
    const std::regex written(R"(Screenshot of frame \d+ written to (\S+))");
    const std::string before = run->Output();
    const auto count = std::distance(std::sregex_iterator(before.begin(), before.end(), written), std::sregex_iterator());
    // A window that has just been made may not take keys yet: the press is tried again for a while.
    bool pressed = false;
    for (int attempt = 0; attempt < 50 && !pressed; ++attempt) {
      pressed = Xdotool("key --window " + window + " F12") == 0;
      if (!pressed) std::this_thread::sleep_for(100ms);
    }
    if (!pressed) {
      ADD_FAILURE() << "xdotool could not press F12 in window " << window << ":\n" << ReadAll(work.path() / "xdotool.log");
      return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string output = run->Output();
      std::vector<std::smatch> matches;
      for (auto it = std::sregex_iterator(output.begin(), output.end(), written); it != std::sregex_iterator(); ++it) {
        matches.push_back(*it);
      }
      if (static_cast<long>(matches.size()) > count) {
        const std::string bytes = ReadAll(matches.back()[1].str());
        std::string error;
        auto image = Host::PngImage::Decode(std::as_bytes(std::span(bytes)), &error);
        EXPECT_TRUE(image) << error;
        if (!image) return std::nullopt;
        return Shot{std::move(*image), matches.back()[1].str()};
      }
      std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << "no screenshot was written\n" << run->Output();
    return std::nullopt;
  }

  // Clicks at a layout point of the window.
  void Click(const std::string& window, const Shot& shot, float x, float y) {
    const int column = static_cast<int>((kScreenWidth / 2 + x) * shot.scale());
    const int row = static_cast<int>((kScreenHeight / 2 - y) * shot.scale());
    EXPECT_EQ(Xdotool("mousemove --window " + window + " " + std::to_string(column) + " " + std::to_string(row) +
                      " click 1"),
              0)
        << ReadAll(work.path() / "xdotool.log");
  }

  // Whether a frame shows the size prompt whole: a light dialog over the dimmed launcher with its
  // Cancel (red) and OK (green) buttons in their places.
  static bool ShowsThePrompt(const Shot& shot, std::string* seen) {
    const Host::Color32 ok = shot.At(200, -200), cancel = shot.At(-200, -200), dialog = shot.At(0, 265),
                        dimmed = shot.At(0, 700);
    *seen = "OK " + Show(ok) + ", Cancel " + Show(cancel) + ", dialog " + Show(dialog) + ", behind " + Show(dimmed);
    return ok.g > ok.r + 60 && ok.g > ok.b + 40 && cancel.r > cancel.g + 60 && cancel.r > cancel.b + 60 &&
           dialog.r > 220 && dialog.g > 220 && dialog.b > 220 && dimmed.r < 40 && dimmed.g < 40 && dimmed.b < 40;
  }

  // Waits for the prompt to be shown whole (it pops in), as a person waits before clicking.
  std::optional<Shot> Prompt(const std::string& window) {
    if (!run->WaitForOutput("waits for a click or a key", 60s)) {
      ADD_FAILURE() << "no prompt\n" << run->Output();
      return std::nullopt;
    }
    std::string seen;
    for (int attempt = 0; attempt < 100; ++attempt) {
      auto shot = Screenshot(window);
      if (!shot) return std::nullopt;
      if (ShowsThePrompt(*shot, &seen)) return shot;
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "the prompt never showed whole: " << seen;
    return std::nullopt;
  }

  // The share of the progress bar's track that is filled.
  static float BarShare(const Shot& shot) {
    int filled = 0;
    for (int x = -475; x < 475; x += 2) {
      const Host::Color32 c = shot.At(static_cast<float>(x), -600);
      if (c.g > 150 && c.r < 120) ++filled;
    }
    return static_cast<float>(filled) / 475.0f;
  }

  DzTest::TempDir work;
  std::optional<ChildProcess> xvfb;
  std::optional<ChildProcess> run;
  std::string display;
  std::string savedAsan;
};

TEST_F(WindowExampleTest, AClickOnOkDownloadsWithTheBarFollowingAndTheGameShowsItsVersionAndPlaysItsTheme) {
  // The server sends slowly, so that the download lasts long enough to be seen.
  ChildProcess serve(kServe, {(kExample / "server").string(), "--port", "0", "--rate", "393216"}, work.path() / "serve.log");
  ASSERT_TRUE(serve.WaitForOutput("dz-serve: serving", 10s)) << serve.Output();
  std::smatch port;
  const std::string announced = serve.Output();
  ASSERT_TRUE(std::regex_search(announced, port, std::regex(R"(at http://127\.0\.0\.1:(\d+)/)"))) << announced;
  Start("http://127.0.0.1:" + port[1].str() + "/res");
  const std::string window = Window();
  ASSERT_FALSE(window.empty()) << "no window named DarozEzud on " << display;
  const auto prompt = Prompt(window);
  ASSERT_TRUE(prompt);
  EXPECT_EQ(run->Output().find("[demo] DemoGame"), std::string::npos) << "nothing starts before the answer";

  Click(window, *prompt, 200, -200);
  // While the download runs, the bar never shows more than has arrived, and it only grows.
  const fs::path patches = work.path() / "persistent/Patches";
  struct Sample {
    float bar;
    std::uintmax_t bytes;
  };
  std::vector<Sample> samples;
  while (run->Output().find("[demo] DemoGame 1.0.1 starts") == std::string::npos && samples.size() < 60) {
    const auto shot = Screenshot(window);
    if (!shot) break;
    // Twice: a file renamed from its temporary name during one walk may be missed by it.
    samples.push_back({BarShare(*shot), std::max(FolderBytes(patches), FolderBytes(patches))});
  }
  ASSERT_TRUE(run->WaitForOutput("[demo] the screen is up", 60s)) << "the click started the download\n" << run->Output();
  const auto total = static_cast<double>(FolderBytes(patches));
  ASSERT_GT(total, 0);
  bool partial = false;
  for (size_t i = 0; i < samples.size(); ++i) {
    SCOPED_TRACE("sample " + std::to_string(i) + ": bar " + std::to_string(samples[i].bar) + ", bytes " +
                 std::to_string(samples[i].bytes));
    EXPECT_LE(samples[i].bar, samples[i].bytes / total + 0.05);
    if (i > 0) {
      EXPECT_GE(samples[i].bar + 0.01, samples[i - 1].bar);
    }
    partial = partial || (samples[i].bar > 0.02 && samples[i].bar < 0.95);
  }
  EXPECT_TRUE(partial) << samples.size() << " screenshots during the download, none with a partly filled bar";

  // The game's screen: its version line is drawn over the background.
  const auto game = Screenshot(window);
  ASSERT_TRUE(game);
  const Host::Color32 background = game->At(0, -800);
  int ink = 0;
  for (int x = -300; x < 300; x += 2) {
    for (int y = 280; y < 320; y += 2) {
      const Host::Color32 c = game->At(static_cast<float>(x), static_cast<float>(y));
      if (std::abs(c.r - background.r) + std::abs(c.g - background.g) + std::abs(c.b - background.b) > 90) ++ink;
    }
  }
  EXPECT_GT(ink, 20) << "the version line's region shows text over " << Show(background);

  // The pictures of the launcher and the game that the README shows come from this run.
  const fs::path pictures = fs::path(DZ_BINARY_DIR) / "screenshots";
  fs::create_directories(pictures);
  fs::copy_file(prompt->file, pictures / "launcher.png", fs::copy_options::overwrite_existing);
  fs::copy_file(game->file, pictures / "game.png", fs::copy_options::overwrite_existing);

  // The theme plays while the game runs.
  std::this_thread::sleep_for(1s);
  run->Signal(SIGTERM);
  EXPECT_TRUE(run->WaitFor(30s));
  const std::string sound = ReadAll(work.path() / "sound.raw");
  ASSERT_GT(sound.size(), 4u);
  // The theme's notes peak near 9000 and fade within each quarter second; the recording also holds the
  // launcher's silent seconds, so a tenth of the theme's own level is the floor.
  const std::string theme = (work.path() / "theme.wav").string();
  ASSERT_EQ(std::system(((kExample / "dz-demo-theme").string() + " '" + theme + "'").c_str()), 0);
  auto rms = [](const std::string& bytes, size_t from) {
    double sum = 0;
    size_t count = 0;
    for (size_t i = from; i + 1 < bytes.size(); i += 2, ++count) {
      int16_t value;
      std::memcpy(&value, bytes.data() + i, 2);
      sum += static_cast<double>(value) * value;
    }
    return count ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
  };
  const double themeLevel = rms(ReadAll(theme), 44);
  EXPECT_GT(rms(sound, 0), themeLevel * 0.1) << "theme level " << themeLevel;
}

TEST_F(WindowExampleTest, AClickOnCancelQuitsAsTheCancelAnswerDoes) {
  ChildProcess serve(kServe, {(kExample / "server").string(), "--port", "0"}, work.path() / "serve.log");
  ASSERT_TRUE(serve.WaitForOutput("dz-serve: serving", 10s)) << serve.Output();
  std::smatch port;
  const std::string announced = serve.Output();
  ASSERT_TRUE(std::regex_search(announced, port, std::regex(R"(at http://127\.0\.0\.1:(\d+)/)"))) << announced;
  const std::string server = "http://127.0.0.1:" + port[1].str() + "/res";
  const int answered = ChildProcess::Run(kRun,
                                         {"--build", DZ_BINARY_DIR, "--work", (work.path() / "headless").string(),
                                          "--server", server, "--renderer", "none", "--answer", "cancel", "--seconds", "60"},
                                         work.path() / "headless.log");
  EXPECT_NE(ReadAll(work.path() / "headless.log").find("answered: cancel"), std::string::npos)
      << ReadAll(work.path() / "headless.log");

  Start(server);
  const std::string window = Window();
  ASSERT_FALSE(window.empty());
  const auto prompt = Prompt(window);
  ASSERT_TRUE(prompt);
  Click(window, *prompt, -200, -200);
  ASSERT_TRUE(run->WaitFor(60s)) << "the click on Cancel ends the run\n" << run->Output();
  EXPECT_EQ(run->ExitCode(), answered) << run->Output();
  EXPECT_EQ(run->Output().find("[demo] DemoGame"), std::string::npos) << run->Output();
}

}  // namespace
