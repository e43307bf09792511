#pragma once
// Starts, restarts and closes the application: owns the "Root" object's Launch component.
#include <functional>

#include "core/Launch.h"
#include "core/Singleton.h"
#include "host/scene/Ref.h"

namespace DarozEzud {

enum class AppStatus : std::int32_t { Started = 0, Restarting = 1, Closing = 2, Closed = 3 };

class AppManager : public Singleton<AppManager> {
 public:
  // From Closed: a new root; from Started: another root beside the running one; otherwise nothing.
  void Restart();
  // Creates "Root" with its Launch, initialises it, then calls `onComplete`.
  void DoStart(const std::function<void()>& onComplete);
  // Starts the game: loads the hot-updated code and the entry.
  void Load();
  void Close();
  void Shutdown();
  void Dispose();

  AppStatus status() const { return _status; }
  Host::Ref<Launch> launch() const { return _launch; }

 private:
  friend class Singleton<AppManager>;
  AppManager() = default;

  Host::Ref<Launch> _launch;
  AppStatus _status = AppStatus::Closed;
};

}  // namespace DarozEzud
