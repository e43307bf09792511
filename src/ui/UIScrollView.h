#pragma once
// The framework's a scroll view: the engine widget as it is, marked as one of the framework's components.
#include "host/ui/ScrollRect.h"
#include "ui/IGoComponent.h"

namespace DarozEzud {

class UIScrollView : public Host::ScrollRect, public IGoComponent {};

}  // namespace DarozEzud
