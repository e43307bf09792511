#pragma once
// The running application as the engine describes it: its folders, platform, identity, quit request,
// frame-rate target, network reachability and the low-memory warning.
#include <functional>
#include <string>

namespace Host {

enum class RuntimePlatform : int {
  LinuxPlayer = 0,
  LinuxEditor = 1,
  WindowsPlayer = 2,
  WindowsEditor = 3,
  OSXPlayer = 4,
  OSXEditor = 5,
  Android = 6,
  IPhonePlayer = 7,
};

// Display name of a platform ("Android") and its inverse (case-insensitive; false for unknown names).
const char* PlatformName(RuntimePlatform platform);
bool ParsePlatform(const std::string& name, RuntimePlatform& out);

enum class NetworkReachability : int {
  NotReachable = 0,
  ReachableViaCarrierDataNetwork = 1,
  ReachableViaLocalAreaNetwork = 2,
};

class Application {
 public:
  // Folders. Unless set, they derive from the product name: persistent data in
  // $XDG_DATA_HOME (or ~/.local/share)/DarozEzud/<productName>, the package's data folder "Data" inside it,
  // streaming assets in <dataPath>/StreamingAssets. An empty value restores the derived default.
  // Readable from any thread.
  static std::string persistentDataPath();
  static void set_persistentDataPath(std::string path);
  static std::string dataPath();
  static void set_dataPath(std::string path);
  static std::string streamingAssetsPath();
  static void set_streamingAssetsPath(std::string path);

  static RuntimePlatform platform();
  static void set_platform(RuntimePlatform platform);
  static bool isEditor();
  static bool isMobilePlatform();

  static std::string productName();
  static void set_productName(std::string name);
  static std::string companyName();
  static void set_companyName(std::string name);
  static std::string identifier();
  static void set_identifier(std::string identifier);
  static std::string version();
  static void set_version(std::string version);

  // Asks the frame loop to stop after the current frame; callable from any thread.
  static void Quit(int exitCode = 0);
  static bool IsQuitRequested();
  static int exitCode();
  // Forgets an earlier quit request; the player does this when it boots.
  static void CancelQuit();

  // Frames per second the loop aims for; zero or negative means the platform's default.
  static int targetFrameRate();
  static void set_targetFrameRate(int framesPerSecond);
  // The rate the loop actually paces to: the target, or 30 on mobile platforms and 60 elsewhere.
  static int EffectiveFrameRate();
  // Whether the loop keeps running frames while the application is paused.
  static bool runInBackground();
  static void set_runInBackground(bool run);

  static NetworkReachability internetReachability();
  static void set_internetReachability(NetworkReachability reachability);

  // The operating system's low-memory warning, delivered on the main thread. Listeners run in the order
  // they were added; one that throws is reported and the others still run.
  static int AddLowMemoryListener(std::function<void()> listener);
  static void RemoveLowMemoryListener(int id);
  static void RaiseLowMemory();
  // SIGUSR2 as the warning: the handler only sets a flag, which PollLowMemorySignal turns into the event.
  static void InstallLowMemorySignal();
  static void UninstallLowMemorySignal();
  // Raises the event if the signal arrived since the last poll; the frame loop calls this every frame.
  static bool PollLowMemorySignal();
};

// The engine's built-in usage analytics; switched off by the launcher.
class Analytics {
 public:
  static bool enabled();
  static void set_enabled(bool on);
  static bool deviceStatsEnabled();
  static void set_deviceStatsEnabled(bool on);
  static bool initializeOnStartup();
  static void set_initializeOnStartup(bool on);
  static bool limitUserTracking();
  static void set_limitUserTracking(bool on);
};

// The engine's performance reporting service.
class PerformanceReporting {
 public:
  static bool enabled();
  static void set_enabled(bool on);
};

}  // namespace Host
