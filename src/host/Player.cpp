/*
 * Drives the host's main loop: Boot resets the time, loads the first scene and runs the start-up
 * hooks, then Step, RunFrame or Run push frames through Frame until Shutdown. Frame fixes the
 * order of the passes; a std::exception that escapes a guarded pass is reported and the next pass
 * still runs, while misuse such as a frame before Boot throws std::logic_error to the caller. One
 * player exists at a time, and the thread that constructs it counts as the main thread. Start-up
 * hooks are kept outside the player and outlast it.
 */
#include "host/Player.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <utility>

#include "host/platform/Application.h"
#include "host/assets/AsyncOperation.h"
#include "host/platform/Console.h"
#include "host/ui/GUI.h"
#include "host/scene/Lifecycle.h"
#include "host/platform/OnDemandRendering.h"
#include "host/scene/SceneManager.h"
#include "host/platform/SettingsStore.h"
#include "host/platform/Time.h"

namespace Host {
namespace {

Player* g_current = nullptr;

struct StartupHooks {
  struct Entry {
    int id;
    std::function<void()> call;
  };
  std::vector<Entry> hooks;
  int nextId = 1;
};

// A function-local static is built on first use, so hooks can be registered from static
// initialisers elsewhere, before a Player exists.
StartupHooks& Startup() {
  static StartupHooks hooks;
  return hooks;
}

// Runs one pass of the frame; a failure that escapes it is reported and the frame goes on.
template <class F>
void Guarded(F&& pass, const char* where) {
  try {
    pass();
  } catch (const std::exception& error) {
    ReportException(error, where);
  }
}

// While paused, the loop looks for a resume or a quit this often.
constexpr auto kPausedPoll = std::chrono::milliseconds(10);

}  // namespace

Player::Player() : _clock(std::make_unique<RealClock>()), _mainThread(std::this_thread::get_id()) {
  if (g_current) throw std::logic_error("Player: only one player may exist at a time");
  g_current = this;
}

// Shutdown can throw, for one when a booted player is destroyed off the main thread; the exception
// is logged here because letting it leave a destructor would end the process.
Player::~Player() {
  try {
    Shutdown();
  } catch (const std::exception& error) {
    Console::LogError(std::string("Player: shut-down failed: ") + error.what());
  }
  _renderer.reset();
  if (_booted) Time::Reset(nullptr, 0);
  g_current = nullptr;
}

Player* Player::Current() { return g_current; }

int Player::AddStartupHook(std::function<void()> hook) {
  StartupHooks& startup = Startup();
  int id = startup.nextId++;
  startup.hooks.push_back({id, std::move(hook)});
  return id;
}

void Player::RemoveStartupHook(int id) {
  std::erase_if(Startup().hooks, [id](const StartupHooks::Entry& entry) { return entry.id == id; });
}

void Player::SetClock(std::unique_ptr<IClock> clock) {
  if (_booted) throw std::logic_error("Player: the clock is chosen before Boot");
  if (!clock) throw std::invalid_argument("Player: the clock must not be null");
  _clock = std::move(clock);
}

void Player::Boot(std::string sceneName) {
  RequireMainThread("Boot");
  if (_booted) throw std::logic_error("Player: Boot runs once");
  AsyncOperation::DiscardPending();
  Application::CancelQuit();
  // Marks the starting point for the first RunFrame, whose delta therefore includes the time taken
  // by scene loading and the start-up hooks.
  _lastFrameStart = _clock->Now();
  Time::Reset(_clock.get(), _lastFrameStart);
  Application::InstallLowMemorySignal();
  SceneManager::LoadScene(sceneName);
  _booted = true;
  // Runs a copy, so a hook may add or remove hooks without upsetting the loop; such changes count
  // from the next player's Boot.
  std::vector<StartupHooks::Entry> hooks = Startup().hooks;
  for (const auto& hook : hooks) {
    if (hook.call) Guarded(hook.call, "start-up hook");
  }
}

void Player::Step(float deltaSeconds) { Frame(deltaSeconds); }

void Player::RunFrame() {
  double now = _clock->Now();
  double delta = now - _lastFrameStart;
  _lastFrameStart = now;
  Frame(delta);
}

void Player::Run(double maxSeconds) {
  RequireMainThread("Run");
  if (!_booted) Boot();
  using Steady = std::chrono::steady_clock;
  const auto start = Steady::now();
  // From 1e9 seconds up the deadline is the clock's maximum, because converting a huge double to
  // the clock's integer ticks would overflow. A zero or negative limit puts the deadline at the
  // start, so no frame runs.
  const auto deadline = maxSeconds >= 1e9 ? Steady::time_point::max()
                                          : start + std::chrono::duration_cast<Steady::duration>(
                                                        std::chrono::duration<double>(std::max(0.0, maxSeconds)));
  auto next = start;
  while (!Application::IsQuitRequested() && !_shutDown && Steady::now() < deadline) {
    if (_paused && !Application::runInBackground()) {
      std::this_thread::sleep_for(kPausedPoll);
      // The paused span is not a frame: the first frame after resuming starts afresh.
      _lastFrameStart = _clock->Now();
      next = Steady::now();
      continue;
    }
    RunFrame();
    if (Application::IsQuitRequested()) break;
    const auto period = std::chrono::duration_cast<Steady::duration>(
        std::chrono::duration<double>(1.0 / std::max(1, Application::EffectiveFrameRate())));
    // Advances by whole periods, so small overruns are made up. At 50 frames per second the period
    // is 20 ms: a first frame ending at 25 ms keeps next at 20 and goes on without sleeping, while
    // one ending at 70 ms is past 20 + 20 and moves next to 70.
    next += period;
    auto now = Steady::now();
    // After a long frame, pace from now on rather than running a burst of frames to catch up.
    if (next + period < now) next = now;
    std::this_thread::sleep_until(std::min(next, deadline));
  }
}

void Player::SetPaused(bool paused) {
  RequireMainThread("SetPaused");
  if (paused == _paused) return;
  _paused = paused;
  if (!_booted || _shutDown) return;
  Guarded([paused] { Lifecycle::ApplicationPause(paused); }, "application pause");
  if (paused) SettingsStore::Save();
}

void Player::Shutdown() {
  if (!_booted || _shutDown) return;
  RequireMainThread("Shutdown");
  // Set before the callbacks, so a Shutdown call made from one of them returns at once.
  _shutDown = true;
  Guarded([] { Lifecycle::ApplicationQuit(); }, "application quit");
  Guarded([] { Lifecycle::DestroyAll(); }, "shut-down");
  // Saved after both passes, so settings written by quit or destroy callbacks are included.
  SettingsStore::Save();
  Application::UninstallLowMemorySignal();
  AsyncOperation::DiscardPending();
}

void Player::SetRenderer(std::unique_ptr<Renderer> renderer) {
  RequireMainThread("SetRenderer");
  _renderer = std::move(renderer);
}

int Player::AddRenderHook(std::function<void()> hook) {
  _renderHooks.push_back({_nextHookId, std::move(hook)});
  return _nextHookId++;
}

void Player::RemoveRenderHook(int id) {
  std::erase_if(_renderHooks, [id](const Hook& hook) { return hook.id == id; });
}

int Player::AddFrameStepper(std::function<void()> stepper) {
  _steppers.push_back({_nextHookId, std::move(stepper)});
  return _nextHookId++;
}

void Player::RemoveFrameStepper(int id) {
  std::erase_if(_steppers, [id](const Hook& hook) { return hook.id == id; });
}

void Player::Frame(double deltaSeconds) {
  RequireMainThread("a frame");
  if (!_booted) throw std::logic_error("Player: Boot before running frames");
  if (_shutDown) throw std::logic_error("Player: no frames after Shutdown");
  if (_inFrame) throw std::logic_error("Player: a frame cannot start inside another frame");
  _inFrame = true;
  // Clears the flag on every way out, a throwing Time::BeginFrame included; otherwise later frames
  // would be refused as nested.
  struct Leave {
    bool& flag;
    ~Leave() { flag = false; }
  } leave{_inFrame};

  Time::BeginFrame(deltaSeconds);
  Guarded([] { Application::PollLowMemorySignal(); }, "low-memory warning");
  Guarded([] { Lifecycle::StartPending(); }, "Start");
  Guarded([] { Lifecycle::Update(); }, "Update");
  Guarded([] { AsyncOperation::DeliverCompletions(); }, "asynchronous operations");
  RunHooks(_steppers, "frame stepper");
  Guarded([] { Lifecycle::LateUpdate(); }, "LateUpdate");
  if (OnDemandRendering::WillCurrentFrameRender()) {
    {
      GUI::Pass pass;
      Guarded([] { Lifecycle::OnGUI(); }, "OnGUI");
    }
    RunHooks(_renderHooks, "render hook");
    GUI::Clear();
  }
  Guarded([] { Lifecycle::FlushDestroys(Time::time()); }, "end-of-frame destroys");
  Console::Flush();
}

void Player::RunHooks(const std::vector<Hook>& hooks, const char* where) {
  // A snapshot, so hooks may add or remove hooks; one removed during the pass does not run.
  std::vector<Hook> snapshot = hooks;
  for (const auto& hook : snapshot) {
    // `hooks` refers to the live list, so this check notices a removal made by an earlier hook in
    // the same pass; a hook added meanwhile waits for the next pass.
    bool present = std::any_of(hooks.begin(), hooks.end(), [&](const Hook& h) { return h.id == hook.id; });
    if (present && hook.call) Guarded(hook.call, where);
  }
}

void Player::RequireMainThread(const char* what) const {
  if (std::this_thread::get_id() != _mainThread) {
    throw std::logic_error(std::string("Player: ") + what + " runs on the main thread only");
  }
}

}  // namespace Host
