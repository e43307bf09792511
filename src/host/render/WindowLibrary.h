#pragma once
// The window library: the window renderer and the sound device live in a shared library of their own
// beside the framework's, because the system libraries they need (video, fonts, sound servers) add
// megabytes of resident pages to every process that maps them. A process loads it when it first asks
// for a window; one that never does (a download-only client, a headless run, the tools) never maps them.
//
// The library registers what it provides as it is loaded, so a program linked with it directly (the
// window's tests and benchmarks) has both without loading anything.
#include <filesystem>
#include <memory>

namespace Host {

class AudioDevice;
class Player;
class Renderer;

class WindowLibrary {
 public:
  using RendererFactory = std::unique_ptr<Renderer> (*)(Player& player);

  // Where the library is looked for: beside the framework library this process runs, wherever that was
  // installed or moved to.
  static std::filesystem::path Path();
  // Loads the library unless it is there already. Throws std::runtime_error naming the path and the
  // loader's reason when it cannot be loaded.
  static void Load();
  static bool Loaded();
  // Opens a window for `player`, loading the library first. Throws std::runtime_error when the library
  // cannot be loaded or the window cannot open.
  static std::unique_ptr<Renderer> OpenWindow(Player& player);

  // Called by the library as it is loaded.
  static void Register(RendererFactory window, AudioDevice& audio);
};

}  // namespace Host
