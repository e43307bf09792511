#pragma once
// The one door through which the framework and the game load and release assets by asset path. It
// picks the source (built-in resources, then bundles in bundle mode, else the editor source), keeps one
// reference-counted record per path, completes asynchronous loads in its update, and unloads an asset
// only after its count has fallen to zero and about 60 more updates have passed. It also warms up
// lists of assets behind a paced progress value and preloads assets while nothing else is loading.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "assets/AssetObject.h"
#include "assets/ObjectPool.h"
#include "assets/PreloadAssetObject.h"
#include "assets/WarmUpTask.h"
#include "core/IModule.h"
#include "core/Singleton.h"
#include "host/scene/Object.h"

namespace DarozEzud {

class IAssetBundleModule;
class IEditorAssetModule;
class IResourceModule;

class IAssetModule {
 public:
  // Whether an asset fits the type asked for.
  using TypeFilter = bool (*)(const Host::Object&);

  virtual ~IAssetModule() = default;

  // Whether any source holds the asset path.
  virtual bool IsFileExist(const std::string& assetFilePath) = 0;
  // The asset at once, with one reference counted for the caller; null (and no reference) when no
  // source has it. An asset that `accept` refuses gives null with an error, fresh or already held
  // alike: it is loaded and counted, and that reference goes back at once, so that nothing stays
  // pinned for a caller who has nothing to give back.
  virtual std::shared_ptr<Host::Object> LoadSync(const std::string& assetFilePath, TypeFilter accept) = 0;
  // Counts one reference at once; `callFun(path, asset)` runs in a later update, with null when the
  // load ended without an asset (no reference is then held). A path no source holds is reported and
  // the callback dropped.
  virtual void LoadAsync(const std::string& assetFilePath, AssetsLoadCallback callFun, TypeFilter accept) = 0;
  // Marks the asset weak or strong. An asset the module knows is reported to `callFun` at once (null
  // while it still loads); any other is loaded, with one reference, when nothing else is loading.
  virtual void PreLoad(const std::string& assetFilePath, AssetsLoadCallback callFun, bool isWeak) = 0;
  // Queues a warm-up: the assets are loaded without references and stay loaded until someone takes
  // one and gives it back; the progress rises at most 1/fakeTime per second.
  virtual void WarmUp(std::vector<std::string> assetList, float fakeTime, AssetsWarmUpProgress onProgress,
                      AssetsWarmUpComplete onComplete) = 0;
  // Gives back one reference to `obj`. A scene object the module does not know is destroyed.
  virtual void Unload(const std::shared_ptr<Host::Object>& obj) = 0;
  // Hands an asset that was not loaded through the module to its delayed unloading under `filePath`.
  virtual void Unload(const std::shared_ptr<Host::Object>& obj, const std::string& filePath) = 0;
  // Lets go of what strong assets still hold, then unloads every asset nothing references.
  virtual void ReleaseUnUseAsset() = 0;

  template <class T>
  std::shared_ptr<T> LoadSync(const std::string& assetFilePath) {
    return std::dynamic_pointer_cast<T>(LoadSync(assetFilePath, &IsA<T>));
  }
  template <class T>
  void LoadAsync(const std::string& assetFilePath, AssetsLoadCallback callFun) {
    LoadAsync(assetFilePath, std::move(callFun), &IsA<T>);
  }

 protected:
  template <class T>
  static bool IsA(const Host::Object& object) {
    return dynamic_cast<const T*>(&object) != nullptr;
  }
};

class AssetModule : public Singleton<AssetModule>, public IAssetModule, public IUpdate {
  friend class Singleton<AssetModule>;

 public:
  // Takes the sources for the current asset mode, empties the maps, lists and queues, and takes the
  // record pool. Also makes template asset fields resolve through this module. A module made on first
  // use is initialised already.
  void Init();
  // Records still loaded stay loaded.
  void Dispose() {}
  // Warm-up, preload, deliveries for assets that were there, finished loads, then due unloads.
  void Update(int elapse) override;

