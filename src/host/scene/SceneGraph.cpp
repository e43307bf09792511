/*
 * Holds the process-wide state of the scene graph and drives objects from creation to release.
 * NewObject and Attach enter objects and behaviours in the tables without running hooks;
 * RefreshActive then delivers Awake, OnEnable and OnDisable as the effective active state changes.
 * DestroyNow runs the last hooks, marks things destroyed and hands their ownership to the
 * graveyard, which the outermost Scope empties. Hooks can re-enter nearly all of this, so flags
 * are set before a hook is called and state is tested again after it.
 */
#include "host/scene/SceneGraph.h"

#include <algorithm>
#include <limits>
#include <thread>
#include <unordered_map>

#include "host/platform/Console.h"
#include "host/scene/Lifecycle.h"
#include "host/scene/RectTransform.h"
#include "host/scene/SceneManager.h"
#include "host/platform/Time.h"

namespace Host {
namespace {

// Shares ownership of the target, so its memory outlasts the wait even if it is destroyed by other
// means first.
struct PendingDestroy {
  std::shared_ptr<Object> target;
  float due;
};

// Never destroyed: objects still alive at process exit are simply left, as no hook may run then.
struct State {
  // A default id means that no thread has claimed the graph yet.
  std::thread::id owner;
  int scopeDepth = 0;
  std::vector<std::shared_ptr<Object>> graveyard;
  std::unordered_map<int, std::shared_ptr<GameObject>> objects;
  // Each behaviour's _slot is its index here. Removal leaves a null entry, so indices stay steady
  // while a pass is walking the table.
  std::vector<Behaviour*> behaviours;
  size_t behaviourHoles = 0;
  int passDepth = 0;
  std::vector<PendingDestroy> pending;
};

State& S() {
  static auto* state = new State;
  return *state;
}

// Matches exact types. Another transform class would have to be added here, or Attach would not
// set the object's _transform for it.
bool IsTransformType(const ComponentType& type) {
  return type.type == typeid(Transform) || type.type == typeid(RectTransform);
}

// Pre-order: every object before its children.
void CollectHierarchy(GameObject& object, std::vector<GameObject*>& out) {
  out.push_back(&object);
  Transform* transform = object.transform();
  for (int i = 0; i < transform->childCount(); ++i) CollectHierarchy(*transform->GetChild(i)->gameObject(), out);
}

}  // namespace

void SceneGraph::CheckThread(const char* operation) {
  State& state = S();
  const auto self = std::this_thread::get_id();
  if (state.owner == std::thread::id()) state.owner = self;
  if (state.owner != self) {
    throw Exception(std::string("The scene graph may only be used from the main thread (") + operation +
                    " was called from another thread)");
  }
}

SceneGraph::Scope::Scope(const char* operation) {
  // Checked before the depth goes up: if this throws, the destructor does not run and the depth
  // would stay too high.
  CheckThread(operation);
  ++S().scopeDepth;
}

SceneGraph::Scope::~Scope() {
  State& state = S();
  if (--state.scopeDepth > 0) return;
  // Freeing may run destructors that bury more; keep going until nothing is left.
  ++state.scopeDepth;
  // The raised depth makes a Scope opened by a destructor return early instead of starting a
  // second drain. Each batch is moved out first, so a Bury during the release goes into the
  // emptied graveyard and not into the vector being cleared.
  while (!state.graveyard.empty()) {
    auto dead = std::move(state.graveyard);
    state.graveyard.clear();
    dead.clear();
  }
  --state.scopeDepth;
}

bool SceneGraph::InScope() { return S().scopeDepth > 0; }

// Only delays the release. Without an open Scope the object waits until the next outermost one
// closes.
void SceneGraph::Bury(std::shared_ptr<Object> object) { S().graveyard.push_back(std::move(object)); }

GameObject* SceneGraph::Find(int instanceId) {
  auto it = S().objects.find(instanceId);
  return it == S().objects.end() ? nullptr : it->second.get();
}

GameObject* SceneGraph::NewObject(std::string name, bool rect, bool detached) {
  auto object = std::make_shared<GameObject>(GameObject::Passkey{}, std::move(name));
  GameObject* raw = object.get();
  S().objects.emplace(raw->GetInstanceID(), std::move(object));
  // While this flag is set, RefreshActive computes the object as inactive, which keeps hooks from
  // running on a half-built hierarchy.
  raw->_constructing = detached;
  Attach(*raw, rect ? static_cast<const ComponentType&>(ComponentTypeOf<RectTransform>())
                    : static_cast<const ComponentType&>(ComponentTypeOf<Transform>()));
  if (!detached) {
    raw->_sceneHandle = SceneManager::ActiveHandle();
    SceneManager::Roots(raw->_sceneHandle)->push_back(raw);
    raw->_activeInHierarchy = raw->_activeSelf;
  }
  return raw;
}

Component* SceneGraph::Attach(GameObject& object, const ComponentType& type) {
  std::shared_ptr<Component> component = type.create();
  component->_gameObject = &object;
  component->_type = &type;
  Component* raw = component.get();
  if (IsTransformType(type)) {
    // _transform is a plain pointer; the component list owns the transform and keeps it at the
    // front.
    object._transform = static_cast<Transform*>(raw);
    object._components.insert(object._components.begin(), std::move(component));
  } else {
    object._components.push_back(std::move(component));
  }
  // The behaviour joins the pass table before its Awake, even on an inactive or detached object,
  // so the filter of a pass decides whether it is called.
  if (auto* behaviour = dynamic_cast<Behaviour*>(raw)) AddBehaviour(*behaviour);
  return raw;
}

void SceneGraph::Finish(GameObject& root, const std::vector<GameObject*>& built) {
  // The flags of the whole hierarchy are cleared before the refresh below; a child still marked as
  // constructing would be left inactive.
  for (GameObject* object : built) object->_constructing = false;
  // A copy whose parent refused it (one being destroyed) still belongs somewhere: the active scene.
  if (!root._transform->parent() && root._sceneHandle == 0) root._transform->Attach(nullptr, SceneManager::ActiveHandle());
  RefreshActive(root);
}

void SceneGraph::AdoptChild(GameObject& child, GameObject& parent) {
  child._transform->Attach(parent._transform, 0);
}

// Stores the flag without a refresh; it takes effect when RefreshActive next runs on the object,
// as Finish does for a built root.
void SceneGraph::SetQuietly(GameObject& object, bool active, std::string tag) {
  object._activeSelf = active;
  object._tag = std::move(tag);
}

void SceneGraph::SetEnabledQuietly(Behaviour& behaviour, bool enabled) { behaviour._enabled = enabled; }

void SceneGraph::ActivateBehaviour(Behaviour& behaviour) {
  if (!behaviour._awoken) {
    // Set before the call, so a hook that re-enters cannot run Awake twice. Invoke reports what
    // Awake throws, and the behaviour still counts as awoken.
    behaviour._awoken = true;
    Invoke(behaviour, "Awake", [&] { behaviour.Awake(); });
  }
  // Awake may have destroyed the behaviour or deactivated its object, and OnEnable must not follow
  // then.
  if (behaviour.IsDestroyed() || !behaviour.gameObject()->_activeInHierarchy) return;
  if (behaviour._enabled && !behaviour._enableDelivered) {
    behaviour._enableDelivered = true;
    Invoke(behaviour, "OnEnable", [&] { behaviour.OnEnable(); });
  }
}

void SceneGraph::DeactivateBehaviour(Behaviour& behaviour) {
  // Pairs the hooks: OnDisable runs only after a delivered OnEnable. Clearing the flag before the
  // call stops a nested deactivation from delivering it again.
  if (!behaviour._enableDelivered) return;
  behaviour._enableDelivered = false;
  Invoke(behaviour, "OnDisable", [&] { behaviour.OnDisable(); });
}

// Call this with a Scope open. The snapshots below hold plain pointers, and the graveyard keeps a
// component or child that a hook destroys readable until the walk has passed it.
void SceneGraph::RefreshActive(GameObject& object) {
  if (object._destroyed) return;
  Transform* parent = object._transform->parent();
  const bool parentActive = parent ? parent->gameObject()->_activeInHierarchy : true;
  const bool active = object._activeSelf && parentActive && !object._constructing && !object._destroying;
  // An unchanged state ends the cascade here. If the parent is inactive, switching this object's
  // own flag on still gives false, so no hook runs and no child is visited.
  if (active == object._activeInHierarchy) return;
  // Stored before any hook, because ActivateBehaviour and nested refreshes read it.
  object._activeInHierarchy = active;
  // Hooks may add, remove, destroy or move things; walk snapshots and re-check before each step.
  std::vector<Component*> components;
  components.reserve(object._components.size());
  for (const auto& component : object._components) components.push_back(component.get());
  for (Component* component : components) {
    // A hook that switched the object back has already run its own refresh, so the rest of this
    // walk is out of date.
    if (object._activeInHierarchy != active || object._destroyed) break;
    auto* behaviour = dynamic_cast<Behaviour*>(component);
    if (!behaviour || behaviour->IsDestroyed() || behaviour->gameObject() != &object) continue;
    if (active) {
      ActivateBehaviour(*behaviour);
    } else {
      DeactivateBehaviour(*behaviour);
    }
  }
  if (object._destroyed) return;
  std::vector<Transform*> children = object._transform->_children;
  for (Transform* child : children) {
    if (child->IsDestroyed() || child->parent() != object._transform) continue;
    RefreshActive(*child->gameObject());
  }
}

// For a root A with a child B, the order is A's OnDisable, B's OnDisable, B's OnDestroy, A's
// OnDestroy. A repeated or nested call on an object already going down returns at once.
void SceneGraph::DestroyNow(GameObject& root) {
  if (root._destroyed || root._destroying) return;
  Scope scope("DestroyImmediate");
  std::vector<GameObject*> hierarchy;
  CollectHierarchy(root, hierarchy);
  // The whole hierarchy is marked before the first hook, so hooks can neither reactivate part of
  // it nor start a second destruction inside it.
  for (GameObject* object : hierarchy) object->_destroying = true;
  // OnDisable from the top down, as a deactivation would run.
  for (GameObject* object : hierarchy) {
    object->_activeInHierarchy = false;
    std::vector<Component*> components;
    for (const auto& component : object->_components) components.push_back(component.get());
    for (Component* component : components) {
      if (auto* behaviour = dynamic_cast<Behaviour*>(component); behaviour && !behaviour->IsDestroyed()) {
        DeactivateBehaviour(*behaviour);
      }
    }
  }
  // OnDestroy children first, then each object leaves its parent and the table.
  for (auto it = hierarchy.rbegin(); it != hierarchy.rend(); ++it) {
    GameObject* object = *it;
    std::vector<Component*> components;
    for (const auto& component : object->_components) components.push_back(component.get());
    for (Component* component : components) {
      auto* behaviour = dynamic_cast<Behaviour*>(component);
      // A behaviour that never received Awake gets no OnDestroy either.
      if (behaviour && !behaviour->IsDestroyed() && behaviour->_awoken) {
        Invoke(*behaviour, "OnDestroy", [&] { behaviour->OnDestroy(); });
      }
    }
    // Starts only after all OnDestroy hooks of this object, so each hook still finds its sibling
    // components alive. From here on a Ref to these components tests false.
    for (const auto& component : object->_components) {
      component->_destroyed = true;
      if (auto* behaviour = dynamic_cast<Behaviour*>(component.get())) RemoveBehaviour(*behaviour);
      Bury(component);
    }
    object->_transform->Detach();
    object->_destroyed = true;
    auto entry = S().objects.find(object->GetInstanceID());
    if (entry != S().objects.end()) {
      // The table's ownership moves to the graveyard, so the pointers in hierarchy and in callers
      // stay readable until the outermost Scope closes.
      Bury(std::move(entry->second));
      S().objects.erase(entry);
    }
  }
}

void SceneGraph::DestroyNow(Component& component) {
  if (component.IsDestroyed()) return;
  GameObject* object = component.gameObject();
  if (object->_destroying) return;  // it goes with its object
  if (&component == object->_transform) {
    Console::LogError("Destroying the Transform of '" + object->name() +
                      "' is not allowed; destroy the GameObject instead");
    return;
  }
  Scope scope("DestroyImmediate");
  auto* behaviour = dynamic_cast<Behaviour*>(&component);
  if (behaviour) {
    DeactivateBehaviour(*behaviour);
    if (!behaviour->IsDestroyed() && behaviour->_awoken) {
      Invoke(*behaviour, "OnDestroy", [&] { behaviour->OnDestroy(); });
    }
  }
  // A hook may have destroyed this component in a nested call, which leaves nothing to unlink.
  if (component.IsDestroyed()) return;
  component._destroyed = true;
  if (behaviour) RemoveBehaviour(*behaviour);
  auto& components = object->_components;
  auto it = std::find_if(components.begin(), components.end(),
                         [&](const auto& held) { return held.get() == &component; });
  if (it != components.end()) {
    // Buried before the erase, which might otherwise release the component while one of its own
    // methods is still on the call stack.
    Bury(std::move(*it));
    components.erase(it);
  }
}

void SceneGraph::ScheduleDestroy(std::shared_ptr<Object> target, float delay) {
  State& state = S();
  // Without a delay the object goes at this frame's end; a delay counts in game time from this frame.
  const float due = delay > 0 ? Time::time() + delay : -std::numeric_limits<float>::infinity();
  state.pending.push_back({std::move(target), due});
}

void SceneGraph::FlushDestroys(float gameTime) {
  Scope scope("FlushDestroys");
  State& state = S();
  std::vector<PendingDestroy> later;
  // OnDestroy hooks may request more destroys: those without a delay go in this same flush.
  for (size_t i = 0; i < state.pending.size(); ++i) {
    // A copy, not a reference, because a hook that schedules another destroy can reallocate the
    // vector.
    PendingDestroy entry = state.pending[i];
    if (entry.due > gameTime) {
      later.push_back(std::move(entry));
    } else if (auto* object = dynamic_cast<GameObject*>(entry.target.get())) {
      DestroyNow(*object);
    } else if (auto* component = dynamic_cast<Component*>(entry.target.get())) {
      DestroyNow(*component);
    }
  }
  state.pending = std::move(later);
}

void SceneGraph::DropPendingDestroys() { S().pending.clear(); }

void SceneGraph::AddBehaviour(Behaviour& behaviour) {
  auto& table = S().behaviours;
  behaviour._slot = static_cast<int>(table.size());
  table.push_back(&behaviour);
}

void SceneGraph::RemoveBehaviour(Behaviour& behaviour) {
  // Slot -1 marks a behaviour that is not in the table, so a second removal neither clears another
  // entry nor counts a hole twice.
  if (behaviour._slot < 0) return;
  S().behaviours[static_cast<size_t>(behaviour._slot)] = nullptr;
  behaviour._slot = -1;
  ++S().behaviourHoles;
}

std::vector<Behaviour*>& SceneGraph::Behaviours() { return S().behaviours; }

int& SceneGraph::PassDepth() { return S().passDepth; }

// Moves entries, so it must not run during a pass; ForEachBehaviour calls it only at pass depth 0.
void SceneGraph::CompactBehaviours() {
  State& state = S();
  // Holes must reach half the table plus 8: a table of 100 is compacted at 58 holes, while one
  // with fewer than 16 entries is left alone.
  if (state.behaviourHoles * 2 < state.behaviours.size() + 16) return;
  size_t next = 0;
  for (Behaviour* behaviour : state.behaviours) {
    if (!behaviour) continue;
    behaviour->_slot = static_cast<int>(next);
    // The write position never passes the read position, so no unread entry is overwritten and the
    // creation order is kept.
    state.behaviours[next++] = behaviour;
  }
  state.behaviours.resize(next);
  state.behaviourHoles = 0;
}

void SceneGraph::Report(const std::exception& error, const Behaviour& behaviour, const char* hook) {
  const std::string where = behaviour.componentType().DisplayName() + "." + hook + " on '" +
                            (behaviour.gameObject() ? behaviour.gameObject()->name() : std::string()) + "'";
  ReportException(error, where.c_str());
}

// Returns a copy, so a caller may run hooks that change the scenes' own lists while it walks the
// result.
std::vector<GameObject*> SceneGraph::AllRoots() {
  std::vector<GameObject*> roots;
  for (const Scene& scene : SceneManager::GetLoadedScenes()) {
    const auto* list = SceneManager::Roots(scene.handle());
    roots.insert(roots.end(), list->begin(), list->end());
  }
  return roots;
}

void ReportException(const std::exception& e, const char* where) {
  std::string text = TypeNameOf(e) + ": " + e.what() + "\n  in " + (where ? where : "?");
  const std::string trace = StackTraceOf(e);
  if (!trace.empty()) text += "\n" + trace;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  Console::LogError(text);
}

namespace detail {

void ThrowDeadRef(const std::type_info& type, bool everSet) {
  const std::string name = Demangle(type.name());
  // Ref passes whether it ever held a pointer, which separates a handle that was never set from
  // one whose object is gone.
  if (!everSet) throw DestroyedObjectError("A Ref<" + name + "> that refers to no object was used");
  throw DestroyedObjectError("The object of type " + name +
                             " has been destroyed but is still being accessed; test the reference "
                             "against null before using it");
}

}  // namespace detail

}  // namespace Host
