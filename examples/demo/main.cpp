// dz-demo: boots the framework on the example project and runs the launcher and the frame loop for a
// few seconds (q quits on a terminal).
//   dz-demo [host options] [--seconds N]
#include <cstdlib>
#include <iostream>
#include <string>

#include "core/Entrance.h"
#include "host/Application.h"
#include "host/CommandLine.h"
#include "host/EventSystem.h"
#include "host/Player.h"
#include "host/Resources.h"
#include "host/TerminalRenderer.h"

namespace {

struct Options {
  double seconds = 3;
  bool resourcesGiven = false;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--resources" || arg.starts_with("--resources=")) options.resourcesGiven = true;
  }
  const auto rest = Host::CommandLine::Apply(argc, argv);
  for (size_t i = 1; i < rest.size(); ++i) {
    if (rest[i] == "--seconds" && i + 1 < rest.size()) {
      options.seconds = std::stod(rest[++i]);
    } else if (rest[i] == "--help") {
      std::cout << "usage: dz-demo [host options] [--seconds N]\n" << Host::CommandLine::Help();
      std::exit(0);
    } else {
      throw Host::CommandLineError(rest[i], "unknown option");
    }
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    options = ParseOptions(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "dz-demo: " << e.what() << "\n";
    return 2;
  }
  if (!options.resourcesGiven) Host::Resources::SetRoot(DZ_DEMO_RESOURCES);

  DarozEzud::Entrance::Install();
  Host::Player player;
  // Draws the launcher on a terminal; without one it draws nothing and prompts take --answer.
  Host::TerminalRenderer renderer(player);
  Host::EventSystem::AddKeyListener([](const Host::KeyEvent& key) {
    if (key.character != 'q') return false;
    Host::Application::Quit();
    return true;
  });
  // The launcher on the application object checks for updates and starts the game when they are done.
  player.Boot("Launch");
  player.Run(options.seconds);
  player.Shutdown();
  return 0;
}
