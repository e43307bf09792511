#pragma once
// A listener of the event bus: one or more handlers, called in the order they were combined.
// Delegates compare equal when they hold the same handlers bound to the same objects, so a listener is
// removed with a delegate made the same way it was added. Every handler knows the class that declares
// it and its own name, which the bus puts into its failure reports.
//
//   bus.AddObserver(ScoreChanged, DZ_EVENT_DELEGATE(Hud::OnScore, this));
//   bus.RemoveObserver(ScoreChanged, DZ_EVENT_DELEGATE(Hud::OnScore, this));
//
// A bound object is not owned: it must stay alive while a delegate naming it is registered.
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "host/platform/StackTrace.h"

namespace DarozEzud {

class EventObject;

class EventDelegate {
 public:
  using Function = void (*)(EventObject*);

  // One handler: what it calls, what makes it equal to another, and its names.
  class Handler {
   public:
    void Invoke(EventObject* obj) const { (*_call)(obj); }
    // The full name of the class that declares the handler; empty when unknown.
    const std::string& DeclaringClass() const { return _declaringClass; }
    // The handler's own name; empty when unknown.
    const std::string& Name() const { return _name; }
    bool operator==(const Handler& other) const;

   private:
    friend class EventDelegate;
    // Room for the widest member-function pointer of the platform's ABI.
    using MethodBytes = std::array<unsigned char, 2 * sizeof(void*)>;

    std::shared_ptr<const std::function<void(EventObject*)>> _call;
    // The pointer type the method bytes belong to; null for a callable that equals only its copies.
    const std::type_info* _kind = nullptr;
    const void* _target = nullptr;
    MethodBytes _method{};
    std::string _declaringClass;
    std::string _name;
  };

  EventDelegate() = default;
  EventDelegate(std::nullptr_t) {}
  // A free or static function: equal to every delegate of the same function.
  EventDelegate(Function function, std::string declaringClass = {}, std::string name = {});
  // Any other callable (a lambda, a bound call): equal only to copies of this delegate. A lambda
  // without captures counts as a function, so the same lambda expression always makes equal delegates.
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, EventDelegate> &&
             !std::is_same_v<std::remove_cvref_t<F>, std::nullptr_t> &&
             std::is_invocable_v<std::remove_cvref_t<F>&, EventObject*>)
  EventDelegate(F&& callable, std::string declaringClass = {}, std::string name = {}) {
    if constexpr (std::is_convertible_v<F, Function>) {
      *this = EventDelegate(static_cast<Function>(callable), std::move(declaringClass), std::move(name));
    } else {
      *this = FromCallable(std::function<void(EventObject*)>(std::forward<F>(callable)),
                           std::move(declaringClass), std::move(name));
    }
  }

  // A member function bound to an object; the declaring class is the one the member pointer names.
  // `name` is the handler's name for failure reports (DZ_EVENT_DELEGATE fills it in).
  template <class C, class O>
    requires std::is_base_of_v<C, O>
  static EventDelegate Bind(void (C::*method)(EventObject*), O* object, std::string name = {}) {
    static_assert(sizeof(method) <= sizeof(Handler::MethodBytes));
    C* target = CheckBind<C>(method != nullptr, object);
    return FromMember(typeid(method), &method, sizeof(method), target, ClassName<C>(), std::move(name),
                      [target, method](EventObject* obj) { (target->*method)(obj); });
  }
  template <class C, class O>
    requires std::is_base_of_v<C, O>
  static EventDelegate Bind(void (C::*method)(EventObject*) const, const O* object, std::string name = {}) {
    static_assert(sizeof(method) <= sizeof(Handler::MethodBytes));
    const C* target = CheckBind<const C>(method != nullptr, object);
    return FromMember(typeid(method), &method, sizeof(method), target, ClassName<C>(), std::move(name),
                      [target, method](EventObject* obj) { (target->*method)(obj); });
  }

  // "Hud::OnScore" → "OnScore".
  static std::string UnqualifiedName(std::string_view qualified);

  // Calls every handler in order; a failure stops the remaining handlers and reaches the caller.
  void operator()(EventObject* obj) const;
  explicit operator bool() const { return _handlers != nullptr; }
  std::span<const Handler> Handlers() const;
  // The names of the last handler, as a combined delegate reports its method; empty for none.
  std::string_view DeclaringClass() const;
  std::string_view HandlerName() const;

  friend bool operator==(const EventDelegate& a, const EventDelegate& b);
  // The handlers of `a` followed by those of `b`.
  friend EventDelegate operator+(const EventDelegate& a, const EventDelegate& b);
  // `a` without the last run of handlers equal to `b`'s handlers; none when nothing is left.
  friend EventDelegate operator-(const EventDelegate& a, const EventDelegate& b);
  EventDelegate& operator+=(const EventDelegate& other) { return *this = *this + other; }
  EventDelegate& operator-=(const EventDelegate& other) { return *this = *this - other; }

 private:
  explicit EventDelegate(std::vector<Handler> handlers);

  template <class C>
  static const std::string& ClassName() {
    static const std::string name = Host::Demangle(typeid(C).name());
    return name;
  }
  template <class C, class O>
  static C* CheckBind(bool hasMethod, O* object) {
    CheckBindArguments(hasMethod, object != nullptr);
    return object;
  }
  static void CheckBindArguments(bool hasMethod, bool hasObject);
  static EventDelegate FromMember(const std::type_info& kind, const void* method, std::size_t methodSize,
                                  const void* target, std::string declaringClass, std::string name,
                                  std::function<void(EventObject*)> call);
  static EventDelegate FromCallable(std::function<void(EventObject*)> call, std::string declaringClass,
                                    std::string name);

  // Shared by copies: a delegate never changes once made, as combining makes a new one.
  std::shared_ptr<const std::vector<Handler>> _handlers;
};

}  // namespace DarozEzud

// A delegate of `Class::Method` bound to `object`, named after the method for failure reports.
#define DZ_EVENT_DELEGATE(method, object) \
  ::DarozEzud::EventDelegate::Bind(&method, object, ::DarozEzud::EventDelegate::UnqualifiedName(#method))
