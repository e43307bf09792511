#pragma once
// The base of every event payload. Game code derives its event records from it; a notification may
// carry one or none.

namespace DarozEzud {

class EventObject {
 public:
  virtual ~EventObject() = default;

 protected:
  EventObject() = default;
  EventObject(const EventObject&) = default;
  EventObject& operator=(const EventObject&) = default;
};

}  // namespace DarozEzud
