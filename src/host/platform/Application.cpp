/*
 * Holds the process-wide application settings behind static accessors. Identity and folders share
 * one mutex, while the quit request and the analytics switches are separate atomics. Folders left
 * unset are derived from one another: streaming assets inside data, data inside the persistent
 * folder, and that under the user's data directory. A low-memory signal only raises a flag; the
 * listeners run later, on the thread that calls PollLowMemorySignal.
 */
#include "host/platform/Application.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

#include "host/platform/Console.h"
#include "host/scene/Lifecycle.h"

namespace Host {
namespace {

struct Identity {
  std::mutex lock;  // guards every field: workers read the folders while the main thread may set them
  // Empty means unset. The getters work out the default at each call, so a new productName moves
  // the default folders, and setting an empty path brings the default back.
  std::string persistentDataPath, dataPath, streamingAssetsPath;
  std::string productName = "Game", companyName = "DarozEzud", identifier = "com.darozezud.game", version = "1.0.0";
  RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
  // Any value not above 0 leaves the choice to EffectiveFrameRate.
  int targetFrameRate = -1;
  bool runInBackground = false;
  NetworkReachability reachability = NetworkReachability::ReachableViaLocalAreaNetwork;
};

Identity& State() {
  // Never destroyed: log writers on worker threads may ask for the folders while the process exits.
  static auto* state = new Identity;
  return *state;
}

struct LowMemory {
  struct Listener {
    int id;
    std::function<void()> callback;
  };
  std::vector<Listener> listeners;  // main thread only
  // Goes up with each listener and is not lowered on removal, so an old id does not come to name a
  // newer listener.
  int nextId = 1;
  bool installed = false;
  // What SIGUSR2 did before the handler went in; meaningful only while `installed` is true.
  struct sigaction previous {};
};

LowMemory& LowMemoryState() {
  static LowMemory state;
  return state;
}

// A flag, not a count: several signals between two polls give one warning.
std::atomic<bool> g_lowMemorySignal{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

std::atomic<bool> g_quitRequested{false};
std::atomic<int> g_exitCode{0};

std::atomic<bool> g_analytics{true}, g_deviceStats{true}, g_analyticsOnStartup{true}, g_limitTracking{false};
std::atomic<bool> g_performanceReporting{true};

// A signal can interrupt code that holds a lock or is allocating, so the handler does nothing but
// store to the atomic. Calling listeners or logging from here could deadlock.
extern "C" void OnLowMemorySignal(int) { g_lowMemorySignal.store(true); }

std::filesystem::path UserDataRoot() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative path is passed over, since it would make the folder depend on the working
  // directory. With HOME as /home/u, the next choice is /home/u/.local/share; the temporary
  // directory comes last.
  if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) return xdg;
  const char* home = std::getenv("HOME");
  if (home && *home) return std::filesystem::path(home) / ".local" / "share";
  return std::filesystem::temp_directory_path();
}

// Callers hold the identity lock.
std::string DefaultPersistent(const Identity& id) {
  return (UserDataRoot() / "DarozEzud" / id.productName).string();
}
// Kept apart from dataPath() because streamingAssetsPath needs this folder while it already holds
// the lock, and a thread must not lock a std::mutex twice.
std::string DataPathLocked(const Identity& id) {
  if (!id.dataPath.empty()) return id.dataPath;
  return (std::filesystem::path(id.persistentDataPath.empty() ? DefaultPersistent(id) : id.persistentDataPath) /
          "Data").string();
}

std::string Lower(std::string text) {
  // Taking the character as unsigned keeps bytes above 127 from reaching tolower as negative
  // numbers, which is undefined behaviour.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// One table serves both directions, so each name PlatformName takes from it can be parsed back. A
// platform without a row here prints as "Unknown" and cannot be parsed.
constexpr std::pair<RuntimePlatform, const char*> kPlatformNames[] = {
    {RuntimePlatform::LinuxPlayer, "LinuxPlayer"},     {RuntimePlatform::LinuxEditor, "LinuxEditor"},
    {RuntimePlatform::WindowsPlayer, "WindowsPlayer"}, {RuntimePlatform::WindowsEditor, "WindowsEditor"},
    {RuntimePlatform::OSXPlayer, "OSXPlayer"},         {RuntimePlatform::OSXEditor, "OSXEditor"},
    {RuntimePlatform::Android, "Android"},             {RuntimePlatform::IPhonePlayer, "IPhonePlayer"},
};

}  // namespace

const char* PlatformName(RuntimePlatform platform) {
  for (const auto& [value, name] : kPlatformNames) {
    if (value == platform) return name;
  }
  return "Unknown";
}

// Case does not matter: "android" and "ANDROID" both match. `out` is left alone when the result is
// false.
bool ParsePlatform(const std::string& name, RuntimePlatform& out) {
  std::string wanted = Lower(name);
  for (const auto& [value, text] : kPlatformNames) {
    if (Lower(text) == wanted) {
      out = value;
      return true;
    }
  }
  return false;
}

std::string Application::persistentDataPath() {
  Identity& id = State();
  std::lock_guard guard(id.lock);
  return id.persistentDataPath.empty() ? DefaultPersistent(id) : id.persistentDataPath;
}

void Application::set_persistentDataPath(std::string path) {
  Identity& id = State();
  std::lock_guard guard(id.lock);
  id.persistentDataPath = std::move(path);
}

std::string Application::dataPath() {
  Identity& id = State();
  std::lock_guard guard(id.lock);
  return DataPathLocked(id);
}

void Application::set_dataPath(std::string path) {
  Identity& id = State();
  std::lock_guard guard(id.lock);
  id.dataPath = std::move(path);
}

std::string Application::streamingAssetsPath() {
  Identity& id = State();
  std::lock_guard guard(id.lock);
  if (!id.streamingAssetsPath.empty()) return id.streamingAssetsPath;
  // A data folder of /opt/game/Data gives /opt/game/Data/StreamingAssets. The path is only
  // computed; no folder is created.
  return (std::filesystem::path(DataPathLocked(id)) / "StreamingAssets").string();
}

void Application::set_streamingAssetsPath(std::string path) {
  Identity& id = State();
  std::lock_guard guard(id.lock);
  id.streamingAssetsPath = std::move(path);
}

// Defines a getter and setter that each hold the lock. The getter returns by value, so the copy is
// finished before the lock is released; a reference would let a caller read a string while another
// thread replaces it.
#define DZ_IDENTITY_FIELD(Type, getter, field)                 \
  Type Application::getter() {                                 \
    Identity& id = State();                                    \
    std::lock_guard guard(id.lock);                            \
    return id.field;                                           \
  }                                                            \
  void Application::set_##getter(Type value) {                 \
    Identity& id = State();                                    \
    std::lock_guard guard(id.lock);                            \
    id.field = std::move(value);                               \
  }

