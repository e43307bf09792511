/*
 * Keeps one process-wide flag, whether the game got to start, and turns it or an explicit quit
 * into the exit status. SetGameStarted has to come before the frame loop ends, since Status reads
 * the flag afterwards.
 */
#include "launcher/LaunchOutcome.h"

#include <atomic>

#include "core/AppManager.h"
#include "host/platform/Application.h"

namespace Velk::NoHotFix {

namespace {
std::atomic<bool> g_gameStarted{false};
}  // namespace

void LaunchOutcome::Quit(ExitStatus status) {
  DarozEzud::AppManager::Inst().Close();
  // Closing the framework asks for a plain quit; the outcome replaces its status.
  Host::Application::Quit(static_cast<int>(status));
}

void LaunchOutcome::SetGameStarted() { g_gameStarted.store(true); }

bool LaunchOutcome::GameStarted() { return g_gameStarted.load(); }

// A quit keeps the status it asked for. Without one, the result is 0 if the game had started and 4
// if it had not.
int LaunchOutcome::Status(bool quitRequested, int requestedStatus) {
  if (quitRequested) return requestedStatus;
  return static_cast<int>(GameStarted() ? ExitStatus::GameEnded : ExitStatus::UpdateFailed);
}

std::string_view LaunchOutcome::Describe(int status) {
  // A value outside the enumeration, such as 7, matches no case and reaches the return below.
  switch (static_cast<ExitStatus>(status)) {
    case ExitStatus::GameEnded: return "the game ran and ended normally";
    case ExitStatus::Error: return "an unexpected error";
    case ExitStatus::Usage: return "a usage error";
    case ExitStatus::Cancelled: return "the user cancelled";
    case ExitStatus::UpdateFailed: return "the update failed, was refused or did not finish";
    case ExitStatus::GameNotStarted: return "the game could not start";
    case ExitStatus::BadPackage: return "a bad package or folder";
    case ExitStatus::Interrupted: return "interrupted";
    case ExitStatus::Terminated: return "terminated";
  }
  return "an unknown outcome";
}

}  // namespace Velk::NoHotFix
