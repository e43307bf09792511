/*
 * Feeds literal argument lists to the command-line parser and checks both of its results: the
 * arguments it hands back and the static settings it writes in Application, Screen and Resources.
 * Those settings outlive a test, so the fixture puts them back after each one. A list with a bad
 * value has to throw and leave the settings as they were. The last test parses nothing and reads
 * the folders that apply when no path is set.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/platform/Application.h"
#include "host/CommandLine.h"
#include "host/assets/Resources.h"
#include "host/platform/Screen.h"

namespace {

using Host::Application;
using Host::CommandLine;
using Host::Screen;

// The parser takes an argc/argv pair, so a program name goes in front, and it comes back as the
// first element of the result.
std::vector<std::string> Apply(std::vector<const char*> args) {
  args.insert(args.begin(), "program");
  return CommandLine::Apply(static_cast<int>(args.size()), args.data());
}

class CommandLineTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // An empty path counts as not set: the default-folder test relies on it to see derived folders
    // even after a test that set them.
    Application::set_dataPath("");
    Application::set_persistentDataPath("");
    Application::set_streamingAssetsPath("");
    Application::set_targetFrameRate(-1);
    Application::set_platform(Host::RuntimePlatform::LinuxPlayer);
    Application::set_internetReachability(Host::NetworkReachability::ReachableViaLocalAreaNetwork);
    Host::Resources::SetRoot("");
    Screen::Reset();
  }
};

TEST_F(CommandLineTest, AppliesHostOptionsAndReturnsTheRest) {
  // Both "--name value" and "--name=value" are read. "--level" is unknown, so it and its "3" pass
  // through in order. Parsing stops at "--", so the second "--screen 1x1" is returned as text and
  // the width stays 720.
  auto rest = Apply({"--data", "/pkg/Data", "--level", "3", "--persistent=/home/u/save", "--streaming", "/pkg/SA",
                     "--resources", "/pkg/Res", "--screen", "720x1600", "--safe-area", "0,0,720,1500",
                     "--orientation", "landscape", "--network", "carrier", "--frame-rate", "30", "--platform",
                     "android", "game.cfg", "--", "--screen", "1x1"});
  EXPECT_EQ(rest, (std::vector<std::string>{"program", "--level", "3", "game.cfg", "--", "--screen", "1x1"}));
  EXPECT_EQ(Application::dataPath(), "/pkg/Data");
  EXPECT_EQ(Application::persistentDataPath(), "/home/u/save");
  EXPECT_EQ(Application::streamingAssetsPath(), "/pkg/SA");
  EXPECT_EQ(Host::Resources::Root(), "/pkg/Res");
  EXPECT_EQ(Screen::width(), 720);
  EXPECT_EQ(Screen::height(), 1600);
  EXPECT_EQ(Screen::safeArea(), (Host::Rect{0, 0, 720, 1500}));
  EXPECT_EQ(Screen::orientation(), Host::ScreenOrientation::LandscapeLeft);
  EXPECT_EQ(Application::internetReachability(), Host::NetworkReachability::ReachableViaCarrierDataNetwork);
  EXPECT_EQ(Application::targetFrameRate(), 30);
  EXPECT_EQ(Application::platform(), Host::RuntimePlatform::Android);
  EXPECT_TRUE(Application::isMobilePlatform());
  EXPECT_FALSE(Application::isEditor());
}

TEST_F(CommandLineTest, BadValuesNameTheOptionAndApplyNothing) {
  struct Case {
    std::vector<const char*> args;
    const char* option;
  };
  // Near misses matter most here: "0x100" has a zero width, "10x10x" has trailing text, "0,0,10"
  // is one number short, and "0x10" must not pass as a frame rate of 0 or 16.
  const Case cases[] = {
      {{"--screen", "wide"}, "--screen"},
      {{"--screen", "0x100"}, "--screen"},
      {{"--screen", "10x10x"}, "--screen"},
      {{"--safe-area", "0,0,10"}, "--safe-area"},
      {{"--safe-area", "0,0,-1,5"}, "--safe-area"},
      {{"--orientation", "sideways"}, "--orientation"},
      {{"--network", "wifi"}, "--network"},
      {{"--frame-rate", "fast"}, "--frame-rate"},
      {{"--frame-rate", "0x10"}, "--frame-rate"},
      {{"--platform", "Amiga"}, "--platform"},
      {{"--data", ""}, "--data"},
      {{"--frame-rate", "30", "--persistent"}, "--persistent"},
  };
  for (const auto& c : cases) {
    try {
      Apply(c.args);
      // Reached only if nothing was thrown; the size check guards lists that hold no value after
      // the option.
      ADD_FAILURE() << "accepted " << c.option << " " << (c.args.size() > 1 ? c.args[1] : "");
    } catch (const Host::CommandLineError& error) {
      EXPECT_EQ(error.option(), c.option);
      // Searching backwards from position 0 can match only at the start, so the message has to
      // begin with, for example, "--screen:".
      EXPECT_EQ(std::string(error.what()).rfind(std::string(c.option) + ":", 0), 0u) << error.what();
    }
  }
  // The last case has a valid "--frame-rate 30" before the option without a value, so -1 here
  // shows that nothing is applied until the whole list has been read.
  EXPECT_EQ(Application::targetFrameRate(), -1) << "a bad option leaves earlier ones unapplied";
}

TEST_F(CommandLineTest, DefaultFoldersDeriveFromTheProductName) {
  Application::set_productName("Sample");
  std::string persistent = Application::persistentDataPath();
  EXPECT_NE(persistent.find("DarozEzud/Sample"), std::string::npos) << persistent;
  EXPECT_EQ(Application::dataPath(), persistent + "/Data");
  EXPECT_EQ(Application::streamingAssetsPath(), persistent + "/Data/StreamingAssets");
  EXPECT_EQ(Host::Resources::Root(), persistent + "/Data/Resources");
  // TearDown does not touch the product name, so the test sets it again itself.
  Application::set_productName("Game");
}

}  // namespace
