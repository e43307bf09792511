#pragma once
// The lazily created, process-wide instance of a module class. Any thread may ask for it; at most one
// instance of each class is ever constructed.
#include <atomic>
#include <memory>
#include <mutex>

#include "util/Exceptions.h"

namespace DarozEzud {

// Tears singletons down, newest first. Programs never need it: it lets tests start from fresh modules.
class SingletonRegistry {
 public:
  static void DestroyAll();

 private:
  template <class T>
  friend class Singleton;
  static void Track(void (*destroy)());
};

template <class T>
class Singleton {
 public:
  static T& Inst() {
    if (T* existing = _instance.load(std::memory_order_acquire)) return *existing;
    // A constructor that asks for its own instance would otherwise wait on itself forever.
    if (_constructing) throw InvalidOperationException("Singleton constructor asked for its own instance");
    std::lock_guard lock(_singletonLock);
    if (T* existing = _instance.load(std::memory_order_relaxed)) return *existing;
    _constructing = true;
    std::unique_ptr<T> created;
    try {
      created.reset(new T());
    } catch (...) {
      _constructing = false;
      throw;
    }
    _constructing = false;
    _instance.store(created.release(), std::memory_order_release);
    SingletonRegistry::Track(&DestroyInstance);
    return *_instance.load(std::memory_order_relaxed);
  }

  static bool HasInstance() { return _instance.load(std::memory_order_acquire) != nullptr; }

  // Deletes the instance; the next Inst() constructs a new one.
  static void DestroyInstance() {
    std::lock_guard lock(_singletonLock);
    delete _instance.exchange(nullptr, std::memory_order_acq_rel);
  }

 protected:
  Singleton() = default;
  ~Singleton() = default;

 private:
  static inline std::atomic<T*> _instance{nullptr};
  static inline std::mutex _singletonLock;  // guards construction and tear-down of `_instance`
  static inline thread_local bool _constructing = false;
};

}  // namespace DarozEzud
