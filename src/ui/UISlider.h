#pragma once
// The framework's a slider: the engine widget as it is, marked as one of the framework's components.
#include "host/ui/Slider.h"
#include "ui/IGoComponent.h"

namespace DarozEzud {

class UISlider : public Host::Slider, public IGoComponent {};

}  // namespace DarozEzud
