#pragma once
// Draws the UI in a desktop window and turns the mouse, touches and keys into the UI's input. On frames
// that render, every open canvas is drawn in sorting order: the screen the game sees (Screen::width()
// by height(), laid out by the canvases' own scaling from their reference resolution) is scaled into
// the window whole, centred. Images and raw images are drawn from their textures with their tint and
// alpha, filled images as the filled share of their sprite, texts in a real font (one with CJK
// coverage by default) aligned in their rectangles, controls with the tint of their state (pressed,
// under the pointer, not interactable), and masks clip what lies under them. The GUI labels of the
// frame's OnGUI pass go on top.
//
// A click on a control goes to it as a pointer event (see PointerInput), a drag to the scroll view
// under it; Enter, Esc, Backspace, Tab, the arrows and typed characters are delivered as keys, as the
// terminal renderer does. F12 writes the next frame to kScreenshotFolder in the persistent data folder
// as frame-N.png. Closing the window quits the application. Uses the graphics card where there
// is one and draws in software otherwise. Part of the window library (see WindowLibrary): code that
// constructs one links that library.
#include <memory>
#include <string>

#include "host/assets/PngImage.h"
#include "host/render/PointerInput.h"
#include "host/render/Renderer.h"

namespace Host {

class Player;

class WindowRenderer final : public Renderer {
 public:
  // Debian's font with CJK coverage, used when the game names none.
  static constexpr const char* kDefaultFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
  static constexpr const char* kScreenshotFolder = "Screenshots";
  // The longest side a window gets when its size is left to the renderer.
  static constexpr int kLargestSide = 1280;

  struct Options {
    // The window's size in pixels; 0 fits the screen's shape into the display (at most kLargestSide).
    int width = 0;
    int height = 0;
    // Draws in software even where a graphics card is present.
    bool software = false;
    // The window is not shown (benchmarks, tests); it still draws and can be captured.
    bool hidden = false;
    // A TrueType or TrueType-collection file; empty takes kDefaultFont.
    std::string fontPath;
    std::string title = "DarozEzud";
    // Opens the sound output for the renderer's lifetime; a machine without one plays silently, with a
    // warning.
    bool sound = true;
  };

  // Opens the window and adds the render hook and the input step to `player`. Throws
  // std::runtime_error when no window can be opened or the font cannot be read.
  explicit WindowRenderer(Player& player);
  WindowRenderer(Player& player, Options options);
  ~WindowRenderer() override;
  WindowRenderer(const WindowRenderer&) = delete;
  WindowRenderer& operator=(const WindowRenderer&) = delete;

  bool drawing() const override { return true; }
  bool ScreenshotAt(long frame, std::string path, std::string* error) override;

  // Draws the frame now (the render hook).
  void Render();
  // Handles the window's events and answers an open prompt (the input step).
  void PollInput();

  // Frames drawn so far.
  long framesDrawn() const;
  // The last frame drawn, as the window shows it.
  PngImage Capture() const;
  // The window's size in pixels.
  int width() const;
  int height() const;
  // Where a screen point (origin bottom-left) lies in the window (origin top-left), and back.
  Vector2 ScreenToWindow(Vector2 screen) const;
  Vector2 WindowToScreen(Vector2 window) const;
  // Whether the renderer draws in software.
  bool software() const;

  PointerInput& pointer();

 private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

}  // namespace Host
