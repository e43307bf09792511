/*
 * Builds, compares and combines immutable handler lists. Functions and bound members go through
 * FromMember, which records the pointer's type, bytes and target for equality; other callables go
 * through FromCallable and are known only by their shared call object. Combining and subtracting
 * build new lists and leave their operands alone, so copies can share one list. A delegate without
 * handlers holds no list at all, and the other methods rely on that.
 */
#include "events/EventDelegate.h"

#include <algorithm>
#include <cstring>

#include "util/Exceptions.h"

namespace DarozEzud {

bool EventDelegate::Handler::operator==(const Handler& other) const {
  // Without a kind, identity is the shared call object, so wrapping the same lambda twice gives
  // unequal handlers. If just one side has a kind, the _kind comparison already makes them differ.
  if (_kind == nullptr || other._kind == nullptr) return _kind == other._kind && _call == other._call;
  // type_info objects are compared by value: the same type may have several copies across modules.
  return *_kind == *other._kind && _target == other._target && _method == other._method;
}

EventDelegate::EventDelegate(Function function, std::string declaringClass, std::string name) {
  // A null function leaves the delegate empty, equal to a default one.
  if (function == nullptr) return;
  *this = FromMember(typeid(function), &function, sizeof(function), nullptr, std::move(declaringClass),
                     std::move(name), function);
}

// An empty vector is never stored: operator bool tests only the pointer, and the name getters call
// back() on the list.
EventDelegate::EventDelegate(std::vector<Handler> handlers) {
  if (!handlers.empty()) _handlers = std::make_shared<const std::vector<Handler>>(std::move(handlers));
}

void EventDelegate::CheckBindArguments(bool hasMethod, bool hasObject) {
  // The method is checked first, so when both are null the exception names the method.
  if (!hasMethod) throw ArgumentNullException("Value cannot be null. (Parameter 'method')");
  if (!hasObject) throw ArgumentNullException("Value cannot be null. (Parameter 'object')");
}

EventDelegate EventDelegate::FromMember(const std::type_info& kind, const void* method, std::size_t methodSize,
                                        const void* target, std::string declaringClass, std::string name,
                                        std::function<void(EventObject*)> call) {
  Handler handler;
  handler._call = std::make_shared<const std::function<void(EventObject*)>>(std::move(call));
  handler._kind = &kind;
  handler._target = target;
  // The array starts zeroed, so bytes beyond a shorter pointer stay equal. A plain function
  // pointer typically fills only half of it.
  std::memcpy(handler._method.data(), method, methodSize);
  handler._declaringClass = std::move(declaringClass);
  handler._name = std::move(name);
  return EventDelegate(std::vector<Handler>{std::move(handler)});
}

// Leaves _kind null, which makes equality fall back to the call object created here.
EventDelegate EventDelegate::FromCallable(std::function<void(EventObject*)> call, std::string declaringClass,
                                          std::string name) {
  if (!call) return EventDelegate();
  Handler handler;
  handler._call = std::make_shared<const std::function<void(EventObject*)>>(std::move(call));
  handler._declaringClass = std::move(declaringClass);
  handler._name = std::move(name);
  return EventDelegate(std::vector<Handler>{std::move(handler)});
}

std::string EventDelegate::UnqualifiedName(std::string_view qualified) {
  // Cuts after the last "::", then trims blanks and tabs: "Game::Hud:: OnScore " becomes
  // "OnScore".
  const auto colon = qualified.rfind("::");
  if (colon != std::string_view::npos) qualified.remove_prefix(colon + 2);
  const auto first = qualified.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = qualified.find_last_not_of(" \t");
  return std::string(qualified.substr(first, last - first + 1));
}

void EventDelegate::operator()(EventObject* obj) const {
  // The list is held for the whole call: a handler may drop the last other copy of this delegate.
  const auto handlers = _handlers;
  if (!handlers) return;
  for (const Handler& handler : *handlers) handler.Invoke(obj);
}

std::span<const EventDelegate::Handler> EventDelegate::Handlers() const {
  if (!_handlers) return {};
  return std::span<const Handler>(*_handlers);
}

std::string_view EventDelegate::DeclaringClass() const {
  return _handlers ? std::string_view(_handlers->back().DeclaringClass()) : std::string_view();
}

std::string_view EventDelegate::HandlerName() const {
  return _handlers ? std::string_view(_handlers->back().Name()) : std::string_view();
}

bool operator==(const EventDelegate& a, const EventDelegate& b) {
  // Covers two empty delegates as well as copies sharing a list, without comparing handlers.
  if (a._handlers == b._handlers) return true;
  if (!a._handlers || !b._handlers) return false;
  return *a._handlers == *b._handlers;
}

EventDelegate operator+(const EventDelegate& a, const EventDelegate& b) {
  // Adding an empty delegate shares the other's list instead of copying it.
  if (!a._handlers) return b;
  if (!b._handlers) return a;
  std::vector<EventDelegate::Handler> handlers(*a._handlers);
  handlers.insert(handlers.end(), b._handlers->begin(), b._handlers->end());
  return EventDelegate(std::move(handlers));
}

EventDelegate operator-(const EventDelegate& a, const EventDelegate& b) {
  if (!a._handlers || !b._handlers) return a;
  const auto& from = *a._handlers;
  const auto& run = *b._handlers;
  // Also keeps the unsigned subtraction below from wrapping.
  if (run.size() > from.size()) return a;
  // Searches from the back, decrementing inside the test so that start 0 is tried without
  // underflow. For A B C A B minus A B, start begins at 4, the first position tried is 3, it
  // matches, and A B C remains.
  for (std::size_t start = from.size() - run.size() + 1; start-- > 0;) {
    if (std::equal(run.begin(), run.end(), from.begin() + static_cast<std::ptrdiff_t>(start))) {
      std::vector<EventDelegate::Handler> rest(from.begin(), from.begin() + static_cast<std::ptrdiff_t>(start));
      rest.insert(rest.end(), from.begin() + static_cast<std::ptrdiff_t>(start + run.size()), from.end());
      return EventDelegate(std::move(rest));
    }
  }
  return a;
}

}  // namespace DarozEzud
