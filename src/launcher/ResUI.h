#pragma once
// The base of every launcher panel: its canvas, the UI layer it is placed in, and the open/close calls
// the panel manager routes.
#include <any>

#include "host/scene/Behaviour.h"
#include "host/ui/Canvas.h"
#include "host/scene/Ref.h"
#include "ui/UIRoot.h"

namespace Velk::NoHotFix {

class ResUI : public Host::Behaviour {
 public:
  Host::Ref<Host::Canvas> Canvas;
  DarozEzud::UILayer Layer = DarozEzud::UILayer::BACKGROUND;

  // Activates the panel's object, then OnOpen.
  void Open(const std::any& context);
  // Hides the panel; with `isDestroy` the manager also forgets and destroys it.
  void Close(bool isDestroy);
  // Runs on every open.
  virtual void OnOpen(const std::any& context);

  template <class V>
  void Fields(V& v) {
    v("Canvas", Canvas);
    v("Layer", Layer);
  }
};

}  // namespace Velk::NoHotFix
