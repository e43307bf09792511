/*
 * Draws the player's UI as character cells on a terminal and turns key presses into input events.
 * The constructor adds Render and PollInput to the player; Render composes a new Frame from the
 * canvases, labels and console lines, and Diff encodes what differs from `_shown`. PollInput
 * passes waiting bytes to DecodeKeys and then lets AnswerPrompt settle or report an open prompt,
 * even when nothing is drawn. Setup and Restore form a pair around drawing: terminal mode,
 * interrupt handler and console sink are changed by the first and put back by the second.
 */
#include "host/render/TerminalRenderer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "host/platform/Application.h"
#include "host/render/CanvasGeometry.h"
#include "host/ui/Button.h"
#include "host/scene/Camera.h"
#include "host/ui/Canvas.h"
#include "host/ui/GUI.h"
#include "host/scene/GameObject.h"
#include "host/ui/Image.h"
#include "host/Player.h"
#include "host/ui/RawImage.h"
#include "host/ui/RectMask2D.h"
#include "host/scene/RectTransform.h"
#include "host/platform/Screen.h"
#include "host/ui/Text.h"
#include "host/ui/TextLayout.h"
#include "host/assets/Texture2D.h"

namespace Host {
namespace {

// The sink drops the oldest lines beyond this, so a long run does not pile them up; Restore prints
// at most this many.
constexpr size_t kKeptConsoleLines = 200;
// Switches to the alternate screen, hides the cursor and clears. kLeave resets the style, shows
// the cursor and goes back to the main screen, where the earlier contents reappear.
constexpr const char* kEnter = "\x1b[?1049h\x1b[?25l\x1b[2J";
constexpr const char* kLeave = "\x1b[0m\x1b[?25h\x1b[?1049l";

// What an interrupt needs to put the terminal back: set while a renderer draws. The first Ctrl-C asks
// the loop to quit, so the renderer restores the terminal on its way out; a second one restores it from
// the handler and ends the process.
struct SignalState {
  // The handler can run between any two instructions of the program, so what both sides change is
  // volatile sig_atomic_t.
  volatile sig_atomic_t active = 0;
  volatile sig_atomic_t interrupts = 0;
  int inputFd = -1;
  int outputFd = -1;
  bool inputRaw = false;
  struct termios saved {};
  struct sigaction previous {};
};
SignalState g_signal;

void OnInterrupt(int) {
  if (!g_signal.active) return;
  g_signal.interrupts = g_signal.interrupts + 1;
  if (g_signal.interrupts == 1) {
    Application::Quit(130);
    return;
  }
  // The calls from here on are ones POSIX allows in a signal handler. _exit runs no destructors,
  // so Restore will not happen and the terminal is put back here. 130 is the shell's convention
  // for an end by SIGINT, 128 + 2.
  if (g_signal.inputRaw) tcsetattr(g_signal.inputFd, TCSANOW, &g_signal.saved);
  const ssize_t ignored = write(g_signal.outputFd, kLeave, std::strlen(kLeave));
  (void)ignored;
  _exit(130);
}

uint32_t Rgb(const Color& c) {
  // Packs as 0xRRGGBB and drops the alpha, which callers pass to Blend apart. 0.5 becomes 127.5,
  // rounded to 128, so {1, 0.5, 0} gives 0xFF8000.
  auto channel = [](float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return (channel(c.r) << 16) | (channel(c.g) << 8) | channel(c.b);
}

uint32_t Channel(uint32_t rgb, int shift) { return (rgb >> shift) & 0xFF; }

// The nearest colour of the 256-colour palette's 6 x 6 x 6 cube or grey ramp.
int Palette256(uint32_t rgb) {
  const int r = static_cast<int>(Channel(rgb, 16)), g = static_cast<int>(Channel(rgb, 8)), b = static_cast<int>(Channel(rgb, 0));
  // The limits lie about halfway between neighbouring steps of kSteps: 200 gives (200 - 35) / 40 =
  // 4, the step 215, which is nearer than 175.
  auto level = [](int v) { return v < 48 ? 0 : v < 115 ? 1 : (v - 35) / 40; };
  const int cr = level(r), cg = level(g), cb = level(b);
  constexpr int kSteps[6] = {0, 95, 135, 175, 215, 255};
  const int cubeError = std::abs(kSteps[cr] - r) + std::abs(kSteps[cg] - g) + std::abs(kSteps[cb] - b);
  const int grey = (r + g + b) / 3;
  // The ramp has 24 greys from 8 to 238 in steps of 10. For 0x646464 the cube offers 95 with an
  // error of 15, while the ramp's index 9 is 98 with an error of 6, so the result is 232 + 9 =
  // 241. A tie goes to the cube.
  const int greyIndex = grey > 238 ? 23 : std::max(0, (grey - 3) / 10);
  const int greyValue = 8 + greyIndex * 10;
  const int greyError = std::abs(greyValue - r) + std::abs(greyValue - g) + std::abs(greyValue - b);
  return greyError < cubeError ? 232 + greyIndex : 16 + 36 * cr + 6 * cg + cb;
}

// Left blocks of one to seven eighths of a cell, for the partly filled cell at the end of a bar.
constexpr const char* kEighths[8] = {" ", "▏", "▎", "▍", "▌", "▋", "▊", "▉"};
constexpr const char* kLowerEighths[8] = {" ", "▁", "▂", "▃", "▄", "▅", "▆", "▇"};
constexpr const char* kFull = "█";
constexpr const char* kTrack = "░";

Camera* CameraFor(const Canvas& canvas) {
  const Canvas* root = canvas.rootCanvas();
  if (root->renderMode() == RenderMode::ScreenSpaceOverlay) return nullptr;
  return root->worldCamera().get();
}

std::string ShortcutHint(const Button& button) {
  // The submit and cancel roles come before a button's own shortcut, so a button that has both
  // shows the key of its role.
  if (button.IsSubmit()) return "Enter/y";
  if (button.IsCancel()) return "Esc/n";
  return button.shortcut();
}

}  // namespace

// The cells of one frame.
class TerminalRenderer::Frame {
 public:
  Frame(int columns, int rows) : _columns(columns), _rows(rows), _cells(static_cast<size_t>(columns * rows)) {}
  int columns() const { return _columns; }
  int rows() const { return _rows; }
  // Cells lie row by row and the index is not checked, so callers keep to the grid. A wide
  // character takes two cells: the left one holds the glyph, the right one is an empty
  // continuation.
  Cell& At(int column, int row) { return _cells[static_cast<size_t>(row * _columns + column)]; }
  const Cell& At(int column, int row) const { return _cells[static_cast<size_t>(row * _columns + column)]; }

