#pragma once
// An event hub that both registers listeners and publishes to them.
#include "events/IEventDispatcher.h"
#include "events/IEventListener.h"

namespace DarozEzud {

class IEventBus : public IEventListener, public IEventDispatcher {};

}  // namespace DarozEzud
