#pragma once
// The crash reporter. Once its handler is enabled, an uncaught exception or a fatal signal (segmentation
// fault, abort, bus error, arithmetic fault, illegal instruction) writes a report with the call stack into
// the report folder ("CrashReports" under the persistent-data folder) before the process ends the way it
// would have without the reporter. The next start finds the reports of earlier runs with EarlierReports.
#include <string>
#include <vector>

namespace Host {

class CrashReporter {
 public:
  // Takes the application id that reports carry and fixes the report folder from the persistent-data
  // folder as it is now. Calling it again replaces both.
  static void Init(const std::string& appId);
  static bool initialized();
  static std::string appId();
  // In debug mode each report is also written to standard error as it is made.
  static void SetDebugMode(bool on);
  static bool debugMode();

  // Installs the handlers for uncaught exceptions and fatal signals; the signal handlers run on an
  // alternate stack of the calling thread, so a stack overflow there is reported too. A second call
  // changes nothing. Without Init the report folder comes from the persistent-data folder now.
  static void EnableUncaughtExceptionHandler();
  // Puts back the handlers that were installed before.
  static void DisableUncaughtExceptionHandler();
  static bool handlerEnabled();

  static std::string ReportFolder();
  // Reports not yet acknowledged, oldest first (full paths).
  static std::vector<std::string> EarlierReports();
  // Moves a report into the "seen" folder beside it, so that later starts do not announce it again.
  // False when it cannot be moved.
  static bool Acknowledge(const std::string& reportPath);
};

}  // namespace Host
