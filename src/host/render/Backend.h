#pragma once
// Chooses what shows the game and plays its sound: a window with sound, the terminal, or nothing.
// Left to the host, it is a window when there is a display, the terminal when the standard output is
// one, and nothing otherwise.
#include <optional>
#include <string>
#include <string_view>

namespace Host {

class Player;

namespace Backend {

enum class Kind { Window, Terminal, None };

// "window", "terminal" or "none"; nothing for any other name.
std::optional<Kind> Parse(std::string_view name);
const char* Name(Kind kind);
Kind Default();
// Whether a window can be opened here: a display to show it on, or a video driver named in
// SDL_VIDEODRIVER. Asks the environment only, so nothing of the window library is loaded for it.
bool DisplayAvailable();

// Gives `player` the renderer of `kind` (a window brings the sound output with it). A window loads the
// window library (see WindowLibrary) on first use. Throws std::runtime_error when that library cannot be
// loaded or the window cannot open.
void Start(Player& player, Kind kind);

// Starts the default kind; a window that cannot open (a display that does not answer, a window library
// that is missing) gives way to the terminal or to nothing, with a warning.
void StartDefault(Player& player);

// Asks the player's renderer for the screenshot `request` names ("N:PATH": frame N, counted from 1,
// written to PATH as a PNG). Throws std::invalid_argument for a malformed request or a renderer
// without pixels.
void RequestScreenshot(Player& player, const std::string& request);

}  // namespace Backend
}  // namespace Host
