#pragma once
// Engine-internal core of the scene graph, shared by its source files: the live-object table, the
// activation cascade, destruction, the behaviour table the frame passes walk, and the guard that keeps
// destroyed objects' memory until the outermost engine call returns (so callbacks that destroy
// objects never leave a caller holding freed memory). Not for use outside src/host.
#include <memory>
#include <string>
#include <vector>

#include "host/scene/Behaviour.h"
#include "host/scene/ComponentRegistry.h"
#include "host/scene/GameObject.h"
#include "host/scene/Transform.h"

namespace Host {

struct SceneGraph {
  // Throws when the scene graph is used from a thread other than the one that first used it.
  static void CheckThread(const char* operation);

  // Open while an engine call runs; destroyed objects are freed when the outermost one closes.
  class Scope {
   public:
    explicit Scope(const char* operation);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
  };
  static bool InScope();
  static void Bury(std::shared_ptr<Object> object);

  // The live object with this instance id, or nullptr.
  static GameObject* Find(int instanceId);
  // A new object in the table. `detached` objects are in no scene and get no lifecycle until Finish.
  static GameObject* NewObject(std::string name, bool rect, bool detached);
  // Adds a component without running its lifecycle.
  static Component* Attach(GameObject& object, const ComponentType& type);
  // Building a detached hierarchy: no hooks run.
  static void AdoptChild(GameObject& child, GameObject& parent);
  static void SetQuietly(GameObject& object, bool active, std::string tag);
  static void SetEnabledQuietly(Behaviour& behaviour, bool enabled);
  // Makes a built hierarchy (detached, rooted at `root`) live: it joins `parent` or the active scene,
  // then Awake / OnEnable run for its active parts.
  static void Finish(GameObject& root, const std::vector<GameObject*>& built);

  // Brings the hierarchy under `object` in line with its active flags, running Awake, OnEnable and
  // OnDisable for objects whose active-in-hierarchy state changed.
  static void RefreshActive(GameObject& object);
  static void ActivateBehaviour(Behaviour& behaviour);
  static void DeactivateBehaviour(Behaviour& behaviour);

  static void DestroyNow(GameObject& object);
  static void DestroyNow(Component& component);
  static void ScheduleDestroy(std::shared_ptr<Object> target, float delay);
  static void FlushDestroys(float gameTime);
  static void DropPendingDestroys();

  // The root objects of every scene, the survival scene included.
  static std::vector<GameObject*> AllRoots();

  // Behaviour table: the order the frame passes walk, creation order.
  static void AddBehaviour(Behaviour& behaviour);
  static void RemoveBehaviour(Behaviour& behaviour);
  template <class Filter, class Call>
  static void ForEachBehaviour(const char* pass, bool includeNewcomers, Filter&& filter, Call&& call);

  // Runs a script hook, reporting what it throws.
  template <class F>
  static void Invoke(Behaviour& behaviour, const char* hook, F&& call);
  static void Report(const std::exception& error, const Behaviour& behaviour, const char* hook);

  static bool Awoken(const Behaviour& behaviour) { return behaviour._awoken; }
  static bool Started(const Behaviour& behaviour) { return behaviour._started; }
  static void MarkStarted(Behaviour& behaviour) { behaviour._started = true; }

  static std::vector<Behaviour*>& Behaviours();
  static int& PassDepth();
  static void CompactBehaviours();
};

template <class F>
void SceneGraph::Invoke(Behaviour& behaviour, const char* hook, F&& call) {
  try {
    call();
  } catch (const std::exception& error) {
    Report(error, behaviour, hook);
  } catch (...) {
    Report(Exception("a non-standard exception was thrown"), behaviour, hook);
  }
}

template <class Filter, class Call>
void SceneGraph::ForEachBehaviour(const char* pass, bool includeNewcomers, Filter&& filter, Call&& call) {
  Scope scope(pass);
  if (PassDepth() == 0) CompactBehaviours();
  ++PassDepth();
  auto& table = Behaviours();
  // Behaviours added during the pass land past `end`; they join the next pass unless asked for here.
  const size_t end = table.size();
  for (size_t i = 0; i < (includeNewcomers ? table.size() : end); ++i) {
    Behaviour* behaviour = table[i];
    if (behaviour && filter(*behaviour)) Invoke(*behaviour, pass, [&] { call(*behaviour); });
  }
  --PassDepth();
}

}  // namespace Host
