/*
 * Keeps a record for each scene and decides which one is active. Handles index the records, which
 * stay after unloading so that old Scene values can still be asked for their name. The first scene
 * is made on demand by ActiveHandle, and the survival scene by its first use. LoadScene switches
 * the active scene, destroys the roots of the other loaded scenes except the survival scene, and
 * then tells the handlers.
 */
#include "host/scene/SceneManager.h"

#include <deque>
#include <stdexcept>

#include "host/platform/Console.h"
#include "host/scene/GameObject.h"
#include "host/scene/Lifecycle.h"
#include "host/scene/SceneGraph.h"
#include "host/scene/Transform.h"

namespace Host {
namespace {

constexpr const char* kSurvivalSceneName = "DontDestroyOnLoad";

struct SceneRecord {
  std::string name;
  bool loaded = true;
  // Plain pointers: the SceneGraph's object table owns the objects.
  std::vector<GameObject*> roots;
};

// Never destroyed, like the objects the roots lists point to.
struct Scenes {
  std::deque<SceneRecord> records;  // handle = index + 1; records are kept after unloading
  int active = 0;
  int survival = 0;
  // Shared by both handler lists, so an id is unique across them.
  int nextHandlerId = 1;
  std::vector<std::pair<int, SceneManager::SceneLoadedHandler>> loadedHandlers;
  std::vector<std::pair<int, SceneManager::ActiveSceneChangedHandler>> changedHandlers;
};

Scenes& S() {
  static auto* scenes = new Scenes;
  return *scenes;
}

int NewScene(std::string name) {
  // Appending to a deque leaves references to its elements valid, so a root list obtained from
  // Roots survives the creation of another scene.
  S().records.push_back({std::move(name), true, {}});
  return static_cast<int>(S().records.size());
}

SceneRecord* Record(int handle) {
  auto& records = S().records;
  // Handle 0 means no scene, and handle 3 is records[2].
  if (handle <= 0 || static_cast<size_t>(handle) > records.size()) return nullptr;
  return &records[static_cast<size_t>(handle - 1)];
}

int Survival() {
  if (!S().survival) S().survival = NewScene(kSurvivalSceneName);
  return S().survival;
}

template <class Handlers, class... Args>
void Raise(const Handlers& handlers, const char* event, Args... args) {
  // Handlers may add or remove handlers while they run. One added now waits for the next event,
  // and one removed now is still called in this round.
  const auto snapshot = handlers;
  for (const auto& [id, handler] : snapshot) {
    try {
      handler(args...);
    } catch (const std::exception& error) {
      ReportException(error, event);
    }
  }
}

}  // namespace

Scene SceneManager::GetActiveScene() {
  SceneGraph::CheckThread("SceneManager::GetActiveScene");
  return Scene(ActiveHandle());
}

Scene SceneManager::LoadScene(const std::string& name) {
  SceneGraph::Scope scope("SceneManager::LoadScene");
  const Scene previous(ActiveHandle());
  // The new scene is active before the old objects go, so that objects their OnDestroy hooks create
  // land in the new scene rather than in one being unloaded.
  const int next = NewScene(name);
  S().active = next;
  // The size is read anew each time, since hooks can create scenes. On a first load, ActiveHandle
  // makes scene 1 and the new scene is 2; the loop then empties scene 1 and marks it unloaded.
  for (size_t index = 0; index < S().records.size(); ++index) {
    const int handle = static_cast<int>(index + 1);
    if (handle == next || handle == S().survival || !S().records[index].loaded) continue;
    // Copied because destroying a root and running its hooks can change the list. The Scope above
    // keeps the copied pointers readable, and DestroyNow skips a root that is already destroyed.
    const std::vector<GameObject*> roots = S().records[index].roots;
    for (GameObject* root : roots) SceneGraph::DestroyNow(*root);
    // Cleared after the hooks, so a scene still counts as loaded while its objects receive
    // OnDestroy.
    S().records[index].loaded = false;
  }
  Raise(S().changedHandlers, "SceneManager.activeSceneChanged", previous, Scene(next));
  Raise(S().loadedHandlers, "SceneManager.sceneLoaded", Scene(next), LoadSceneMode::Single);
  return Scene(next);
}

Scene SceneManager::GetSceneByName(const std::string& name) {
  SceneGraph::CheckThread("SceneManager::GetSceneByName");
  // Called for its side effect: it creates the first scene if there is none, so the search covers
  // it.
  ActiveHandle();
  for (size_t index = 0; index < S().records.size(); ++index) {
    // Names need not be unique; the earliest created scene that is still loaded wins.
    if (S().records[index].loaded && S().records[index].name == name) return Scene(static_cast<int>(index + 1));
  }
  return {};
}

std::vector<Scene> SceneManager::GetLoadedScenes() {
  SceneGraph::CheckThread("SceneManager::GetLoadedScenes");
  ActiveHandle();
  std::vector<Scene> scenes;
  for (size_t index = 0; index < S().records.size(); ++index) {
    if (S().records[index].loaded) scenes.push_back(Scene(static_cast<int>(index + 1)));
  }
  return scenes;
}

int SceneManager::AddSceneLoaded(SceneLoadedHandler handler) {
  const int id = S().nextHandlerId++;
  S().loadedHandlers.emplace_back(id, std::move(handler));
  return id;
}

void SceneManager::RemoveSceneLoaded(int id) {
  // An id that is not in the list removes nothing.
  std::erase_if(S().loadedHandlers, [id](const auto& entry) { return entry.first == id; });
}

int SceneManager::AddActiveSceneChanged(ActiveSceneChangedHandler handler) {
  const int id = S().nextHandlerId++;
  S().changedHandlers.emplace_back(id, std::move(handler));
  return id;
}

void SceneManager::RemoveActiveSceneChanged(int id) {
  std::erase_if(S().changedHandlers, [id](const auto& entry) { return entry.first == id; });
}

Scene SceneManager::DontDestroyOnLoadScene() {
  SceneGraph::CheckThread("SceneManager::DontDestroyOnLoadScene");
  return Scene(Survival());
}

// Returns the live list, not a copy. An unloaded scene still has one; only a handle without a
// record throws.
std::vector<GameObject*>* SceneManager::Roots(int handle) {
  SceneRecord* record = Record(handle);
  if (!record) throw std::logic_error("no scene has handle " + std::to_string(handle));
  return &record->roots;
}

int SceneManager::ActiveHandle() {
  if (!S().active) S().active = NewScene("");
  return S().active;
}

const std::string& SceneManager::NameOf(int handle) {
  // Static, so that the returned reference outlives the call.
  static const std::string none;
  const SceneRecord* record = Record(handle);
  return record ? record->name : none;
}

bool SceneManager::IsLoaded(int handle) {
  const SceneRecord* record = Record(handle);
  return record && record->loaded;
}

void SceneManager::MoveRootToScene(GameObject& object, int handle) {
  object.transform()->Detach();
  object.transform()->Attach(nullptr, handle);
}

void DontDestroyOnLoad(Ref<GameObject> object) {
  SceneGraph::CheckThread("DontDestroyOnLoad");
  GameObject* target = object.get();
  if (!target) return;
  if (target->transform()->parent()) {
    Console::LogWarning("DontDestroyOnLoad only works for root objects: '" + target->name() + "' has a parent");
    return;
  }
  // Nothing to do for an object already in the survival scene. One in no scene at all, such as a
  // detached object still being built, is left alone.
  if (target->scene().handle() == Survival() || !target->scene().IsValid()) return;
  SceneManager::MoveRootToScene(*target, Survival());
}

void DontDestroyOnLoad(Ref<Component> component) {
  if (Component* target = component.get()) DontDestroyOnLoad(Ref<GameObject>(target->gameObject()));
}

}  // namespace Host
