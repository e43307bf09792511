#pragma once
// A pool of template instances on top of the template module: instances the game hands back are
// hidden under the pool's transform and kept per template, and the next request for that template gets
// one of them instead of a new instance. Idle instances stay live instances of their template, so it
// stays loaded.
#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "assets/GoObj.h"
#include "assets/ObjectPool.h"
#include "assets/PrefabObject.h"
#include "core/IModule.h"
#include "core/Singleton.h"
#include "host/scene/GameObject.h"
#include "host/scene/Ref.h"
#include "host/scene/Transform.h"

namespace DarozEzud {

class IPrefabModule;

class IGoModule : public IModule {
 public:
  // An idle instance of the template, active again under `parent`, or a new one; empty when the
  // template cannot be loaded.
  virtual Host::Ref<Host::GameObject> Instantiate(const std::string& filePath, Host::Ref<Host::Transform> parent,
                                                  bool inWorldSpace) = 0;
  // The same through `callback(path, instance)`: during the call for an idle instance, in a later
  // update for a new one (with an empty instance when the template cannot be loaded).
  virtual void Instantiate(const std::string& filePath, PrefabLoadCallback callback, Host::Ref<Host::Transform> parent,
                           bool inWorldSpace) = 0;
  // Hides an instance in the pool, or with `isDestroy` destroys it through the template module.
  virtual void Reclaim(Host::Ref<Host::GameObject> go, bool isDestroy) = 0;
};

class GoModule : public Singleton<GoModule>, public IGoModule, public IUpdate {
  friend class Singleton<GoModule>;

 public:
  // `intent` is the transform pooled instances wait under (a Host::Transform* or a
  // Host::Ref<Host::Transform>); anything else leaves them at the scene's root.
  void Init(const std::any& intent) override;
  // Pooled instances stay where they are.
  void Dispose() override {}
  // Idle instances are never trimmed.
  void Update(int) override {}

  Host::Ref<Host::GameObject> Instantiate(const std::string& filePath, Host::Ref<Host::Transform> parent,
                                          bool inWorldSpace) override;
  void Instantiate(const std::string& filePath, PrefabLoadCallback callback, Host::Ref<Host::Transform> parent,
                   bool inWorldSpace) override;
  void Reclaim(Host::Ref<Host::GameObject> go, bool isDestroy) override;

  // Idle instances of a template.
  std::size_t IdleCount(const std::string& filePath) const;
  // Instances handed out or idle.
  std::size_t TrackedCount() const { return _goObjDic.size(); }

 private:
  GoModule();

  using Entry = std::shared_ptr<GoObj>;

  // An idle entry of the template, active again under `parent`; null when none is idle. Idle
  // instances destroyed by other means meanwhile are dropped.
  Entry TakeIdle(std::uint32_t crc, const Host::Ref<Host::Transform>& parent, bool inWorldSpace);
  void Forget(const Entry& entry);

  Host::Ref<Host::Transform> _objPoolParent;
  IPrefabModule* _prefabModule = nullptr;
  std::unordered_map<std::uint32_t, std::vector<Entry>> _sceneObjectDic;
  std::unordered_map<std::int32_t, Entry> _goObjDic;
  std::unique_ptr<ObjectPool<GoObj>> _pool;
};

}  // namespace DarozEzud
