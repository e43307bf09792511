#include "host/ui/GUI.h"

#include <stdexcept>
#include <thread>

namespace Host {
namespace {

struct GuiState {
  std::vector<GUI::DrawnLabel> labels;
  bool inPass = false;
  std::thread::id passThread;
};

GuiState& State() {
  static GuiState state;
  return state;
}

}  // namespace

void GUI::Label(const Rect& position, std::string_view text, const GUIStyle& style) {
  auto& state = State();
  // A label from another thread while the main thread is in its pass would race with the renderer.
  if (!state.inPass || state.passThread != std::this_thread::get_id()) {
    throw std::logic_error("GUI::Label: labels can only be drawn from OnGUI, on the main thread");
  }
  state.labels.push_back({position, std::string(text), style});
}

const std::vector<GUI::DrawnLabel>& GUI::Labels() { return State().labels; }

GUI::Pass::Pass() {
  auto& state = State();
  state.labels.clear();
  state.inPass = true;
  state.passThread = std::this_thread::get_id();
}

GUI::Pass::~Pass() { State().inPass = false; }

void GUI::Clear() { State().labels.clear(); }

}  // namespace Host
