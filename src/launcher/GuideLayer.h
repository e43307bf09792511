#pragma once
// A marker the game's content places where guide overlays go; it has no behaviour of its own.
#include "host/scene/Behaviour.h"

namespace Velk::NoHotFix {

class GuideLayer : public Host::Behaviour {};

}  // namespace Velk::NoHotFix
