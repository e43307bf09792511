#pragma once
// The framework's a rectangular clipping mask: the engine widget as it is, marked as one of the framework's components.
#include "host/ui/RectMask2D.h"
#include "ui/IGoComponent.h"

namespace DarozEzud {

class UIRectMask : public Host::RectMask2D, public IGoComponent {};

}  // namespace DarozEzud
