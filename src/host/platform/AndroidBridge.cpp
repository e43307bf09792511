/*
 * Finds and runs registered callables by class and method name, using a two-level map guarded by
 * one mutex. A handle checks its class when made, and each call looks up both names again, so a
 * class unregistered in between makes the call throw. The callable is copied under the lock and
 * run after its release. The notch answer and the handle count are atomics and need no lock.
 */
#include "host/platform/AndroidBridge.h"

#include <atomic>
#include <mutex>

namespace Host {
namespace {

// The Android layer's classes can be called from worker threads on the device; the lock guards them.
std::mutex g_lock;
std::atomic<bool> g_hasNotch{false};
std::atomic<int> g_openHandles{0};

using ClassTable = std::map<std::string, std::map<std::string, AndroidBridge::StaticMethod>>;

// The classes the app's Android layer ships.
ClassTable AppClasses() {
  ClassTable classes;
  // The flag is read when the method is called, so a later set_hasNotch takes effect without
  // registering again. The result holds a bool, so callers must ask for exactly that type.
  classes[AndroidBridge::NotchClass]["hasNotch"] = [] { return std::any(g_hasNotch.load()); };
  return classes;
}

ClassTable& Classes() {
  static ClassTable classes = AppClasses();
  return classes;
}

}  // namespace

void AndroidBridge::RegisterStatic(const std::string& className, const std::string& method, StaticMethod call) {
  std::lock_guard guard(g_lock);
  // Indexing creates missing entries, so registering a first method also brings its class into
  // being.
  Classes()[className][method] = std::move(call);
}

void AndroidBridge::UnregisterClass(const std::string& className) {
  std::lock_guard guard(g_lock);
  Classes().erase(className);
}

bool AndroidBridge::hasNotch() { return g_hasNotch.load(); }

void AndroidBridge::set_hasNotch(bool value) { g_hasNotch.store(value); }

void AndroidBridge::Reset() {
  std::lock_guard guard(g_lock);
  Classes() = AppClasses();
  g_hasNotch.store(false);
}

int AndroidBridge::openHandles() { return g_openHandles.load(); }

// The caller must hold g_lock, and keep it while using the pointer: UnregisterClass or Reset could
// otherwise destroy the map it points to.
const std::map<std::string, AndroidBridge::StaticMethod>* AndroidBridge::Methods(const std::string& className) {
  auto& classes = Classes();
  auto it = classes.find(className);
  return it == classes.end() ? nullptr : &it->second;
}

void AndroidBridge::AdjustHandles(int change) { g_openHandles.fetch_add(change); }

AndroidJavaClass::AndroidJavaClass(std::string className) : _className(std::move(className)) {
  {
    std::lock_guard guard(g_lock);
    if (!AndroidBridge::Methods(_className)) {
      throw AndroidJavaException("java.lang.ClassNotFoundException: " + _className);
    }
  }
  // Counted only after the lookup succeeds: when a constructor throws, its destructor does not
  // run, so an earlier count would never be taken back.
  AndroidBridge::AdjustHandles(1);
}

AndroidJavaClass::~AndroidJavaClass() { AndroidBridge::AdjustHandles(-1); }

std::any AndroidJavaClass::Call(std::string_view method) const {
  AndroidBridge::StaticMethod call;
  {
    std::lock_guard guard(g_lock);
    const auto* methods = AndroidBridge::Methods(_className);
    if (!methods) throw AndroidJavaException("java.lang.ClassNotFoundException: " + _className);
    auto it = methods->find(std::string(method));
    if (it == methods->end()) {
      throw AndroidJavaException("java.lang.NoSuchMethodError: no static method \"" + std::string(method) + "\" in " +
                                 _className);
    }
    call = it->second;
  }
  // Outside the lock: the method may itself use the bridge.
  try {
    return call();
  } catch (const AndroidJavaException&) {
    // Errors that already have the bridge's type pass unchanged, so a nested bridge call keeps its
    // own message instead of being wrapped again below.
    throw;
  } catch (const std::exception& e) {
    throw AndroidJavaException(_className + "." + std::string(method) + " failed: " + e.what());
  }
}

}  // namespace Host
