/*
 * Forwards static calls to one shared bus, fetched through Bus, which throws until Init has run.
 */
#include "events/EventHelper.h"

#include "util/Exceptions.h"

namespace DarozEzud {

std::shared_ptr<EventBus> EventHelper::_eventBus;

void EventHelper::Init() { _eventBus = std::make_shared<EventBus>(); }

std::shared_ptr<EventBus> EventHelper::Bus() {
  if (!_eventBus) throw NullReferenceException();
  return _eventBus;
}

void EventHelper::AddObserver(std::uint16_t domainEvent, const EventDelegate& handler) {
  Bus()->AddObserver(domainEvent, handler);
}

void EventHelper::RemoveObserver(std::uint16_t domainEvent, const EventDelegate& handler) {
  Bus()->RemoveObserver(domainEvent, handler);
}

void EventHelper::Notify(std::uint16_t domainEvent) { Notify(domainEvent, nullptr); }

void EventHelper::Notify(std::uint16_t domainEvent, EventObject* obj) {
  Bus()->Notify(domainEvent, obj);
}

// Empties the bus but keeps it, so observers can be added afterwards without another Init.
void EventHelper::Dispose() { Bus()->Dispose(); }

}  // namespace DarozEzud
