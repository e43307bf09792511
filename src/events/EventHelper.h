#pragma once
// The application-wide event bus behind static calls. Game code calls Init once before anything else;
// until then every call raises NullReferenceException.
#include <cstdint>
#include <memory>

#include "events/EventBus.h"

namespace DarozEzud {

class EventHelper {
 public:
  EventHelper() = delete;

  // Starts a fresh bus; an earlier bus and its listeners are dropped.
  static void Init();
  static void AddObserver(std::uint16_t domainEvent, const EventDelegate& handler);
  static void RemoveObserver(std::uint16_t domainEvent, const EventDelegate& handler);
  static void Notify(std::uint16_t domainEvent);
  static void Notify(std::uint16_t domainEvent, EventObject* obj);
  static void Dispose();

 private:
  // The bus, held for the length of the caller's statement: a listener that calls Init during a
  // notification leaves the running dispatch a live bus.
  static std::shared_ptr<EventBus> Bus();

  static std::shared_ptr<EventBus> _eventBus;
};

}  // namespace DarozEzud
