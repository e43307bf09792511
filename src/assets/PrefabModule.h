#pragma once
// Makes instances of templates named by asset path. Each template is loaded once through the asset
// module and kept loaded exactly as long as requests wait for it or instances of it live; every
// instance carries an ObjInfo that reports its destruction and registers copies made of it.
#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "assets/ObjectPool.h"
#include "assets/PrefabObject.h"
#include "core/IModule.h"
#include "core/Singleton.h"
#include "host/scene/GameObject.h"
#include "host/scene/Object.h"
#include "host/scene/Ref.h"
#include "host/scene/Transform.h"

namespace DarozEzud {

class IAssetModule;

class IPrefabModule : public IModule {
 public:
  // A new instance under `parent`, or empty when the template cannot be loaded (reported).
  virtual Host::Ref<Host::GameObject> LoadSync(const std::string& assetFilePath, Host::Ref<Host::Transform> parent,
                                               bool inWorldSpace) = 0;
  // `callFun(path, instance)` runs in a later update with a new instance, or with an empty one when
  // the template could not be loaded.
  virtual void LoadAsync(const std::string& assetFilePath, PrefabLoadCallback callFun, Host::Ref<Host::Transform> parent,
                         bool inWorldSpace) = 0;
  // Withdraws a waiting request made with `callFun`.
  virtual void RemoveCallback(const std::string& assetFilePath, const PrefabLoadCallback& callFun) = 0;
  // Registers a copy made by other means as a live instance of the template.
  virtual void AddAssetRef(const std::string& assetFilePath, Host::Ref<Host::GameObject> sceneObject) = 0;
  // Destroys an instance at the end of the frame and gives back its reference; other scene objects are
  // only destroyed.
  virtual void Destroy(Host::Ref<Host::GameObject> obj) = 0;
};

class PrefabModule : public Singleton<PrefabModule>, public IPrefabModule, public IUpdate {
  friend class Singleton<PrefabModule>;

 public:
  // Takes the asset module and the record pool, and empties the maps; the intent is not used. A module
  // made on first use is initialised already.
  void Init(const std::any& intent) override;
  void Dispose() override {}
  // Serves the requests made on templates that were already loaded.
  void Update(int elapse) override;

  Host::Ref<Host::GameObject> LoadSync(const std::string& assetFilePath, Host::Ref<Host::Transform> parent,
                                       bool inWorldSpace) override;
  void LoadAsync(const std::string& assetFilePath, PrefabLoadCallback callFun, Host::Ref<Host::Transform> parent,
                 bool inWorldSpace) override;
  void RemoveCallback(const std::string& assetFilePath, const PrefabLoadCallback& callFun) override;
  void AddAssetRef(const std::string& assetFilePath, Host::Ref<Host::GameObject> sceneObject) override;
  void Destroy(Host::Ref<Host::GameObject> obj) override;

  // The record of a template, or null.
  std::shared_ptr<const PrefabObject> Find(const std::string& assetFilePath) const;
  std::size_t RecordCount() const { return _loadedDic.size(); }
  std::size_t InstanceCount() const { return _goInstanceIdDic.size(); }
  // Whether the object is registered as a live instance of a template.
  bool IsInstance(const Host::Ref<Host::GameObject>& sceneObject) const;

 private:
  PrefabModule();

  using Record = std::shared_ptr<PrefabObject>;

  Record FindRecord(std::uint32_t crc) const;
  Record NewRecord(std::uint32_t crc, const std::string& path, Host::Ref<Host::Transform> parent, bool inWorldSpace);
  // Whether a pending completion's record is still the one this module holds for its template.
  bool IsHeld(const PrefabObjectRef& ref) const;
  Host::Ref<Host::GameObject> InstanceAsset(const Record& record);
  void DoInstanceAssetCallback(const Record& record);
  // The template of an asynchronous load has arrived (or the load ended without one).
  void OnTemplateLoaded(const PrefabObjectRef& ref, const std::shared_ptr<Host::Object>& asset);
  // Takes a template from the asset module; an extra reference (the record got its template meanwhile)
  // or an asset that is not a template is given back.
  void Adopt(PrefabObject& record, const std::shared_ptr<Host::Object>& asset);
  // Answers every waiting request with nothing, as the template cannot be loaded.
  void FailWaiting(const Record& record);
  // Takes back the count of a request that produced no instance; the last count releases the record.
  void DropRequest(const Record& record);
  void UpdateLoadedAsync();
  void Release(const Record& record);

  IAssetModule* _assetModule = nullptr;
  std::unordered_map<std::uint32_t, Record> _loadedDic;
  std::unordered_map<std::int32_t, Record> _goInstanceIdDic;
  std::vector<PrefabObjectRef> _loadedAsyncList;
  ObjectPool<PrefabObject>* _prefabObjectPool = nullptr;
};

}  // namespace DarozEzud
