#pragma once
// The base of the states of a StateMachine<T>: hooks for entering, updating, leaving and disposing,
// the owner the machine gave it, and a way to ask the machine to switch state without holding it.
#include <functional>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>

namespace DarozEzud {

template <class T>
class BaseState {
 public:
  virtual ~BaseState() = default;

  // Set by the machine when it creates the state; null for a state registered directly, or created
  // after the machine was cleared.
  T* Owner = nullptr;

  // Where Change<TState>() sends its request; the machine injects its own Change.
  void InjectChange(std::function<void(std::type_index)> callback) { changeHandle = std::move(callback); }

  virtual void OnEnter() {}
  virtual void Update() {}
  virtual void OnExit() {}
  virtual void Dispose() {}

 protected:
  // Asks the machine to switch to its TState; does nothing before a change callback is injected.
  template <class TState>
  void Change() {
    static_assert(std::is_base_of_v<BaseState<T>, TState>, "a state of the same owner type");
    if (changeHandle) changeHandle(std::type_index(typeid(TState)));
  }

 private:
  std::function<void(std::type_index)> changeHandle;
};

}  // namespace DarozEzud
