#pragma once
// The scene component that exists once (on the object "Loom", which survives scene loads) to run
// actions on the shared thread pool, at most MaxThreads at a time, and to run posted actions on the
// main thread every frame: immediate ones first, then those whose engine time has come.
#include <any>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "host/scene/Behaviour.h"

namespace DarozEzud {

class Loom : public Host::Behaviour {
 public:
  using QueueAction = std::function<void(const std::any& param)>;

  struct NoDelayedQueueItem {
    QueueAction action;
    std::any param;
  };
  struct DelayedQueueItem {
    float time;  // the engine time, seconds since start, at which the item is due
    QueueAction action;
    std::any param;
  };

  // Cap on pool actions in flight.
  static inline std::atomic<int> MaxThreads{8};

  // Initialize, then the component; null while it is disabled.
  static std::shared_ptr<Loom> Current();
  // Creates the component on first use (main thread).
  static void Initialize();
  static void QueueOnMainThread(QueueAction action, std::any param) { QueueOnMainThread(std::move(action), std::move(param), 0); }
  // Any thread: `action(param)` runs on the main thread on the first frame whose engine time is at
  // least `time` seconds later than now; with 0, on the next frame. Throws NullReferenceException while
  // the component is disabled.
  static void QueueOnMainThread(QueueAction action, std::any param, float time);
  // Runs `action` on the shared thread pool; while MaxThreads actions are in flight the caller waits,
  // checking every 100 ms. A failing action is logged through Log::Exception.
  static void RunAsync(std::function<void()> action);
  // Pool actions in flight.
  static int RunningCount() { return _numThreads.load(); }

  // Offered to the game to keep cancellation sources by name; Loom itself never touches it.
  std::unordered_map<std::string, std::stop_source> TokenSourcesDictionary;

  void Awake() override;
  void Update() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  static void RunAction(const std::function<void()>& action);

  static inline std::atomic<int> _numThreads{0};
  static inline std::mutex _currentLock;  // guards _current and _initialized
  static inline std::weak_ptr<Loom> _current;
  static inline bool _initialized = false;

  std::thread::id _mainThread;
  // The engine time of the last frame this component stepped: "now" for threads other than the main one,
  // which may not read the engine's clock.
  std::atomic<float> _frameTime{0};
  std::mutex _actionsLock;  // guards _actions
  std::vector<NoDelayedQueueItem> _actions;
  std::mutex _delayedLock;  // guards _delayed
  std::vector<DelayedQueueItem> _delayed;
  std::vector<NoDelayedQueueItem> _currentActions;
  std::vector<DelayedQueueItem> _currentDelayed;
};

}  // namespace DarozEzud
