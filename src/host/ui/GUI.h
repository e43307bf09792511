#pragma once
// The immediate-mode GUI: labels that behaviours draw from their OnGUI hook. The labels of a frame are
// collected in its OnGUI pass and kept until its render hooks have run, so that a renderer draws them
// on top of the UI; at any other time the list is empty. Main thread only.
#include <string>
#include <string_view>
#include <vector>

#include "host/platform/Math.h"

namespace Host {

// How a label looks. Font size 0 takes the default size; a text renderer draws every size alike.
struct GUIStyle {
  int fontSize = 0;
  bool bold = false;
  Color textColor{1, 1, 1, 1};
};

class GUI {
 public:
  // A label drawn in this frame's OnGUI pass; `position` is in screen pixels from the top-left corner.
  struct DrawnLabel {
    Rect position;
    std::string text;
    GUIStyle style;
  };

  // Draws `text` inside `position`. Throws std::logic_error outside an OnGUI pass, where a label would
  // show nowhere.
  static void Label(const Rect& position, std::string_view text, const GUIStyle& style = {});

  // The labels of the current frame in drawing order: those of its OnGUI pass, until its render hooks
  // have run.
  static const std::vector<DrawnLabel>& Labels();

  // The frame loop's side: a pass drops the previous labels and accepts new ones while it is open;
  // Clear drops them once the frame has been rendered.
  class Pass {
   public:
    Pass();
    ~Pass();
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
  };
  static void Clear();
};

}  // namespace Host