  // Writes a character of `width` columns at (column, row) inside `clip`; a wide character that does
  // not fit leaves a space. Halves of wide characters it overwrites become spaces.
  void Put(int column, int row, std::string_view glyph, int width, const Style& style, const CellRect& clip) {
    // Beyond this test the cells are indexed directly, so `clip` must itself lie inside the grid.
    if (row < clip.top || row >= clip.bottom || column < clip.left || column >= clip.right) return;
    if (width == 2 && column + 1 >= clip.right) {
      glyph = " ";
      width = 1;
    }
    for (int k = column; k < column + width; ++k) {
      Cell& cell = At(k, row);
      // Suppose a wide character sits in cells 3 and 4. A narrow one written to 4 finds a
      // continuation there and blanks 3; written to 3, it finds 4 continued and blanks that. The
      // extra comparisons leave alone the cells that this write itself covers.
      if (cell.continuation && k - 1 >= 0 && k - 1 < column) Blank(At(k - 1, row));
      if (k + 1 < _columns && At(k + 1, row).continuation && k + 1 >= column + width) Blank(At(k + 1, row));
    }
    Cell& lead = At(column, row);
    if (glyph.size() == 1) {
      lead.glyph.assign(1, glyph.front());  // (see Blank)
    } else {
      lead.glyph.assign(glyph);
    }
    lead.continuation = false;
    lead.style = style;
    if (width == 2) {
      Cell& right = At(column + 1, row);
      right.glyph.clear();
      right.continuation = true;
      right.style = style;
    }
  }

 private:
  static void Blank(Cell& cell) {
    // assign(1, ' ') rather than = " ": GCC 12 at -O3 warns about a copy of a literal here that cannot overlap.
    cell.glyph.assign(1, ' ');
    // The style stays, so the background does not change where half a character was lost.
    cell.continuation = false;
  }
  int _columns, _rows;
  std::vector<Cell> _cells;
};

TerminalRenderer::CellRect TerminalRenderer::CellRect::Intersect(const CellRect& other) const {
  // Rectangles that do not meet come out with an edge past its opposite, and loops over such a
  // result run zero times.
  return {std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
          std::min(bottom, other.bottom)};
}

TerminalRenderer::TerminalRenderer(Player& player) : TerminalRenderer(player, Options{}) {}

TerminalRenderer::TerminalRenderer(Player& player, Options options) : _player(&player), _options(options) {
  // An explicit option wins over the terminal test; this is how the backend without output turns
  // drawing off.
  _drawing = _options.terminal.value_or(isatty(_options.outputFd) == 1);
  if (_drawing) Setup();
  // Both steps are added even when nothing is drawn: Render then returns at once, but PollInput
  // still has prompts to deal with.
  _renderHook = player.AddRenderHook([this] { Render(); });
  _inputStep = player.AddFrameStepper([this] { PollInput(); });
}

TerminalRenderer::~TerminalRenderer() {
  // `_player` is not followed once it is no longer the current player.
  if (Player::Current() == _player) {
    _player->RemoveRenderHook(_renderHook);
    _player->RemoveFrameStepper(_inputStep);
  }
  if (_drawing) Restore();
}

bool TerminalRenderer::ScreenshotAt(long, std::string, std::string* error) {
  if (error) *error = "a terminal has no pixels to write: screenshots need the window renderer";
  return false;
}

void TerminalRenderer::Setup() {
  Colour colour = _options.colour;
  if (colour == Colour::Auto) {
    const char* noColour = std::getenv("NO_COLOR");
    const char* term = std::getenv("TERM");
    const char* colourTerm = std::getenv("COLORTERM");
    // A non-empty NO_COLOR or a dumb terminal outranks COLORTERM, and without either hint 256
    // colours are assumed. An option other than Auto skips all of this.
    if ((noColour && *noColour) || (term && std::strcmp(term, "dumb") == 0)) {
      colour = Colour::None;
    } else if (colourTerm && (std::strcmp(colourTerm, "truecolor") == 0 || std::strcmp(colourTerm, "24bit") == 0)) {
      colour = Colour::TrueColour;
    } else {
      colour = Colour::Palette256;
    }
  }
  _colour = colour;

  if (isatty(_options.inputFd) == 1 && tcgetattr(_options.inputFd, &_savedTermios) == 0) {
    // Keys one at a time and unechoed; Enter arrives as '\r'. Ctrl-C still interrupts.
    struct termios raw = _savedTermios;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
    // With both at zero, a read returns at once even when no key is waiting, so input cannot hold
    // up a frame.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    _inputRaw = tcsetattr(_options.inputFd, TCSANOW, &raw) == 0;
  }
  // The handler works from these fields, so they are filled before it is installed. `active` comes
  // last, as an interrupt is ignored until it is set.
  g_signal.inputFd = _options.inputFd;
  g_signal.outputFd = _options.outputFd;
  g_signal.inputRaw = _inputRaw;
  g_signal.saved = _savedTermios;
  g_signal.interrupts = 0;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &g_signal.previous);
  g_signal.active = 1;

