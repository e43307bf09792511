/*
 * Work crosses threads in both directions here: RunAsync sends an action to the shared pool and
 * counts it until it ends, and QueueOnMainThread fills two lists that Update drains on the main
 * thread. Both first see to it that the component has been created, while Awake, OnDisable and
 * OnDestroy keep the static weak reference in step with its life. Locks are held only while items
 * are moved, so queued actions run without them and may queue more.
 */
#include "net/Loom.h"

#include <chrono>
#include <exception>

#include "diagnostics/Log.h"
#include "host/scene/ComponentRegistry.h"
#include "host/scene/GameObject.h"
#include "host/platform/ThreadPool.h"
#include "host/platform/Time.h"
#include "util/Exceptions.h"

namespace DarozEzud {

// So that a scene or template can hold the component too.
DZ_REGISTER_COMPONENT(Loom, "DarozEzud.Loom");

std::shared_ptr<Loom> Loom::Current() {
  Initialize();
  std::lock_guard guard(_currentLock);
  return _current.lock();
}

void Loom::Initialize() {
  {
    std::lock_guard guard(_currentLock);
    if (_initialized) return;
    // Raised before the component exists and followed by releasing the lock, because Awake takes
    // this same non-recursive mutex while AddComponent runs.
    _initialized = true;
  }
  try {
    auto object = Host::GameObject::Create("Loom");
    Host::DontDestroyOnLoad(object);
    // Awake of the new component makes it the current one.
    object->AddComponent<Loom>();
  } catch (...) {
    std::lock_guard guard(_currentLock);
    // Lowered again so that the next call retries the creation.
    _initialized = false;
    throw;
  }
}

void Loom::Awake() {
  _mainThread = std::this_thread::get_id();
  _frameTime = Host::Time::time();
  std::lock_guard guard(_currentLock);
  _current = std::static_pointer_cast<Loom>(shared_from_this());
  _initialized = true;
}

void Loom::OnDisable() {
  std::lock_guard guard(_currentLock);
  // _initialized stays true, so Initialize makes no second component while this one is disabled.
  if (_current.lock().get() == this) _current.reset();
}

void Loom::OnDestroy() {
  // Once the component is gone (a player shutting down, a destroyed object), the next use makes a new one.
  std::lock_guard guard(_currentLock);
  const auto current = _current.lock();
  // OnDisable may have emptied the reference already, so an empty one counts as this component's
  // own; another live component keeps its registration.
  if (!current || current.get() == this) {
    _current.reset();
    _initialized = false;
  }
}

void Loom::QueueOnMainThread(QueueAction action, std::any param, float time) {
  const std::shared_ptr<Loom> loom = Current();
  if (!loom) throw NullReferenceException("Loom.QueueOnMainThread: the Loom component is disabled");
  if (time != 0) {
    const float now = std::this_thread::get_id() == loom->_mainThread ? Host::Time::time() : loom->_frameTime.load();
    std::lock_guard guard(loom->_delayedLock);
    // Queued at engine time 12 with a delay of 1.5, the item is due at 13.5.
    loom->_delayed.push_back({now + time, std::move(action), std::move(param)});
  } else {
    std::lock_guard guard(loom->_actionsLock);
    loom->_actions.push_back({std::move(action), std::move(param)});
  }
}

void Loom::RunAsync(std::function<void()> action) {
  Initialize();
  while (_numThreads.load() >= MaxThreads.load()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ++_numThreads;
  Host::ThreadPool::Shared().Post([action = std::move(action)] { RunAction(action); });
}

void Loom::RunAction(const std::function<void()>& action) {
  try {
    if (action) action();
  } catch (const std::exception& e) {
    DZ_LOG_EXCEPTION("Loom.RunAsync: an action failed", e);
  } catch (...) {
    DZ_LOG_ERROR("Loom.RunAsync: an action failed with an exception of unknown type");
  }
  // Reached after a caught failure too, so a failing action still gives its slot back.
  --_numThreads;
}

void Loom::Update() {
  const float now = Host::Time::time();
  _frameTime = now;
  {
    std::lock_guard guard(_actionsLock);
    _currentActions.clear();
    // Actions queued while this batch runs land in the emptied _actions and wait for the next
    // frame.
    _currentActions.swap(_actions);
  }
  for (const auto& item : _currentActions) {
    if (item.action) item.action(item.param);
  }
  {
    std::lock_guard guard(_delayedLock);
    _currentDelayed.clear();
    std::vector<DelayedQueueItem> waiting;
    for (auto& item : _delayed) {
      if (item.time <= now) {
        _currentDelayed.push_back(std::move(item));
      } else {
        waiting.push_back(std::move(item));
      }
    }
    _delayed.swap(waiting);
  }
  for (const auto& item : _currentDelayed) {
    if (item.action) item.action(item.param);
  }
}

}  // namespace DarozEzud
