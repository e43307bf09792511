#pragma once
// The engine's player: it boots the first scene, runs the start-up hooks and then drives the frame loop.
// One frame: advance Time; deliver a pending low-memory warning; Start pending behaviours; Update; step
// asynchronous operations and the registered frame steppers; LateUpdate; on frames that render, OnGUI and
// the render hooks (which see the GUI labels of that OnGUI pass); finally the destroys that are due. One
// player per process, on the main thread.
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/platform/Clock.h"
#include "host/render/Renderer.h"

namespace Host {

class Player {
 public:
  // Throws when another player exists.
  Player();
  // Shuts down if that has not happened yet.
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // The player that exists now, or null.
  static Player* Current();

  // Functions run once at every boot, in the order added, after the first scene exists: the way code
  // asks to run when the application has loaded. Callable before any player exists.
  static int AddStartupHook(std::function<void()> hook);
  static void RemoveStartupHook(int id);

  // Replaces the clock that RunFrame and Run read (a real clock by default). Before Boot only.
  void SetClock(std::unique_ptr<IClock> clock);
  IClock& clock() const { return *_clock; }

  // Resets time and the quit request, loads the first scene `sceneName`, then runs the start-up hooks.
  // A hook that throws is reported and the others still run.
  void Boot(std::string sceneName = "Launch");
  bool booted() const { return _booted; }

  // One frame of `deltaSeconds`, whatever the clock says.
  void Step(float deltaSeconds);
  // One frame as long as the clock moved since the previous frame.
  void RunFrame();
  // Runs frames from the clock, paced to Application::EffectiveFrameRate() by sleeping, until
  // Application::Quit() or until `maxSeconds` of real time have passed. While paused (and not running in
  // the background) no frames run. Boots first when Boot has not run.
  void Run(double maxSeconds);

  // Raises OnApplicationPause on every behaviour when the state changes; pausing also saves the settings
  // store, as a paused mobile application may be killed without notice.
  void SetPaused(bool paused);
  bool paused() const { return _paused; }

  // OnApplicationQuit on every behaviour, then every object is destroyed and the settings store saved.
  // Once only; frames cannot run afterwards.
  void Shutdown();

  // The renderer that draws the frames and brings the input; the player owns it and lets it go last,
  // after shutting down. Null takes the current one away.
  void SetRenderer(std::unique_ptr<Renderer> renderer);
  Renderer* renderer() const { return _renderer.get(); }

  // Called on frames that render, after OnGUI. The returned id removes it.
  int AddRenderHook(std::function<void()> hook);
  void RemoveRenderHook(int id);
  // Called every frame after Update and before LateUpdate. The returned id removes it.
  int AddFrameStepper(std::function<void()> stepper);
  void RemoveFrameStepper(int id);

 private:
  struct Hook {
    int id;
    std::function<void()> call;
  };
  void Frame(double deltaSeconds);
  void RunHooks(const std::vector<Hook>& hooks, const char* where);
  void RequireMainThread(const char* what) const;

  std::unique_ptr<IClock> _clock;
  double _lastFrameStart = 0;
  std::thread::id _mainThread;
  bool _booted = false;
  bool _shutDown = false;
  bool _paused = false;
  bool _inFrame = false;
  int _nextHookId = 1;
  std::vector<Hook> _renderHooks;
  std::vector<Hook> _steppers;
  std::unique_ptr<Renderer> _renderer;
};

}  // namespace Host