DZ_IDENTITY_FIELD(RuntimePlatform, platform, platform)
DZ_IDENTITY_FIELD(std::string, productName, productName)
DZ_IDENTITY_FIELD(std::string, companyName, companyName)
DZ_IDENTITY_FIELD(std::string, identifier, identifier)
DZ_IDENTITY_FIELD(std::string, version, version)
DZ_IDENTITY_FIELD(int, targetFrameRate, targetFrameRate)
DZ_IDENTITY_FIELD(bool, runInBackground, runInBackground)
DZ_IDENTITY_FIELD(NetworkReachability, internetReachability, reachability)
#undef DZ_IDENTITY_FIELD

bool Application::isEditor() {
  // Read once, so all the comparisons see the same platform even if another thread sets it
  // meanwhile.
  RuntimePlatform p = platform();
  return p == RuntimePlatform::LinuxEditor || p == RuntimePlatform::WindowsEditor || p == RuntimePlatform::OSXEditor;
}

bool Application::isMobilePlatform() {
  RuntimePlatform p = platform();
  return p == RuntimePlatform::Android || p == RuntimePlatform::IPhonePlayer;
}

// A target of 45 gives 45; a target of 0 or -1 gives 30 on Android or iPhone and 60 elsewhere.
int Application::EffectiveFrameRate() {
  int target = targetFrameRate();
  if (target > 0) return target;
  return isMobilePlatform() ? 30 : 60;
}

