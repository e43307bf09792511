#pragma once
// Draws the UI in a text terminal and turns keys into button presses. On frames that render, every open
// canvas is drawn in sorting order, mapped from the screen onto the terminal's cells: images as coloured
// areas (sampled from their sprites), filled images as bars, texts wrapped in their rectangles, buttons as
// "[ label (keys) ]". The GUI labels of the frame's OnGUI pass go on top, in their colour and weight,
// clipped to their rectangles. Only the cells that changed since the previous frame are written. The
// latest console lines show in the bottom rows, and the lines written while drawing are shown again when
// the renderer closes.
//
// Without a terminal it draws nothing and reads no keys; prompts are then answered by the set answer
// (EventSystem::set_autoAnswer, the `--answer ok|cancel` host option), and a prompt left waiting is
// reported on the console once.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/platform/Console.h"
#include "host/ui/EventSystem.h"
#include "host/platform/Math.h"
#include "host/render/Renderer.h"

#include <termios.h>

namespace Host {

class Button;
class Camera;
class Canvas;
class Image;
class Player;
class RawImage;
class Text;
class Transform;

class TerminalRenderer final : public Renderer {
 public:
  enum class Colour { Auto, None, Palette256, TrueColour };
  struct Options {
    int outputFd = 1;
    int inputFd = 0;
    // Whether to draw; unset: when outputFd is a terminal.
    std::optional<bool> terminal;
    // Size in cells; 0 takes the terminal's (80 x 24 when it cannot say).
    int columns = 0;
    int rows = 0;
    // Bottom rows that show the latest console lines.
    int consoleRows = 2;
    // Auto: none when NO_COLOR is set or TERM is "dumb", true colour when COLORTERM says so, else 256.
    Colour colour = Colour::Auto;
  };

  // Adds the render hook and the input step to `player`; with a terminal, switches it to a full-screen,
  // key-at-a-time mode until the renderer is destroyed.
  explicit TerminalRenderer(Player& player);
  TerminalRenderer(Player& player, Options options);
  ~TerminalRenderer() override;
  TerminalRenderer(const TerminalRenderer&) = delete;
  TerminalRenderer& operator=(const TerminalRenderer&) = delete;

  bool drawing() const override { return _drawing; }
  // Cells are no pixels: always false.
  bool ScreenshotAt(long frame, std::string path, std::string* error) override;

  // Draws the frame now (the render hook).
  void Render();
  // Reads the keys that arrived and delivers them, then answers an open prompt (the input step).
  void PollInput();
  // The text of the last frame drawn, one string per row without trailing spaces.
  std::vector<std::string> Lines() const;

  struct Style {
    uint32_t fg = kDefaultColour;
    uint32_t bg = kDefaultColour;
    bool faint = false;
    bool bold = false;
    friend bool operator==(const Style&, const Style&) = default;
  };
  struct Cell {
    std::string glyph = " ";
    bool continuation = false;  // the right half of a two-column character
    Style style;
    friend bool operator==(const Cell&, const Cell&) = default;
  };
  static constexpr uint32_t kDefaultColour = 0xFF000000u;

 private:
  struct CellRect {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
    bool empty() const { return right <= left || bottom <= top; }
    CellRect Intersect(const CellRect& other) const;
  };
  struct Area {
    float left, top, right, bottom;  // in cells, fractional
  };
  class Frame;

  void Setup();
  void Restore();
  void Write(const std::string& bytes);
  void UpdateSize();
  void Compose(Frame& frame);
  void DrawCanvas(Frame& frame, Canvas& canvas);
  void DrawNode(Frame& frame, Transform& node, const Canvas& canvas, Camera* camera, CellRect clip,
                bool labelDrawnByButton);
  void DrawImage(Frame& frame, const Image& image, Camera* camera, const CellRect& clip);
  void DrawRawImage(Frame& frame, const RawImage& image, Camera* camera, const CellRect& clip);
  void DrawText(Frame& frame, const Text& text, Camera* camera, const CellRect& clip);
  void DrawButton(Frame& frame, const Button& button, Camera* camera, const CellRect& clip);
  void DrawLabels(Frame& frame);
  void DrawConsole(Frame& frame);
  Area AreaOf(const Transform& node, const Rect& local, Camera* camera) const;
  CellRect CellsOf(const Area& area) const;
  std::string Diff(const Frame& frame);
  std::string StyleCode(const Style& style) const;
  uint32_t Blend(uint32_t below, uint32_t colour, float alpha) const;
  void DecodeKeys(const std::string& bytes);
  void AnswerPrompt();

  Player* _player;
  Options _options;
  bool _drawing = false;
  bool _inputRaw = false;
  Colour _colour = Colour::None;
  int _columns = 80;
  int _rows = 24;
  int _uiRows = 24;
  int _renderHook = 0;
  int _inputStep = 0;
  std::unique_ptr<Frame> _shown;  // what the terminal shows now; null until the first frame
  bool _fullRedraw = true;
  struct termios _savedTermios {};
  std::string _pendingInput;  // an escape byte that may begin a sequence still arriving
  int _reportedPrompt = 0;  // instance id of the prompt button last reported as waiting

  // The console lines kept while drawing. Shared with the console sink, which may still be running on
  // another thread when the renderer goes.
  struct ConsoleBuffer {
    Console::Sink previous;  // set before the sink is installed, constant afterwards
    std::mutex lock;         // guards lines
    std::deque<std::pair<LogSeverity, std::string>> lines;
  };
  std::shared_ptr<ConsoleBuffer> _console;
};

}  // namespace Host
