#pragma once
// The loaded scenes: the active one, where new objects go, and the one named "DontDestroyOnLoad" that
// keeps objects across scene loads. Scenes hold no stored content here: loading one by name empties the
// active scene and starts a new one of that name. Main thread only.
#include <functional>
#include <string>
#include <vector>

#include "host/scene/Scene.h"

namespace Host {

enum class LoadSceneMode { Single = 0, Additive = 1 };

class SceneManager {
 public:
  using SceneLoadedHandler = std::function<void(Scene scene, LoadSceneMode mode)>;
  using ActiveSceneChangedHandler = std::function<void(Scene previous, Scene next)>;

  // Before the first load: a scene with an empty name.
  static Scene GetActiveScene();
  // Destroys every root object of the loaded scenes except the survival scene (OnDisable, OnDestroy),
  // unloads them, makes a new scene called `name` the active one, then raises sceneLoaded and
  // activeSceneChanged. A handler's exception is reported and the others still run.
  static Scene LoadScene(const std::string& name);
  static Scene GetSceneByName(const std::string& name);
  // Loaded scenes, the survival scene included once it holds objects.
  static std::vector<Scene> GetLoadedScenes();

  // Handlers run in the order added; the returned id removes one.
  static int AddSceneLoaded(SceneLoadedHandler handler);
  static void RemoveSceneLoaded(int id);
  static int AddActiveSceneChanged(ActiveSceneChangedHandler handler);
  static void RemoveActiveSceneChanged(int id);

  // The survival scene ("DontDestroyOnLoad").
  static Scene DontDestroyOnLoadScene();

 private:
  friend class Scene;
  friend class GameObject;
  friend class Transform;
  friend struct SceneGraph;
  friend void DontDestroyOnLoad(Ref<GameObject> object);

  // The root list of a scene by handle; handles come from Scene values and root objects only.
  static std::vector<GameObject*>* Roots(int handle);
  static int ActiveHandle();
  static const std::string& NameOf(int handle);
  static bool IsLoaded(int handle);
  static void MoveRootToScene(GameObject& object, int handle);
};

}  // namespace Host
