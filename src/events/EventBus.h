#pragma once
// A synchronous publish/subscribe hub keyed by 16-bit event ids. A notification calls the id's
// listeners in registration order on the calling thread; a failing listener is logged and the others
// still run. Not synchronised: use one bus from one thread.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "events/EventDelegate.h"
#include "events/IEventBus.h"

namespace DarozEzud {

class EventBus final : public IEventBus {
 public:
  EventBus() = default;
  EventBus(const EventBus&) = delete;
  EventBus& operator=(const EventBus&) = delete;

  // Appends the listener, duplicates included; an empty delegate takes a place and is skipped.
  void AddObserver(std::uint16_t eventId, const EventDelegate& handler) override;
  // Removes the first listener equal to `handler`; an id left without listeners is forgotten.
  void RemoveObserver(std::uint16_t eventId, const EventDelegate& handler) override;
  void Notify(std::uint16_t eventId) override;
  // Raises InvalidOperationException when a listener adds or removes a listener of the same id: the
  // listeners after that change are not called.
  void Notify(std::uint16_t eventId, EventObject* obj) override;
  // Forgets every id and listener. A notification in progress finishes over the listeners it started with.
  void Dispose();

 private:
  struct ListenerList {
    std::vector<EventDelegate> entries;
    // Counts changes, so that a dispatch can tell that its list changed under it.
    std::uint64_t version = 0;
  };

  void Dispatch(std::uint16_t eventId, const EventDelegate& entry, EventObject* obj);

  // Lists are shared with the dispatches walking them: a listener may remove its id, dispose the bus
  // or drop the bus altogether while the walk still needs the list.
  std::unordered_map<std::uint16_t, std::shared_ptr<ListenerList>> _dic;
};

}  // namespace DarozEzud