  Write(kEnter);
  // Console lines would scroll the drawn screen away: they are kept and shown in the bottom rows.
  auto buffer = std::make_shared<ConsoleBuffer>();
  // Held while the sink goes in, so that a line arriving at once on another thread sees the old sink
  // recorded. The console releases its own lock before it calls a sink: the two never wait on each other.
  std::mutex& lock = buffer->lock;
  std::unique_lock hold(lock);
  // The sink holds its own share of the buffer, which therefore outlives Restore for a call still
  // running on another thread.
  buffer->previous = Console::SetSink([buffer](LogSeverity severity, std::string_view text) {
    std::unique_lock guard(buffer->lock);
    buffer->lines.emplace_back(severity, std::string(text));
    while (buffer->lines.size() > kKeptConsoleLines) buffer->lines.pop_front();
    // The lock is let go before the previous sink runs, so a sink that logs a line itself does not
    // block on this buffer.
    guard.unlock();
    // A sink of the program's own gets every line as it comes.
    if (buffer->previous) buffer->previous(severity, text);
  });
  hold.unlock();
  _console = std::move(buffer);
}

void TerminalRenderer::Restore() {
  // Cleared first, so an interrupt that arrives before the old handler is back does nothing.
  g_signal.active = 0;
  sigaction(SIGINT, &g_signal.previous, nullptr);
  // Leaves the alternate screen before the kept lines are printed below, or they would disappear
  // together with it.
  Write(kLeave);
  if (_inputRaw) tcsetattr(_options.inputFd, TCSANOW, &_savedTermios);
  _inputRaw = false;
  if (!_console) return;
  // The sink is replaced before the lines are taken, so that new lines go to the previous sink and
  // not into the buffer being emptied.
  Console::SetSink(_console->previous);
  std::deque<std::pair<LogSeverity, std::string>> lines;
  {
    std::lock_guard guard(_console->lock);
    // Swapped out under the lock and printed after it, since another thread may still be inside
    // the old sink.
    lines.swap(_console->lines);
  }
  // A sink of the program's own got every line as it came; the standard output gets them now.
  if (!_console->previous) {
    for (const auto& [severity, text] : lines) Console::Write(severity, text);
  }
  _console.reset();
}

void TerminalRenderer::Write(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = write(_options.outputFd, bytes.data() + done, bytes.size() - done);
    // A signal handler ran before anything was written: try again. A write that took part of the
    // bytes goes on from `done`.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // The terminal is gone (closed, hung up): stop drawing rather than fail every frame.
      _drawing = false;
      return;
    }
    done += static_cast<size_t>(written);
  }
}

void TerminalRenderer::UpdateSize() {
  int columns = _options.columns, rows = _options.rows;
  struct winsize size {};
  // A size fixed in the options is kept, and the terminal is asked only for what is left open. A
  // terminal that reports nothing or zero ends up as 80 by 24.
  if ((columns <= 0 || rows <= 0) && ioctl(_options.outputFd, TIOCGWINSZ, &size) == 0) {
    if (columns <= 0) columns = size.ws_col;
    if (rows <= 0) rows = size.ws_row;
  }
  if (columns <= 0) columns = 80;
  if (rows <= 0) rows = 24;
  // After a size change the cells on the screen can no longer be matched with those in `_shown`.
  if (columns != _columns || rows != _rows) _fullRedraw = true;
  _columns = columns;
  _rows = rows;
  // The console rows are given up on small terminals, where the UI needs every row.
  const int consoleRows = std::max(0, _options.consoleRows);
  // With 4 console rows, a terminal of 24 rows leaves 20 for the UI. One of 10 rows would leave 6,
  // fewer than 8, so the UI takes all 10 and DrawConsole finds no rows of its own.
  _uiRows = rows - consoleRows >= 8 ? rows - consoleRows : rows;
}

void TerminalRenderer::Render() {
  if (!_drawing) return;
  UpdateSize();
  auto frame = std::make_unique<Frame>(_columns, _rows);
  Compose(*frame);
  const std::string bytes = Diff(*frame);
  if (!bytes.empty()) Write(bytes);
  // The frame just sent is what Diff compares the next one with.
  _shown = std::move(frame);
  _fullRedraw = false;
}

void TerminalRenderer::Compose(Frame& frame) {
  // Later drawing covers earlier drawing, so the labels lie over the canvases. The console lines
  // have rows of their own below both.
  for (Canvas* canvas : Canvas::DrawOrder()) DrawCanvas(frame, *canvas);
  DrawLabels(frame);
  DrawConsole(frame);
}

