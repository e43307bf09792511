#pragma once
// The registering side of an event hub: listeners subscribe to and unsubscribe from event ids.
#include <cstdint>

#include "events/EventDelegate.h"

namespace DarozEzud {

class IEventListener {
 public:
  virtual ~IEventListener() = default;
  virtual void AddObserver(std::uint16_t domainEvent, const EventDelegate& handler) = 0;
  virtual void RemoveObserver(std::uint16_t domainEvent, const EventDelegate& handler) = 0;
};

}  // namespace DarozEzud
