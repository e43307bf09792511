// dz-player: boots the framework on an installed package and runs the launcher and the game in the
// frame loop until the game quits, `q` is pressed on a terminal, or the given seconds have passed.
//   dz-player --resources DIR [host options] [--seconds N]
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/Entrance.h"
#include "host/Application.h"
#include "host/Backend.h"
#include "host/CommandLine.h"
#include "host/EventSystem.h"
#include "host/Player.h"

namespace {

struct Options {
  // Without a limit the loop runs until the game or the user quits.
  double seconds = std::numeric_limits<double>::infinity();
  std::optional<Host::Backend::Kind> renderer;  // unset: the host's default
  std::vector<std::string> screenshots;  // FRAME:PATH
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  bool resourcesGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--resources" || arg.starts_with("--resources=")) resourcesGiven = true;
  }
  const auto rest = Host::CommandLine::Apply(argc, argv);
  for (size_t i = 1; i < rest.size(); ++i) {
    if (rest[i] == "--seconds" && i + 1 < rest.size()) {
      options.seconds = std::stod(rest[++i]);
    } else if (rest[i] == "--renderer" && i + 1 < rest.size()) {
      const auto kind = Host::Backend::Parse(rest[++i]);
      if (!kind) throw Host::CommandLineError("--renderer", "'" + rest[i] + "' is not window, terminal or none");
      options.renderer = *kind;
    } else if (rest[i] == "--screenshot-at" && i + 1 < rest.size()) {
      options.screenshots.push_back(rest[++i]);
    } else if (rest[i] == "--help") {
      std::cout << "usage: dz-player --resources DIR [host options] [--seconds N] [--renderer window|terminal|none]\n"
                   "                 [--screenshot-at FRAME:PATH]...\n" << Host::CommandLine::Help();
      std::exit(0);
    } else {
      throw Host::CommandLineError(rest[i], "unknown option");
    }
  }
  if (!resourcesGiven) throw Host::CommandLineError("--resources", "the package's built-in resource folder is required");
  return options;
}

// A termination request ends the loop the way quitting does, so the game and its stored settings are
// shut down in order.
void OnTerminate(int) { Host::Application::Quit(); }

}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    options = ParseOptions(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "dz-player: " << e.what() << "\n";
    return 2;
  }

  std::signal(SIGTERM, OnTerminate);
  std::signal(SIGINT, OnTerminate);
  DarozEzud::Entrance::Install();
  Host::Player player;
  // A window, the terminal, or nothing (prompts then take --answer).
  try {
    options.renderer ? Host::Backend::Start(player, *options.renderer) : Host::Backend::StartDefault(player);
    for (const auto& spec : options.screenshots) Host::Backend::RequestScreenshot(player, spec);
  } catch (const std::exception& e) {
    std::cerr << "dz-player: " << e.what() << "\n";
    return 2;
  }
  Host::EventSystem::AddKeyListener([](const Host::KeyEvent& key) {
    if (key.character != 'q') return false;
    Host::Application::Quit();
    return true;
  });
  // The launcher on the application object checks for updates and starts the game when they are done.
  player.Boot("Launch");
  player.Run(options.seconds);
  player.Shutdown();
  return Host::Application::exitCode();
}
