#pragma once
// A widget that fills its rectangle by tiling one sprite; Refresh applies the current sprite and sizes.
#include "ui/IGoComponent.h"

namespace DarozEzud {

class IUITileImage : public IGoComponent {
 public:
  virtual void Refresh() = 0;
};

}  // namespace DarozEzud
