#pragma once
// What draws the frames the player renders and brings in the user's input: the terminal, a window, or
// nothing for headless runs. The player owns the renderer it is given; a renderer adds its render hook
// and its input step to the player when it is made and takes them away when it goes.
#include <string>

namespace Host {

class Renderer {
 public:
  virtual ~Renderer() = default;

  // Whether frames reach a display.
  virtual bool drawing() const = 0;
  // Asks for the frame with this number (counted from 1 over the frames this renderer drew) to be
  // written to `path` as a PNG image. False with `error` set when this renderer has no pixels to write.
  virtual bool ScreenshotAt(long frame, std::string path, std::string* error) = 0;
};

}  // namespace Host