void Application::Quit(int exitCode) {
  // The code is stored before the request, so a thread that sees this request does not then read
  // the exit code from before it.
  g_exitCode.store(exitCode);
  g_quitRequested.store(true);
}

bool Application::IsQuitRequested() { return g_quitRequested.load(); }

int Application::exitCode() { return g_exitCode.load(); }

void Application::CancelQuit() {
  g_quitRequested.store(false);
  g_exitCode.store(0);
}

// Takes no lock, as the list belongs to the main thread. Keep the returned id: it is the only way
// to remove the listener.
int Application::AddLowMemoryListener(std::function<void()> listener) {
  LowMemory& state = LowMemoryState();
  int id = state.nextId++;
  state.listeners.push_back({id, std::move(listener)});
  return id;
}

void Application::RemoveLowMemoryListener(int id) {
  auto& listeners = LowMemoryState().listeners;
  // An id that is unknown or already removed changes nothing.
  std::erase_if(listeners, [id](const LowMemory::Listener& l) { return l.id == id; });
}

void Application::RaiseLowMemory() {
  // A snapshot, so listeners may add or remove listeners while the warning is delivered.
  std::vector<LowMemory::Listener> listeners = LowMemoryState().listeners;
  // Changes to the list count from the next warning: a listener removed by an earlier one is still
  // called this time, so what it captures must still be alive. One that throws a std::exception is
  // reported and the rest still run.
  for (const auto& listener : listeners) {
    if (!listener.callback) continue;
    try {
      listener.callback();
    } catch (const std::exception& error) {
      ReportException(error, "low-memory listener");
    }
  }
}

void Application::InstallLowMemorySignal() {
  LowMemory& state = LowMemoryState();
  // Installing twice would save our own handler as `previous`, and uninstalling could then no
  // longer bring back the original one.
  if (state.installed) return;
  struct sigaction action {};
  action.sa_handler = OnLowMemorySignal;
  sigemptyset(&action.sa_mask);
  // Lets restartable system calls that the signal interrupts carry on instead of failing with
  // EINTR.
  action.sa_flags = SA_RESTART;
  // On failure `installed` stays false, so a later call tries again and uninstalling does nothing.
  if (sigaction(SIGUSR2, &action, &state.previous) != 0) {
    Console::LogWarning("Application: cannot install the low-memory signal handler");
    return;
  }
  state.installed = true;
}

void Application::UninstallLowMemorySignal() {
  LowMemory& state = LowMemoryState();
  if (!state.installed) return;
  sigaction(SIGUSR2, &state.previous, nullptr);
  state.installed = false;
}

bool Application::PollLowMemorySignal() {
  // Reads and clears the flag in one step, before the listeners run. A signal that arrives during
  // delivery sets it again and is handled by the next poll.
  if (!g_lowMemorySignal.exchange(false)) return false;
  RaiseLowMemory();
  return true;
}

// These switches only store a value and are independent: turning analytics off leaves
// deviceStatsEnabled as it was.
bool Analytics::enabled() { return g_analytics.load(); }
void Analytics::set_enabled(bool on) { g_analytics.store(on); }
bool Analytics::deviceStatsEnabled() { return g_deviceStats.load(); }
void Analytics::set_deviceStatsEnabled(bool on) { g_deviceStats.store(on); }
bool Analytics::initializeOnStartup() { return g_analyticsOnStartup.load(); }
void Analytics::set_initializeOnStartup(bool on) { g_analyticsOnStartup.store(on); }
bool Analytics::limitUserTracking() { return g_limitTracking.load(); }
void Analytics::set_limitUserTracking(bool on) { g_limitTracking.store(on); }
bool PerformanceReporting::enabled() { return g_performanceReporting.load(); }
void PerformanceReporting::set_enabled(bool on) { g_performanceReporting.store(on); }

}  // namespace Host