void TerminalRenderer::DrawLabels(Frame& frame) {
  // At least 1, as the positions are divided by it. On a screen 800 pixels wide with 80 columns, a
  // label at x 100 and 200 wide covers columns 10 to 30.
  const float width = static_cast<float>(std::max(1, Screen::width()));
  const float height = static_cast<float>(std::max(1, Screen::height()));
  const CellRect screen{0, 0, _columns, _uiRows};
  for (const auto& label : GUI::Labels()) {
    // GUI positions count from the top-left corner, as rows do.
    const Area area{label.position.x / width * static_cast<float>(_columns),
                    label.position.y / height * static_cast<float>(_uiRows),
                    (label.position.x + label.position.width) / width * static_cast<float>(_columns),
                    (label.position.y + label.position.height) / height * static_cast<float>(_uiRows)};
    const CellRect box = CellsOf(area).Intersect(screen);
    if (box.empty() || label.text.empty()) continue;
    const Color c = label.style.textColor;
    const auto lines = TextLayout::Wrap(label.text, box.right - box.left);
    for (size_t i = 0; i < lines.size(); ++i) {
      const int row = box.top + static_cast<int>(i);
      if (row >= box.bottom) break;
      int column = box.left;
      for (const auto& glyph : TextLayout::Decode(lines[i].text)) {
        // A glyph without a width, such as a combining mark, has no cell to go to.
        if (glyph.columns == 0) continue;
        if (column >= box.right) break;
        Style style;
        // Text keeps the background already in the cell, and its alpha is mixed into the
        // foreground, because a terminal has no transparency.
        style.bg = frame.At(column, row).style.bg;
        style.fg = Blend(style.bg, Rgb(c), std::clamp(c.a, 0.0f, 1.0f));
        style.bold = label.style.bold;
        frame.Put(column, row, glyph.bytes, glyph.columns, style, box);
        column += glyph.columns;
      }
    }
  }
}

void TerminalRenderer::DrawCanvas(Frame& frame, Canvas& canvas) {
  canvas.UpdatePlacement();
  // The clip starts as the UI rows, which keeps canvases off the console rows and inside the grid
  // that Put indexes.
  DrawNode(frame, *canvas.transform(), canvas, CameraFor(canvas), {0, 0, _columns, _uiRows}, false);
}

void TerminalRenderer::DrawNode(Frame& frame, Transform& node, const Canvas& canvas, Camera* camera, CellRect clip,
                                bool labelDrawnByButton) {
  // The order here is the drawing order: the node's graphics, then its children over them, then
  // its button's caption. `clip` is a copy, so a mask narrows it for this subtree and leaves the
  // siblings alone. PointerInput's search walks nodes and masks the same way.
  if (!CanvasGeometry::InWalkOf(node, canvas)) return;
  GameObject& object = *node.gameObject();
  if (auto mask = object.GetComponent<RectMask2D>(); mask && mask->enabled()) {
    clip = clip.Intersect(CellsOf(AreaOf(node, mask->clipRect(), camera)));
  }
  if (clip.empty()) return;
  for (auto& graphic : object.GetComponents<Graphic>()) {
    if (!graphic->enabled() || graphic->color().a <= 0.01f) continue;
    if (auto* image = dynamic_cast<Image*>(graphic.get())) {
      DrawImage(frame, *image, camera, clip);
    } else if (auto* raw = dynamic_cast<RawImage*>(graphic.get())) {
      DrawRawImage(frame, *raw, camera, clip);
    } else if (auto* text = dynamic_cast<Text*>(graphic.get()); text && !labelDrawnByButton) {
      DrawText(frame, *text, camera, clip);
    }
  }
  auto button = object.GetComponent<Button>();
  const bool drawsLabel = button && button->enabled();
  for (int i = 0; i < node.childCount(); ++i) {
    // Text anywhere below an enabled button is held back, since DrawButton builds the caption from
    // the label and the same words would otherwise appear twice.
    DrawNode(frame, *node.GetChild(i), canvas, camera, clip, labelDrawnByButton || drawsLabel);
  }
  // After the children, so that no image among them covers the caption.
  if (drawsLabel) DrawButton(frame, *button, camera, clip);
}

