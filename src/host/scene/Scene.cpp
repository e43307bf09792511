/*
 * Answers questions about a scene by looking its handle up in the SceneManager on each call.
 */
#include "host/scene/Scene.h"

#include "host/scene/GameObject.h"
#include "host/scene/SceneManager.h"

namespace Host {

const std::string& Scene::name() const { return SceneManager::NameOf(_handle); }

bool Scene::isLoaded() const { return SceneManager::IsLoaded(_handle); }

// Roots throws for an unknown handle, so isLoaded has to be tested first; a default Scene then
// reports 0 roots.
int Scene::rootCount() const { return isLoaded() ? static_cast<int>(SceneManager::Roots(_handle)->size()) : 0; }

std::vector<Ref<GameObject>> Scene::GetRootGameObjects() const {
  std::vector<Ref<GameObject>> roots;
  if (!isLoaded()) return roots;
  for (GameObject* root : *SceneManager::Roots(_handle)) {
    if (!root->IsDestroyed()) roots.emplace_back(root);
  }
  return roots;
}

}  // namespace Host
