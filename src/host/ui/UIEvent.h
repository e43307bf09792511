#pragma once
// The event a widget raises (a click, a new value): listeners added from code, called in the order
// added. A listener may add or remove listeners while the event runs; the change applies from the next
// call. A listener that throws is reported on the console and the others still run.
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "host/scene/Lifecycle.h"

namespace Host {

template <class... Args>
class UIEvent {
 public:
  using Listener = std::function<void(Args...)>;

  // The id that RemoveListener takes.
  int AddListener(Listener listener) {
    int id = _nextId++;
    _listeners.push_back({id, std::make_shared<Listener>(std::move(listener))});
    return id;
  }
  void RemoveListener(int id) {
    std::erase_if(_listeners, [id](const Entry& entry) { return entry.id == id; });
  }
  void RemoveAllListeners() { _listeners.clear(); }
  size_t listenerCount() const { return _listeners.size(); }

  void Invoke(Args... args) const {
    const auto snapshot = _listeners;
    for (const auto& entry : snapshot) {
      if (!*entry.call) continue;
      try {
        (*entry.call)(args...);
      } catch (const std::exception& e) {
        ReportException(e, "a UI event listener");
      }
    }
  }

 private:
  struct Entry {
    int id;
    std::shared_ptr<Listener> call;  // shared so that a listener removed mid-call stays alive until it returns
  };
  std::vector<Entry> _listeners;
  int _nextId = 1;
};

}  // namespace Host
