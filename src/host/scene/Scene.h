#pragma once
// A scene: a named set of root objects. A small value that names a scene the SceneManager keeps; it
// stays valid after the scene is unloaded (isLoaded() turns false and it has no roots).
#include <string>
#include <vector>

#include "host/scene/Ref.h"

namespace Host {

class GameObject;

class Scene {
 public:
  Scene() = default;

  bool IsValid() const { return _handle != 0; }
  int handle() const { return _handle; }
  const std::string& name() const;
  bool isLoaded() const;
  int rootCount() const;
  // The root objects in hierarchy order.
  std::vector<Ref<GameObject>> GetRootGameObjects() const;

  friend bool operator==(const Scene&, const Scene&) = default;

 private:
  friend class SceneManager;
  friend class GameObject;
  friend struct SceneGraph;
  explicit Scene(int handle) : _handle(handle) {}
  int _handle = 0;
};

}  // namespace Host
