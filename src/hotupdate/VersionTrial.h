#pragma once
// A committed version stays on trial until it has started once: the files its commit replaced are kept
// in the patch folder's rollback folder, with the version file and list they belonged to. A version
// whose start fails (its code refused, its entry class not created, or the process gone twice before
// the game's first seconds) is taken back at the next start, and the version check passes it over
// until a newer one is published.
#include <optional>
#include <string>

#include "hotupdate/VersionCode.h"

namespace DarozEzud {

class VersionTrial {
 public:
  // Starts that may end without the game reaching its first seconds before the version is taken back.
  static constexpr int MaxUnfinishedStarts = 2;
  // How long the game runs before its start counts as done.
  static constexpr int StartedAfterMilliseconds = 10000;

  // Before a commit replaces anything: keeps the committed version's version file and list (none when
  // the device runs the package's version). A version still on trial keeps what it kept, so a
  // rollback always returns to the last version that started.
  static void KeepCommitted(const VersionCode& committed, bool fromPatchFolder);
  // Before the staged file `key` (a patch key) replaces the patch folder's copy: keeps that copy, once.
  static void KeepReplaced(const std::string& key);
  // After the commit: `version` is on trial.
  static void Begin(const VersionCode& version);
  static bool OnTrial();

  // The framework's start of the game code: counted against the version on trial.
  static void OnStarting();
  // The game code could not be started; the version is taken back at the next start.
  static void OnStartFailed(const std::string& reason);
  // The game has run its first seconds: the kept files are no longer needed.
  static void OnStarted();
  // The game was shut down in order before its first seconds were over: that start did not die, so it
  // no longer counts against the version.
  static void OnOrderlyExit();

  // At a start, before the version is read: puts the kept version back when the one on trial failed,
  // with one Warn line, and marks the failed one to be passed over. True when it did.
  static bool RollBackIfFailed();

  // The version the version check passes over, if any.
  static std::optional<VersionCode> Skipped();
  static void Skip(const VersionCode& version);
  static void ClearSkipped();
};

}  // namespace DarozEzud