TerminalRenderer::Area TerminalRenderer::AreaOf(const Transform& node, const Rect& local, Camera* camera) const {
  const Vector3 corners[4] = {node.TransformPoint({local.x, local.y, 0}),
                              node.TransformPoint({local.x, local.y + local.height, 0}),
                              node.TransformPoint({local.x + local.width, local.y + local.height, 0}),
                              node.TransformPoint({local.x + local.width, local.y, 0})};
  const float width = static_cast<float>(std::max(1, Screen::width()));
  const float height = static_cast<float>(std::max(1, Screen::height()));
  // Like CanvasGeometry::ScreenRect this takes the bounds around four corners, but in fractions of
  // cells; CellsOf does the rounding.
  Area area{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (const auto& corner : corners) {
    const Vector3 screen = camera ? camera->WorldToScreenPoint(corner) : corner;
    const float column = screen.x / width * static_cast<float>(_columns);
    // Screen pixels count upwards and rows downwards. With a height of 600 and 20 UI rows, y 600
    // is row 0 and y 450 is row 5.
    const float row = (height - screen.y) / height * static_cast<float>(_uiRows);
    area.left = std::min(area.left, column);
    area.right = std::max(area.right, column);
    area.top = std::min(area.top, row);
    area.bottom = std::max(area.bottom, row);
  }
  return area;
}

TerminalRenderer::CellRect TerminalRenderer::CellsOf(const Area& area) const {
  // Rounding an infinite or NaN edge to an integer has no defined result, so such an area takes no
  // cells.
  if (!std::isfinite(area.left) || !std::isfinite(area.right) || !std::isfinite(area.top) ||
      !std::isfinite(area.bottom)) {
    return {};
  }
  auto span = [](float low, float high, int& first, int& last) {
    constexpr float kLimit = 1e6f;
    low = std::clamp(low, -kLimit, kLimit);
    high = std::clamp(high, -kLimit, kLimit);
    // The edges are rounded, not the size, so neighbours that share an edge neither overlap nor
    // leave a gap: 0 to 2.4 and 2.4 to 5 become cells 0 to 2 and 2 to 5.
    first = static_cast<int>(std::lround(low));
    last = static_cast<int>(std::lround(high));
    // Something thinner than a cell still takes the cell it lies in.
    if (last <= first && high > low) {
      // An area from 2.6 to 2.9 rounds to 3 on both sides and would vanish; its middle, 2.75, puts
      // it in cell 2.
      first = static_cast<int>(std::floor((low + high) * 0.5f));
      last = first + 1;
    }
  };
  CellRect cells;
  span(area.left, area.right, cells.left, cells.right);
  span(area.top, area.bottom, cells.top, cells.bottom);
  return cells;
}

uint32_t TerminalRenderer::Blend(uint32_t below, uint32_t colour, float alpha) const {
  // The real colour of the terminal's default background is not known here, so it is mixed as
  // black.
  if (below == kDefaultColour) below = 0;
  auto mix = [&](int shift) {
    const float a = static_cast<float>(Channel(below, shift)), b = static_cast<float>(Channel(colour, shift));
    // Each channel moves from `below` towards `colour` by the share `alpha`. Half of 0xFF8000 over
    // black gives 128, 64 and 0, which is 0x804000.
    return static_cast<uint32_t>(std::lround(a + (b - a) * alpha)) << shift;
  };
  return mix(16) | mix(8) | mix(0);
}

void TerminalRenderer::DrawImage(Frame& frame, const Image& image, Camera* camera, const CellRect& clip) {
  const RectTransform* rect = image.rectTransform();
  if (!rect) return;
  const Color tint = image.color();
  const auto texture = image.mainTexture();
  const Rect uv = image.spriteUV();
  // The sprite's colour at a share (u, v) of the rectangle, tinted.
  auto sample = [&](float u, float v) {
    // Without a texture the tint alone is the colour.
    Color c = tint;
    if (texture) {
      const Color p = texture->GetPixel(static_cast<int>((uv.x + uv.width * u) * static_cast<float>(texture->width())),
                                        static_cast<int>((uv.y + uv.height * v) * static_cast<float>(texture->height())));
      c = {c.r * p.r, c.g * p.g, c.b * p.b, c.a * p.a};
    }
    return c;
  };
  const CellRect full = CellsOf(AreaOf(*rect, rect->rect(), camera));
  if (full.empty()) return;
  // Samples at cell centres: across 4 columns u runs from 0.125 to 0.875. v is turned over because
  // rows count down and textures count up. The shares refer to the whole rectangle, not the
  // clipped one, so a mask hides part of the picture without shifting the rest.
  auto shareOf = [&](int column, int row) {
    const float u = (static_cast<float>(column - full.left) + 0.5f) / static_cast<float>(full.right - full.left);
    const float v = 1 - (static_cast<float>(row - full.top) + 0.5f) / static_cast<float>(full.bottom - full.top);
    return std::pair{u, v};
  };

  if (image.type() == Image::Type::Filled) {
    // A bar: whole cells, a partial cell at the end of a fill from the left or bottom, a track beyond.
    const bool horizontal = image.fillMethod() == Image::FillMethod::Horizontal;
    const bool fromFar = image.fillOrigin() == Image::Origin::RightOrTop;
    const int length = horizontal ? full.right - full.left : full.bottom - full.top;
    // A bar 10 cells long at 0.43 has 4.3 filled cells: indexes 0 to 3 are full, index 4 has a
    // cover of 0.3, which rounds to 2 eighths, and the rest is track.
    const float filled = image.fillAmount() * static_cast<float>(length);
    for (int row = full.top; row < full.bottom; ++row) {
      for (int column = full.left; column < full.right; ++column) {
        // The index counts from the end where the fill starts: from the left, or from the bottom
        // row upwards. A fill from the far end turns it round.
        int index = horizontal ? column - full.left : full.bottom - 1 - row;
        if (fromFar) index = length - 1 - index;
        const float cover = std::clamp(filled - static_cast<float>(index), 0.0f, 1.0f);
        const auto [u, v] = shareOf(column, row);
        const Color c = sample(u, v);
        // This loop covers the whole bar, including cells off the grid, which have no background
        // to read; Put then drops them.
        Cell* under = row >= 0 && row < frame.rows() && column >= 0 && column < frame.columns() ? &frame.At(column, row) : nullptr;
        Style style;
        style.bg = under ? under->style.bg : kDefaultColour;
        style.fg = Blend(style.bg, Rgb(c), std::clamp(c.a, 0.0f, 1.0f));
        const int eighths = static_cast<int>(std::lround(cover * 8));
        const char* glyph;
        if (eighths >= 8) {
          glyph = kFull;
        } else if (eighths > 0 && !fromFar) {
          glyph = horizontal ? kEighths[eighths] : kLowerEighths[eighths];
        } else if (eighths >= 4) {
          // The partial blocks grow from the left or the bottom, so they do not suit a fill from
          // the far end. Its last cell is rounded instead: full from half a cell on, track below
          // that.
          glyph = kFull;
        } else {
          glyph = kTrack;
          style.faint = true;
        }
        frame.Put(column, row, glyph, 1, style, clip);
      }
    }
    return;
  }

  // Cut to the grid as well as the clip, because the loop reads cells directly.
  const CellRect cells = full.Intersect(clip).Intersect({0, 0, frame.columns(), frame.rows()});
  for (int row = cells.top; row < cells.bottom; ++row) {
    for (int column = cells.left; column < cells.right; ++column) {
      const auto [u, v] = shareOf(column, row);
      const Color c = sample(u, v);
      const float alpha = std::clamp(c.a, 0.0f, 1.0f);
      if (alpha <= 0.01f) continue;
      Cell& cell = frame.At(column, row);
      if (alpha >= 0.99f) {
        // Opaque: covers whatever was drawn below.
        Style style;
        style.bg = Rgb(c);
        frame.Put(column, row, " ", 1, style, clip);
        continue;
      }
      // See-through: what lies below shows, shaded by the image.
      cell.style.bg = Blend(cell.style.bg, Rgb(c), alpha);
      if (cell.style.fg != kDefaultColour || _colour != Colour::None) {
        // The character below stays and is shaded along with its background. Text in the
        // terminal's default colour has no known value, so light grey is mixed in its place.
        cell.style.fg = Blend(cell.style.fg == kDefaultColour ? 0xC0C0C0 : cell.style.fg, Rgb(c), alpha);
      }
      // Without colours the shade would not show at all, so an image of some strength marks the
      // cell as faint.
      if (_colour == Colour::None && alpha >= 0.3f) cell.style.faint = true;
    }
  }
}

void TerminalRenderer::DrawRawImage(Frame& frame, const RawImage& image, Camera* camera, const CellRect& clip) {
  const RectTransform* rect = image.rectTransform();
  if (!rect) return;
  // A texture of another kind gives null here and is drawn as the plain tint.
  const auto texture = std::dynamic_pointer_cast<Texture2D>(image.texture());
  const Rect uv = image.uvRect();
  const Color tint = image.color();
  const CellRect full = CellsOf(AreaOf(*rect, rect->rect(), camera));
  const CellRect cells = full.Intersect(clip).Intersect({0, 0, frame.columns(), frame.rows()});
  for (int row = cells.top; row < cells.bottom; ++row) {
    for (int column = cells.left; column < cells.right; ++column) {
      Color c = tint;
      if (texture) {
        const float u = (static_cast<float>(column - full.left) + 0.5f) / static_cast<float>(full.right - full.left);
        const float v = 1 - (static_cast<float>(row - full.top) + 0.5f) / static_cast<float>(full.bottom - full.top);
        const Color p = texture->GetPixel(static_cast<int>((uv.x + uv.width * u) * static_cast<float>(texture->width())),
                                          static_cast<int>((uv.y + uv.height * v) * static_cast<float>(texture->height())));
        c = {c.r * p.r, c.g * p.g, c.b * p.b, c.a * p.a};
      }
      const float alpha = std::clamp(c.a, 0.0f, 1.0f);
      if (alpha <= 0.01f) continue;
      Cell& cell = frame.At(column, row);
      if (alpha >= 0.99f) {
        Style style;
        style.bg = Rgb(c);
        frame.Put(column, row, " ", 1, style, clip);
      } else {
        // The character in the cell keeps its own colour here; only the background is shaded.
        cell.style.bg = Blend(cell.style.bg, Rgb(c), alpha);
      }
    }
  }
}

void TerminalRenderer::DrawText(Frame& frame, const Text& text, Camera* camera, const CellRect& clip) {
  const RectTransform* rect = text.rectTransform();
  if (!rect || text.text().empty()) return;
  const CellRect box = CellsOf(AreaOf(*rect, rect->rect(), camera));
  if (box.empty()) return;
  const int width = std::max(1, box.right - box.left);
  const auto lines = TextLayout::Wrap(text.text(), width);
  // The first row below is rounded down, also when it is negative: 4 lines in a box of 1 row, with
  // a Row value of 1, start at floor(-1.5), so 2 rows above the box.
  const int count = static_cast<int>(lines.size());
  // Text that needs more rows than its rectangle has spills over evenly for centred text, as on a
  // screen whose text does not fit.
  const int top = box.top + static_cast<int>(std::floor((box.bottom - box.top - count) * Text::Row(text.alignment()) * 0.5));
  const Color c = text.color();
  for (int i = 0; i < count; ++i) {
    const auto& line = lines[static_cast<size_t>(i)];
    // A Column value of 1 puts half of the spare columns in front: a line of 7 in a width of 20
    // leaves 13, and floor(6.5) moves it by 6.
    int column = box.left + static_cast<int>(std::floor((width - line.columns) * Text::Column(text.alignment()) * 0.5));
    const int row = top + i;
    for (const auto& glyph : TextLayout::Decode(line.text)) {
      if (glyph.columns == 0) continue;
      // Lines may spill out of the box and off the grid. The test protects the read of the
      // background, and Put applies the clip after it.
      if (row >= 0 && row < frame.rows() && column >= 0 && column < frame.columns()) {
        Style style;
        style.bg = frame.At(column, row).style.bg;
        style.fg = Blend(style.bg, Rgb(c), std::clamp(c.a, 0.0f, 1.0f));
        frame.Put(column, row, glyph.bytes, glyph.columns, style, clip);
      }
      // Also advances over glyphs that were not drawn, so the rest of a line that starts off the
      // left edge lands in its place.
      column += glyph.columns;
    }
  }
}

void TerminalRenderer::DrawButton(Frame& frame, const Button& button, Camera* camera, const CellRect& clip) {
  const auto* rect = dynamic_cast<const RectTransform*>(button.transform());
  if (!rect) return;
  const CellRect box = CellsOf(AreaOf(*rect, rect->rect(), camera));
  if (box.empty()) return;
  auto label = button.gameObject()->GetComponentInChildren<Text>();
  std::string caption = "[ ";
  if (label && label->enabled() && !label->text().empty()) caption += label->text();
  const std::string hint = ShortcutHint(button);
  // More than the two characters of "[ " means that a label went in. "Save" with the hint
  // "Enter/y" becomes "[ Save (Enter/y) ]", and without a label it is "[ (Enter/y) ]".
  if (!hint.empty()) caption += (caption.size() > 2 ? " (" : "(") + hint + ")";
  caption += " ]";
  // One line: the label's own line breaks do not fit a button.
  std::replace(caption.begin(), caption.end(), '\n', ' ');
  const int columns = TextLayout::Columns(caption);
  // A caption wider than its button sticks out on both sides: 18 columns in a box of 10 start 4
  // columns to its left. The clip is the mask's, not the button's, so the ends still show.
  int column = box.left + (box.right - box.left - columns) / 2;
  const int row = box.top + (box.bottom - box.top - 1) / 2;
  const Color c = label ? label->color() : Color{1, 1, 1, 1};
  for (const auto& glyph : TextLayout::Decode(caption)) {
    if (glyph.columns == 0) continue;
    if (row >= 0 && row < frame.rows() && column >= 0 && column < frame.columns()) {
      Style style;
      style.bg = frame.At(column, row).style.bg;
      style.fg = Blend(style.bg, Rgb(c), std::clamp(c.a, 0.0f, 1.0f));
      style.bold = button.IsSubmit();
      style.faint = !button.IsInteractable();
      frame.Put(column, row, glyph.bytes, glyph.columns, style, clip);
    }
    column += glyph.columns;
  }
}

void TerminalRenderer::DrawConsole(Frame& frame) {
  const int rows = _rows - _uiRows;
  if (rows <= 0) return;
  std::vector<std::pair<LogSeverity, std::string>> latest;
  {
    if (!_console) return;
    // Other threads may log at this moment. The latest lines are copied under the lock and drawn
    // after it is released.
    std::lock_guard guard(_console->lock);
    const size_t count = std::min(_console->lines.size(), static_cast<size_t>(rows));
    latest.assign(_console->lines.end() - static_cast<std::ptrdiff_t>(count), _console->lines.end());
  }
  const CellRect area{0, _uiRows, _columns, _rows};
  for (size_t i = 0; i < latest.size(); ++i) {
    const auto& [severity, text] = latest[i];
    Style style;
    style.faint = severity == LogSeverity::Info;
    if (severity == LogSeverity::Warning) style.fg = 0xD7AF00;
    if (severity == LogSeverity::Error) style.fg = 0xD75F5F;
    // The lines sit at the bottom with the newest last: 2 lines on a terminal of 24 rows go to
    // rows 22 and 23.
    const int row = _rows - static_cast<int>(latest.size()) + static_cast<int>(i);
    int column = 0;
    // One row per entry, so a message of several lines shows just its first.
    const std::string firstLine = text.substr(0, text.find('\n'));
    for (const auto& glyph : TextLayout::Decode(firstLine)) {
      if (glyph.columns == 0) continue;
      if (column + glyph.columns > _columns) break;
      frame.Put(column, row, glyph.bytes, glyph.columns, style, area);
      column += glyph.columns;
    }
  }
}

std::string TerminalRenderer::StyleCode(const Style& style) const {
  // Begins with a reset, so the code does not depend on the style before it, and a default colour
  // is had by leaving it out. Bold text in 0xD7AF00 with true colour becomes
  // ESC[0;1;38;2;215;175;0m.
  std::string code = "\x1b[0";
  if (style.bold) code += ";1";
  if (style.faint) code += ";2";
  auto colour = [&](uint32_t rgb, bool foreground) {
    if (rgb == kDefaultColour || _colour == Colour::None) return;
    if (_colour == Colour::TrueColour) {
      code += foreground ? ";38;2;" : ";48;2;";
      code += std::to_string(Channel(rgb, 16)) + ";" + std::to_string(Channel(rgb, 8)) + ";" + std::to_string(Channel(rgb, 0));
    } else {
      code += (foreground ? ";38;5;" : ";48;5;") + std::to_string(Palette256(rgb));
    }
  };
  colour(style.fg, true);
  colour(style.bg, false);
  return code + "m";
}

std::string TerminalRenderer::Diff(const Frame& frame) {
  std::string out;
  // Cell by cell comparison needs a shown frame of the same size; otherwise the screen is cleared
  // and built up from blank.
  const bool full = _fullRedraw || !_shown || _shown->columns() != frame.columns() || _shown->rows() != frame.rows();
  if (full) out += "\x1b[0m\x1b[2J";
  int cursorColumn = -1, cursorRow = -1;
  // Empty at first, so the first changed cell sends its style whatever the terminal was left with.
  std::optional<Style> current;
  for (int row = 0; row < frame.rows(); ++row) {
    for (int column = 0; column < frame.columns(); ++column) {
      const Cell& cell = frame.At(column, row);
      if (cell.continuation) continue;
      const bool wide = column + 1 < frame.columns() && frame.At(column + 1, row).continuation;
      bool changed = full || !(cell == _shown->At(column, row));
      // A wide character is printed through its left cell, so a change in the right cell alone
      // must also print it again.
      if (!changed && wide) changed = !(frame.At(column + 1, row) == _shown->At(column + 1, row));
      // A blank, unstyled cell after a full clear is already what the terminal shows.
      if (full && cell == Cell{}) changed = false;
      if (!changed) continue;
      // Printing moves the cursor along by itself, so a run of changed cells needs one position in
      // front. Terminal positions count from 1: column 4 of row 2 is ESC[3;5H.
      if (cursorRow != row || cursorColumn != column) {
        out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
      }
      if (!current || !(*current == cell.style)) {
        out += StyleCode(cell.style);
        current = cell.style;
      }
      out += cell.glyph;
      cursorRow = row;
      cursorColumn = column + (wide ? 2 : 1);
      // Past the last column the terminal's cursor position is uncertain: place it again.
      if (cursorColumn >= frame.columns()) cursorColumn = -1;
    }
  }
  // Leaves no style behind. An unchanged frame gives an empty string, and Render then writes
  // nothing.
  if (!out.empty()) out += "\x1b[0m";
  return out;
}

std::vector<std::string> TerminalRenderer::Lines() const {
  std::vector<std::string> lines;
  if (!_shown) return lines;
  for (int row = 0; row < _shown->rows(); ++row) {
    std::string line;
    for (int column = 0; column < _shown->columns(); ++column) {
      const Cell& cell = _shown->At(column, row);
      // A continuation has no text of its own, so a wide character appears once in the line.
      if (!cell.continuation) line += cell.glyph;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}

void TerminalRenderer::PollInput() {
  if (_drawing) {
    std::string bytes;
    struct pollfd ready {_options.inputFd, POLLIN, 0};
    // A timeout of zero only asks whether bytes are waiting. The loop takes all that are there, as
    // a burst of keys can exceed one buffer.
    while (poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN)) {
      char buffer[256];
      const ssize_t count = read(_options.inputFd, buffer, sizeof buffer);
      if (count <= 0) break;
      bytes.append(buffer, static_cast<size_t>(count));
    }
    // Called without new bytes too: an escape held back from the last frame counts as the Esc key
    // only when nothing has arrived.
    DecodeKeys(bytes);
  }
  AnswerPrompt();
}

void TerminalRenderer::DecodeKeys(const std::string& arrived) {
  std::string bytes = _pendingInput + arrived;
  _pendingInput.clear();
  // An escape byte alone at the end may be the start of a sequence split across reads: it waits one
  // frame, and counts as the Esc key when nothing follows.
  if (!bytes.empty() && bytes.back() == '\x1b' && !arrived.empty()) {
    _pendingInput = "\x1b";
    bytes.pop_back();
  }
  std::vector<KeyEvent> keys;
  size_t i = 0;
  while (i < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == 0x1b) {
      if (i + 1 < bytes.size() && (bytes[i + 1] == '[' || bytes[i + 1] == 'O')) {
        // Skips the parameters up to the final byte, which lies between 0x40 and 0x7E. ESC[1;5C
        // passes over "1;5" and stops at C, which is arrows[2], the right arrow. Sequences with
        // another ending are taken in without a key event.
        size_t end = i + 2;
        while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
        const char final = end < bytes.size() ? bytes[end] : '\0';
        const KeyCode arrows[] = {KeyCode::UpArrow, KeyCode::DownArrow, KeyCode::RightArrow, KeyCode::LeftArrow};
        if (final >= 'A' && final <= 'D') keys.push_back({arrows[final - 'A'], 0});
        i = end + 1;
        continue;
      }
      // An escape before any other byte is the Esc key by itself, and the byte after it is decoded
      // on its own.
      keys.push_back({KeyCode::Escape, 0});
      ++i;
      continue;
    }
    if (byte == '\r' || byte == '\n') {
      keys.push_back({KeyCode::Return, 0});
      // "\r\n" from a terminal that still translates is one Enter.
      i += (byte == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ? 2 : 1;
      continue;
    }
    if (byte == 0x7F || byte == 0x08) {
      keys.push_back({KeyCode::Backspace, 0});
      ++i;
      continue;
    }
    if (byte == '\t') {
      keys.push_back({KeyCode::Tab, 0});
      ++i;
      continue;
    }
    // The remaining control bytes have no key here and are passed over.
    if (byte < 0x20) {
      ++i;
      continue;
    }
    // Four bytes hold the longest UTF-8 character. More than one may be decoded from them, but
    // just the first is used.
    const auto glyphs = TextLayout::Decode(std::string_view(bytes).substr(i, std::min<size_t>(4, bytes.size() - i)));
    keys.push_back({KeyCode::Character, glyphs.front().codePoint});
    // At bytes that do not decode, moves on by one, so that the next valid character is still
    // found.
    i += glyphs.front().codePoint == 0xFFFD ? 1 : glyphs.front().bytes.size();
  }
  for (const auto& key : keys) EventSystem::PressKey(key);
}

void TerminalRenderer::AnswerPrompt() {
  const EventSystem::Prompt prompt = EventSystem::OpenPrompt();
  if (!prompt) {
    // Forgets the last report, so a prompt that opens later on the same button is reported again.
    _reportedPrompt = 0;
    return;
  }
  // This button stands for the prompt: its instance id tells whether the warning below has already
  // been given.
  const Button* button = prompt.submit ? prompt.submit : prompt.cancel;
  const auto answer = EventSystem::autoAnswer();
  if (answer) {
    // Taken before the answer, which may close the prompt.
    const std::string message = prompt.Message();
    if (EventSystem::AnswerPrompt()) {
      Console::Log("Prompt \"" + message + "\" answered: " + (*answer == PromptAnswer::Ok ? "ok" : "cancel"));
      return;
    }
  }
  // With a terminal and no given answer the user replies by key, so there is nothing to report. In
  // the other cases this step runs every frame while the prompt stays open, and the id keeps the
  // warning to one.
  if ((_drawing && !answer) || button->GetInstanceID() == _reportedPrompt) return;
  _reportedPrompt = button->GetInstanceID();
  if (answer) {
    Console::LogWarning("The prompt \"" + prompt.Message() + "\" has no " +
                        (*answer == PromptAnswer::Ok ? "ok" : "cancel") + " button for the given answer");
    return;
  }
  Console::LogWarning("A prompt waits for an answer and there is no terminal to ask: \"" + prompt.Message() +
                      "\". Start the program with --answer ok or --answer cancel to answer prompts.");
}

}  // namespace Host
