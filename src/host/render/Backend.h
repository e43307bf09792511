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

// Gives `player` the renderer of `kind` (a window brings the sound output with it). Throws std::runtime_error when the window cannot open.
void Start(Player& player, Kind kind);

// Starts the default kind; a window that cannot open (a display that does not answer) gives way to
// the terminal or to nothing, with a warning.
void StartDefault(Player& player);

// Asks the player's renderer for the screenshot `request` names ("N:PATH": frame N, counted from 1,
// written to PATH as a PNG). Throws std::invalid_argument for a malformed request or a renderer
// without pixels.
void RequestScreenshot(Player& player, const std::string& request);

}  // namespace Backend
}  // namespace Host
