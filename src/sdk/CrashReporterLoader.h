#pragma once
// Starts the crash reporter with the application id of the platform from the configuration, and
// announces the reports that earlier runs left.
namespace DarozEzud {

class CrashReporterLoader {
 public:
  static void Start();
};

}  // namespace DarozEzud
