#include "host/render/WindowLibrary.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

#include "host/render/AudioDevice.h"
#include "host/render/AudioOutput.h"
#include "host/render/Renderer.h"

namespace Host {
namespace {

constinit WindowLibrary::RendererFactory windowFactory = nullptr;

// Any address inside the framework library tells the loader which file it was mapped from.
const char anchor = 0;

}  // namespace

std::filesystem::path WindowLibrary::Path() {
  Dl_info info{};
  if (dladdr(&anchor, &info) == 0 || !info.dli_fname || !*info.dli_fname) {
    throw std::runtime_error("the window library cannot be found: the framework library does not know its own file");
  }
  return (std::filesystem::path(info.dli_fname).parent_path() / DZ_WINDOW_LIBRARY).lexically_normal();
}

bool WindowLibrary::Loaded() { return windowFactory != nullptr; }

void WindowLibrary::Load() {
  if (Loaded()) return;
  const std::string path = Path().string();
  // Never closed: the renderer and the sound device it registers stay in use until the process ends.
  if (!dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    const char* reason = dlerror();
    throw std::runtime_error("the window library " + path + " cannot be loaded: " + (reason ? reason : "unknown error"));
  }
  if (!Loaded()) throw std::runtime_error("the window library " + path + " provides no window");
}

std::unique_ptr<Renderer> WindowLibrary::OpenWindow(Player& player) {
  Load();
  return windowFactory(player);
}

void WindowLibrary::Register(RendererFactory window, AudioDevice& audio) {
  windowFactory = window;
  AudioOutput::Use(audio);
}

}  // namespace Host
