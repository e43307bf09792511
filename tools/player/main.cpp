// dz-player: boots the framework on an installed package and runs the launcher and the game in the
// frame loop until the game quits, `q` is pressed on a terminal, or the given seconds have passed. Its
// exit status says how the run ended (launcher/LaunchOutcome.h lists them).
//   dz-player --resources DIR [host options] [--seconds N]
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "core/Entrance.h"
#include "host/platform/Application.h"
#include "host/render/Backend.h"
#include "host/CommandLine.h"
#include "host/ui/EventSystem.h"
#include "host/Player.h"
#include "host/assets/Resources.h"
#include "launcher/LaunchOutcome.h"

namespace {

namespace fs = std::filesystem;
using Velk::NoHotFix::ExitStatus;
using Velk::NoHotFix::LaunchOutcome;

constexpr const char* kUsage =
    "usage: dz-player --resources DIR [host options] [--seconds N] [--renderer window|terminal|none]\n"
    "                 [--screenshot-at FRAME:PATH]...\n";

struct UsageError {
  std::string message;
};

struct Options {
  // Without a limit the loop runs until the game or the user quits.
  double seconds = std::numeric_limits<double>::infinity();
  bool streamingGiven = false;
  bool persistentGiven = false;
  std::optional<Host::Backend::Kind> renderer;  // unset: the host's default
  std::vector<std::string> screenshots;  // FRAME:PATH
};

bool Given(int argc, char** argv, const std::string& option) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") return false;
    if (arg == option || arg.starts_with(option + "=")) return true;
  }
  return false;
}

double Seconds(const std::string& text) {
  std::size_t end = 0;
  double value = -1;
  try {
    value = std::stod(text, &end);
  } catch (const std::exception&) {
    end = 0;
  }
  if (end != text.size() || !(value >= 0)) throw UsageError{"--seconds: expects a number of seconds, not '" + text + "'"};
  return value;
}

Options ParseOptions(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") break;
    if (arg == "-h" || arg == "--help") {
      std::cout << kUsage << "  --seconds N                     stop after N seconds of running\n"
                << "  --renderer window|terminal|none draw in a window, on the terminal or not at all (default: a window\n"
                   "                                  when there is a display, the terminal when standard output is one)\n"
                << "  --screenshot-at FRAME:PATH      write frame FRAME of the window to PATH as a PNG (F12 writes one too)\n"
                << Host::CommandLine::Help()
                << "Exit status: 0 the game ran and ended normally, 2 a usage error, 3 the user cancelled,\n"
                   "4 the update failed, was refused or did not finish, 5 the game could not start,\n"
                   "6 a bad package or folder, 130 interrupted, 143 terminated, 1 any other error.\n";
      std::exit(0);
    }
  }
  Options options;
  options.streamingGiven = Given(argc, argv, "--streaming");
  options.persistentGiven = Given(argc, argv, "--persistent");
  const bool resourcesGiven = Given(argc, argv, "--resources");
  const auto rest = Host::CommandLine::Apply(argc, argv);
  for (size_t i = 1; i < rest.size(); ++i) {
    if (rest[i] == "--seconds" || rest[i].starts_with("--seconds=")) {
      if (rest[i] == "--seconds" && i + 1 >= rest.size()) throw UsageError{"--seconds: needs a value"};
      options.seconds = Seconds(rest[i] == "--seconds" ? rest[++i] : rest[i].substr(10));
    } else if (rest[i] == "--renderer" || rest[i] == "--screenshot-at") {
      if (i + 1 >= rest.size()) throw UsageError{rest[i] + ": needs a value"};
      const std::string& option = rest[i];
      const std::string& value = rest[++i];
      if (option == "--screenshot-at") {
        options.screenshots.push_back(value);
      } else if (const auto kind = Host::Backend::Parse(value)) {
        options.renderer = *kind;
      } else {
        throw UsageError{"--renderer: '" + value + "' is not window, terminal or none"};
      }
    } else if (rest[i].starts_with("-")) {
      throw UsageError{rest[i] + ": unknown option"};
    } else {
      throw UsageError{"'" + rest[i] + "': unexpected argument"};
    }
  }
  if (!resourcesGiven) throw UsageError{"--resources: the package's built-in resource folder is required"};
  return options;
}

