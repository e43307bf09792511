#pragma once
// A small state machine for game code: the owner registers one instance of each of its state classes,
// switches between them by class and forwards its frame update to the current state. States are keyed
// by their exact class. Single-threaded.
#include <concepts>
#include <cstddef>
#include <memory>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "state/BaseState.h"
#include "util/Exceptions.h"

namespace DarozEzud {

template <class T>
class StateMachine {
 public:
  using State = BaseState<T>;

  explicit StateMachine(T* owner) : _owner(owner), _alive(std::make_shared<StateMachine*>(this)) {}
  StateMachine(const StateMachine&) = delete;
  StateMachine& operator=(const StateMachine&) = delete;

  // The active state; null until the first Change.
  State* CurrentState() const { return _current.get(); }

  // Creates a TState owned by this machine's owner, able to ask this machine for changes, and
  // registers it under TState; a class that is registered already keeps its first instance.
  template <class TState>
    requires std::derived_from<TState, State> && std::default_initializable<TState>
  void Add() {
    auto state = std::make_shared<TState>();
    state->Owner = _owner;
    // A state may outlive the machine (its creator can keep it); its requests then go nowhere.
    state->InjectChange([alive = std::weak_ptr<StateMachine*>(_alive)](std::type_index type) {
      if (const auto machine = alive.lock()) (*machine)->Change(type);
    });
    Add(std::type_index(typeid(TState)), std::move(state));
  }

  // Registers `state` under `type` unless that class is registered already; the first instance stays.
  void Add(std::type_index type, std::shared_ptr<State> state) {
    if (!state) throw ArgumentNullException("Value cannot be null. (Parameter 'state')");
    if (Find(type) != _stateDic.end()) return;
    _stateDic.emplace_back(type, std::move(state));
  }

  template <class TState>
  void Change() {
    Change(std::type_index(typeid(TState)));
  }

  // Leaves the current state and enters the one registered under `type`. CurrentState names the state
  // being left until the new one's OnEnter has returned; an unknown class or the current state's own
  // class changes nothing. A failing hook reaches the caller and the change stops there.
  void Change(std::type_index type) {
    const auto found = Find(type);
    if (found == _stateDic.end()) return;
    std::shared_ptr<State> next = found->second;
    if (next == _current) return;
    // Local references keep both states alive should a hook remove them.
    if (const std::shared_ptr<State> current = _current) current->OnExit();
    next->OnEnter();
    _current = std::move(next);
  }

  void Update() {
    if (const std::shared_ptr<State> current = _current) current->Update();
  }

  // True when the current state is a TState or derives from it.
  template <class TState>
  bool IsCurrentState() const {
    return dynamic_cast<const TState*>(_current.get()) != nullptr;
  }

  // True when `state` is the current state object itself.
  bool IsCurrentState(const State* state) const { return state == _current.get(); }

  // Unregisters TState's instance without calling its OnExit or Dispose; removing the current state
  // leaves the machine without one.
  template <class TState>
  void Remove() {
    const auto found = Find(std::type_index(typeid(TState)));
    if (found == _stateDic.end()) return;
    if (found->second == _current) _current.reset();
    _stateDic.erase(found);
  }

  // Disposes every state in registration order, then forgets them all and the owner. No OnExit is
  // called. A failing Dispose reaches the caller with the table still in place.
  void Clear() {
    const auto states = _stateDic;
    for (const auto& entry : states) entry.second->Dispose();
    _stateDic.clear();
    _owner = nullptr;
    _current.reset();
  }

 private:
  using Entry = std::pair<std::type_index, std::shared_ptr<State>>;

  typename std::vector<Entry>::iterator Find(std::type_index type) {
    for (auto it = _stateDic.begin(); it != _stateDic.end(); ++it) {
      if (it->first == type) return it;
    }
    return _stateDic.end();
  }

  // In registration order; a machine holds a handful of states, so a scan beats hashing.
  std::vector<Entry> _stateDic;
  std::shared_ptr<State> _current;
  T* _owner;
  // Lives exactly as long as the machine: the change callbacks of its states test it.
  const std::shared_ptr<StateMachine*> _alive;
};

}  // namespace DarozEzud
