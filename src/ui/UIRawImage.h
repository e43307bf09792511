#pragma once
// The framework's a raw image (a whole texture): the engine widget as it is, marked as one of the framework's components.
#include "host/ui/RawImage.h"
#include "ui/IGoComponent.h"

namespace DarozEzud {

class UIRawImage : public Host::RawImage, public IGoComponent {};

}  // namespace DarozEzud