  bool IsFileExist(const std::string& assetFilePath) override;
  std::shared_ptr<Host::Object> LoadSync(const std::string& assetFilePath, TypeFilter accept) override;
  void LoadAsync(const std::string& assetFilePath, AssetsLoadCallback callFun, TypeFilter accept) override;
  void PreLoad(const std::string& assetFilePath, AssetsLoadCallback callFun, bool isWeak) override;
  void WarmUp(std::vector<std::string> assetList, float fakeTime, AssetsWarmUpProgress onProgress,
              AssetsWarmUpComplete onComplete) override;
  void Unload(const std::shared_ptr<Host::Object>& obj) override;
  void Unload(const std::shared_ptr<Host::Object>& obj, const std::string& filePath) override;
  void ReleaseUnUseAsset() override;
  using IAssetModule::LoadAsync;
  using IAssetModule::LoadSync;

  // Template asset fields stop resolving through the module.
  ~AssetModule() override;

  // The record of a path in any of the three maps, or null; never makes one.
  std::shared_ptr<const AssetObject> Find(const std::string& assetFilePath) const;
  std::size_t LoadingCount() const { return _loadingDic.size(); }
  std::size_t LoadedCount() const { return _loadedDic.size(); }
  std::size_t UnloadCount() const { return _unloadDic.size(); }
  std::size_t PreloadCount() const { return _preloadedAsyncList.size(); }
  std::size_t WarmUpCount() const { return _warmUpQueue.size(); }
  // Bundle references kept for strong assets that are no longer tracked, until ReleaseUnUseAsset.
  std::int32_t RetainedBundleRefs() const;

 private:
  AssetModule();

  using Record = std::shared_ptr<AssetObject>;

  // A load that ended without an asset: its callbacks are called with nothing once the update's
  // successful deliveries have run.
  struct FailedLoad {
    std::string path;
    std::vector<AssetsLoadCallback> callbacks;
  };

  Record FindRecord(const std::string& path) const;
  Record GetAssetObj(const std::string& path);
  using RecordMap = std::unordered_map<std::string, Record>;
  // Takes the entry of `r`'s path out of whichever map holds it; empty when none does, as for a fresh
  // record. The entry then moves to another map as it is, without copying the path again.
  RecordMap::node_type DeQueue(const AssetObject& r);
  void EnQueue(AssetObjStatus status, const Record& r);

  // Starts or joins the asynchronous load of `r` for one more caller whose callback is in its list.
  void QueueLoad(const Record& r, TypeFilter accept);
  void DoAsyncLoad(const Record& r, TypeFilter accept);
  // The asset from its source, at once; a bundle still opening is opened now.
  std::shared_ptr<Host::Object> LoadFromSource(AssetObject& r, TypeFilter accept);
  // The bundle that holds `r`'s asset, remembered on the record; empty when the table names none.
  const std::string& BundleOf(AssetObject& r);
  // Adds `path` as `r` to warm-up or preload work without counting a reference; false when no source
  // holds it (reported).
  bool Warm(const std::string& path, AssetsLoadCallback callFun);
  // Ends a load without an asset: the record leaves every map with its bundle references given back,
  // and its callbacks move to `failed`.
  void FailLoad(const Record& r, std::vector<AssetsLoadCallback>& failed);
  // A record left without references starts its delayed unloading, behind those already waiting.
  void QueueUnloadWhenFree(const Record& r);

  void UpdateWarmUp();
  void UpdatePreload();
  void UpdateLoadAsync();
  void UpdateLoading();
  void UpdateUnload();
  void DoUnLoad(AssetObject& r);
  // Gives back every bundle reference the record holds.
  void ReleaseBundles(AssetObject& r);
  // Keeps the bundle references of a record that is forgotten without being unloaded.
  void RetainBundles(AssetObject& r);

  IAssetBundleModule* _assetBundleModule = nullptr;
  IResourceModule* _resourceModule = nullptr;
  IEditorAssetModule* _editorAssetModule = nullptr;
  RecordMap _loadingDic;
  RecordMap _loadedDic;
  RecordMap _unloadDic;
  std::deque<PreloadAssetObject> _preloadedAsyncList;
  std::vector<AssetObjectRef> _loadedAsyncList;
  std::unordered_map<std::int32_t, Record> _assetDic;
  std::vector<AssetObjectRef> _tempLoaded;
  std::vector<Record> _updateList;
  std::vector<FailedLoad> _failedLoads;
  ObjectPool<AssetObject>* _assetObjectPool = nullptr;
  bool _isAbModel = true;
  std::deque<std::shared_ptr<WarmUpTask>> _warmUpQueue;
  // Bundle name -> references kept for strong records that were forgotten.
  std::unordered_map<std::string, std::int32_t> _retainedAbRefs;
};

}  // namespace DarozEzud
