#pragma once
// How a run of the launcher program ended, as its exit status: one status per outcome, so that a script
// or a CI smoke test can tell a game that ran from a broken update, a refused package or a cancel.
#include <string_view>

namespace Velk::NoHotFix {

enum class ExitStatus : int {
  // The game ran and ended normally (it quit, or the time limit came while it ran).
  GameEnded = 0,
  // An error nothing else names, such as one raised while the program started.
  Error = 1,
  // The command line could not be used.
  Usage = 2,
  // The user declined: the size prompt's cancel, or quitting before the game started.
  Cancelled = 3,
  // The update failed, was refused or did not finish: server unreachable, its files unusable, a new
  // package needed, no room on the device, or the time limit came first.
  UpdateFailed = 4,
  // The update was fine but the game could not start: its code was refused or has no entry.
  GameNotStarted = 5,
  // The package or one of its folders cannot be used.
  BadPackage = 6,
  Interrupted = 130,
  Terminated = 143,
};

class LaunchOutcome {
 public:
  // Closes the framework and ends the frame loop with `status`.
  static void Quit(ExitStatus status);
  // Marks that the game's entry is running, so that a quit from now on is the game's own.
  static void SetGameStarted();
  static bool GameStarted();
  // The status once the frame loop has ended: what was asked for when something quit, otherwise (the
  // time limit came) whether the game got to run.
  static int Status(bool quitRequested, int requestedStatus);
  // A short description of a status ("the update failed, was refused or did not finish").
  static std::string_view Describe(int status);
};

}  // namespace Velk::NoHotFix
