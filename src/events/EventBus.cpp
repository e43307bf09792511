#include "events/EventBus.h"

#include <algorithm>
#include <exception>
#include <string>

#include "diagnostics/Log.h"
#include "util/Exceptions.h"

namespace DarozEzud {

namespace {

std::string FailurePrefix(std::uint16_t eventId, const EventDelegate::Handler& handler) {
  return "EventBus.Notify(" + std::to_string(eventId) + ") Error: \nOccur: " + handler.DeclaringClass() +
         "::" + handler.Name() + ",\n";
}

}  // namespace

void EventBus::AddObserver(std::uint16_t eventId, const EventDelegate& handler) {
  auto& list = _dic[eventId];
  if (!list) list = std::make_shared<ListenerList>();
  list->entries.push_back(handler);
  ++list->version;
}

void EventBus::RemoveObserver(std::uint16_t eventId, const EventDelegate& handler) {
  const auto found = _dic.find(eventId);
  if (found == _dic.end()) return;
  ListenerList& list = *found->second;
  const auto entry = std::find(list.entries.begin(), list.entries.end(), handler);
  if (entry == list.entries.end()) return;
  list.entries.erase(entry);
  ++list.version;
  if (list.entries.empty()) _dic.erase(found);
}

void EventBus::Notify(std::uint16_t eventId) { Notify(eventId, nullptr); }

void EventBus::Notify(std::uint16_t eventId, EventObject* obj) {
  const auto found = _dic.find(eventId);
  if (found == _dic.end()) return;
  // From here on only the list is touched: a listener may destroy this bus.
  const std::shared_ptr<ListenerList> list = found->second;
  const std::uint64_t version = list->version;
  for (std::size_t i = 0; i < list->entries.size(); ++i) {
    // A copy, so that a listener that removes itself is not freed while it runs.
    const EventDelegate entry = list->entries[i];
    if (entry) Dispatch(eventId, entry, obj);
    if (list->version != version) {
      throw InvalidOperationException("Collection was modified; enumeration operation may not execute.");
    }
  }
}

void EventBus::Dispose() { _dic.clear(); }

void EventBus::Dispatch(std::uint16_t eventId, const EventDelegate& entry, EventObject* obj) {
  // Handlers are called one by one so that a failure names the handler that failed; as with a single
  // call of a combined listener, its later handlers do not run.
  for (const EventDelegate::Handler& handler : entry.Handlers()) {
    try {
      handler.Invoke(obj);
    } catch (const std::exception& failure) {
      DZ_LOG_EXCEPTION(FailurePrefix(eventId, handler), failure);
      return;
    } catch (...) {
      DZ_LOG_ERROR("{0} [Exception] unknown exception", FailurePrefix(eventId, handler));
      return;
    }
  }
}

}  // namespace DarozEzud
