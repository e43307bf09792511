#pragma once
// A weak handle to a scene object (a GameObject or a Component): it tests false and equals nullptr once
// the object has been destroyed, and dereferencing it then throws instead of touching a dead object.
//
// Equality is identity; two handles to destroyed (or no) objects compare equal, as both read as absent.
// The scene graph is main-thread only, and so are handles to it.
#include <cstddef>
#include <memory>
#include <type_traits>
#include <typeinfo>

#include "host/platform/Exception.h"

namespace Host {

// Thrown when code uses a handle whose object has been destroyed, or a handle that was never set.
class DestroyedObjectError : public Exception {
 public:
  using Exception::Exception;
};

namespace detail {
[[noreturn]] void ThrowDeadRef(const std::type_info& type, bool everSet);
}

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}

  // From a live object: every scene object is owned by a shared_ptr, so this finds its control block.
  template <class U>
    requires std::is_convertible_v<U*, T*>
  Ref(U* object) {
    if (object) {
      _raw = object;
      _weak = std::shared_ptr<T>(object->shared_from_this(), static_cast<T*>(object));
    }
  }

  template <class U>
    requires std::is_convertible_v<U*, T*>
  Ref(const std::shared_ptr<U>& object) : _weak(object), _raw(object.get()) {}

  template <class U>
    requires std::is_convertible_v<U*, T*>
  Ref(const Ref<U>& other) : _weak(other._weak), _raw(other._raw) {}

  // The object, or nullptr once it has been destroyed.
  T* get() const { return alive() ? _raw : nullptr; }
  explicit operator bool() const { return alive(); }

  T* operator->() const {
    if (!alive()) detail::ThrowDeadRef(typeid(T), _raw != nullptr);
    return _raw;
  }
  T& operator*() const { return *operator->(); }

  friend bool operator==(const Ref& ref, std::nullptr_t) { return !ref.alive(); }

  template <class U>
  friend bool operator==(const Ref& a, const Ref<U>& b) {
    return a.get() == b.get();
  }

  template <class U>
    requires std::is_convertible_v<U*, const T*> || std::is_convertible_v<T*, const U*>
  friend bool operator==(const Ref& a, const U* b) {
    return a.get() == b;
  }

 private:
  template <class U>
  friend class Ref;
  template <class To, class From>
  friend Ref<To> RefCast(const Ref<From>& from);

  bool alive() const { return _raw && !_weak.expired() && !_raw->IsDestroyed(); }

  std::weak_ptr<T> _weak;
  T* _raw = nullptr;
};

// The same object seen as a `To`, or an empty handle when it is not one (or is gone).
template <class To, class From>
Ref<To> RefCast(const Ref<From>& from) {
  From* object = from.get();
  if (!object) return {};
  To* cast = dynamic_cast<To*>(object);
  if (!cast) return {};
  Ref<To> result;
  result._raw = cast;
  result._weak = std::shared_ptr<To>(from._weak.lock(), cast);
  return result;
}

}  // namespace Host
