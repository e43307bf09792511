/*
 * Turns a backend name, or what the process finds around it, into a Kind and gives the player a
 * renderer for it. StartDefault takes its kind from Default and goes through Start; a window that
 * fails to open gets a second Start with another kind. RequestScreenshot talks to the renderer the
 * player holds at that moment, so it belongs after a start.
 */
#include "host/render/Backend.h"

#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "host/platform/Console.h"
#include "host/Player.h"
#include "host/render/TerminalRenderer.h"
#include "host/render/WindowLibrary.h"

namespace Host::Backend {

std::optional<Kind> Parse(std::string_view name) {
  if (name == "window") return Kind::Window;
  if (name == "terminal") return Kind::Terminal;
  if (name == "none") return Kind::None;
  return std::nullopt;
}

const char* Name(Kind kind) {
  switch (kind) {
    case Kind::Window: return "window";
    case Kind::Terminal: return "terminal";
    case Kind::None: return "none";
  }
  return "none";
}

bool DisplayAvailable() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  // A variable that is set but empty counts as unset, here and for the two displays below.
  if (driver && *driver) return true;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

Kind Default() {
  if (DisplayAvailable()) return Kind::Window;
  if (isatty(1) == 1) return Kind::Terminal;
  return Kind::None;
}

void Start(Player& player, Kind kind) {
  switch (kind) {
    case Kind::Window:
      player.SetRenderer(WindowLibrary::OpenWindow(player));
      return;
    case Kind::Terminal:
      player.SetRenderer(std::make_unique<TerminalRenderer>(player));
      return;
    case Kind::None: {
      TerminalRenderer::Options options;
      // Still a TerminalRenderer, with drawing forced off: its frame step goes on running, so
      // prompts are answered or reported in a headless run too.
      options.terminal = false;
      player.SetRenderer(std::make_unique<TerminalRenderer>(player, options));
      return;
    }
  }
}

void StartDefault(Player& player) {
  const Kind kind = Default();
  if (kind != Kind::Window) return Start(player, kind);
  try {
    Start(player, Kind::Window);
  } catch (const std::runtime_error& error) {
    // Default is not asked again: the environment that made it choose the window has not changed,
    // so it would choose the window once more.
    const Kind instead = isatty(1) == 1 ? Kind::Terminal : Kind::None;
    Console::LogWarning(std::string("No window: ") + error.what() + "; drawing " +
                        (instead == Kind::Terminal ? "on the terminal" : "nothing") + " instead");
    Start(player, instead);
  }
}

void RequestScreenshot(Player& player, const std::string& request) {
  const auto colon = request.find(':');
  long frame = 0;
  const char* end = request.data() + (colon == std::string::npos ? request.size() : colon);
  const auto [stop, failure] = std::from_chars(request.data(), end, frame);
  // The number must fill everything before the first colon. "12x:a.png" parses as 12 but stops at
  // the x, short of `end`, and is refused; "12:" is refused for its empty path. Later colons
  // belong to the path.
  if (colon == std::string::npos || failure != std::errc{} || stop != end || frame < 1 || colon + 1 == request.size()) {
    throw std::invalid_argument("'" + request + "' is not FRAME:PATH with a frame number from 1");
  }
  std::string error;
  if (!player.renderer() || !player.renderer()->ScreenshotAt(frame, request.substr(colon + 1), &error)) {
    throw std::invalid_argument(error.empty() ? "there is no renderer to take a screenshot" : error);
  }
}

}  // namespace Host::Backend
