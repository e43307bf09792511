#pragma once
// The publishing side of an event hub: a notification reaches every listener of its id.
#include <cstdint>

namespace DarozEzud {

class EventObject;

class IEventDispatcher {
 public:
  virtual ~IEventDispatcher() = default;
  virtual void Notify(std::uint16_t domainEvent) = 0;
  // `obj` is lent to the listeners for the length of the call; it may be null.
  virtual void Notify(std::uint16_t domainEvent, EventObject* obj) = 0;
};

}  // namespace DarozEzud