// Why `folder` cannot serve as the package's built-in resources, or nothing when it can.
std::optional<std::string> CheckResources(const fs::path& folder) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) return "--resources " + folder.string() + ": no such folder";
  if (!fs::is_regular_file(folder / "Configs/GameLogicConfig.asset", error)) {
    return "--resources " + folder.string() + ": not a package's resource folder (it has no Configs/GameLogicConfig.asset)";
  }
  return std::nullopt;
}

std::optional<std::string> CheckStreaming(const fs::path& folder) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) return "--streaming " + folder.string() + ": no such folder";
  return std::nullopt;
}

// A device creates its persistent folder on first start; one that exists must be a folder the game
// can write to, or nothing it downloads or stores would last.
std::optional<std::string> CheckPersistent(const fs::path& folder) {
  std::error_code error;
  if (!fs::exists(folder, error)) {
    fs::create_directories(folder, error);
    if (error) return "--persistent " + folder.string() + ": cannot be created (" + error.message() + ")";
  }
  if (!fs::is_directory(folder, error)) return "--persistent " + folder.string() + ": not a folder";
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return "--persistent " + folder.string() + ": not writable";
  return std::nullopt;
}

std::optional<std::string> CheckFolders(const Options& options) {
  if (auto reason = CheckResources(Host::Resources::Root())) return reason;
  if (options.streamingGiven) {
    if (auto reason = CheckStreaming(Host::Application::streamingAssetsPath())) return reason;
  }
  if (options.persistentGiven) {
    if (auto reason = CheckPersistent(Host::Application::persistentDataPath())) return reason;
  }
  return std::nullopt;
}

// A termination request ends the loop the way quitting does, so the game and its stored settings are
// shut down in order. The first reason to quit is the status: a signal during the shut-down that
// follows does not change it.
void QuitOnSignal(ExitStatus status) {
  if (!Host::Application::IsQuitRequested()) Host::Application::Quit(static_cast<int>(status));
}
void OnTerminate(int) { QuitOnSignal(ExitStatus::Terminated); }
void OnInterrupt(int) { QuitOnSignal(ExitStatus::Interrupted); }

}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    options = ParseOptions(argc, argv);
  } catch (const UsageError& e) {
    std::cerr << "dz-player: " << e.message << "\n";
    return static_cast<int>(ExitStatus::Usage);
  } catch (const Host::CommandLineError& e) {
    std::cerr << "dz-player: " << e.what() << "\n";
    return static_cast<int>(ExitStatus::Usage);
  }
  if (auto reason = CheckFolders(options)) {
    std::cerr << "dz-player: " << *reason << "\n";
    return static_cast<int>(ExitStatus::BadPackage);
  }

  // Before the renderer, which puts its own Ctrl-C handling on top on a terminal.
  std::signal(SIGINT, OnInterrupt);
  DarozEzud::Entrance::Install();
  Host::Player player;
  // A window, the terminal, or nothing (prompts then take --answer).
  try {
    options.renderer ? Host::Backend::Start(player, *options.renderer) : Host::Backend::StartDefault(player);
    for (const auto& request : options.screenshots) Host::Backend::RequestScreenshot(player, request);
  } catch (const std::invalid_argument& e) {
    std::cerr << "dz-player: " << e.what() << "\n";
    return static_cast<int>(ExitStatus::Usage);
  } catch (const std::exception& e) {
    // The command line was fine; the window it asked for cannot open here.
    std::cerr << "dz-player: " << e.what() << "\n";
    return static_cast<int>(ExitStatus::Error);
  }
  Host::EventSystem::AddKeyListener([](const Host::KeyEvent& key) {
    if (key.character != 'q') return false;
    // Before the game runs, quitting declines the update; once it runs, it is how the game ends.
    Host::Application::Quit(static_cast<int>(LaunchOutcome::GameStarted() ? ExitStatus::GameEnded : ExitStatus::Cancelled));
    return true;
  });
  // The launcher on the application object checks for updates and starts the game when they are done.
  player.Boot("Launch");
  // Installed after booting, which forgets any earlier quit request.
  std::signal(SIGTERM, OnTerminate);
  player.Run(options.seconds);
  const int status = LaunchOutcome::Status(Host::Application::IsQuitRequested(), Host::Application::exitCode());
  player.Shutdown();
  if (status != 0) std::cerr << "dz-player: exit " << status << ": " << LaunchOutcome::Describe(status) << "\n";
  return status;
}
