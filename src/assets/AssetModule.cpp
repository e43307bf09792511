#include "assets/AssetModule.h"

#include <cstring>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "assets/AssetBundleLoaderSystem.h"
#include "assets/AssetBundleModule.h"
#include "assets/AssetFilePath.h"
#include "assets/AssetHelper.h"
#include "assets/EditorAssetModule.h"
#include "assets/ObjectManager.h"
#include "assets/ResourceModule.h"
#include "diagnostics/Log.h"
#include "host/assets/AssetBundle.h"
#include "host/scene/GameObject.h"
#include "host/scene/Prefab.h"
#include "host/assets/Resources.h"
#include "host/assets/TextAsset.h"
#include "host/platform/Time.h"
#include "util/SerializeUtility.h"

namespace DarozEzud {

namespace {

constexpr std::int32_t kPoolSize = 250;

}  // namespace

AssetModule::AssetModule() { Init(); }

AssetModule::~AssetModule() {
  Host::Prefab::SetAssetResolver(nullptr);
  SerializeUtility::SetTextAssetLoader(nullptr);
}

void AssetModule::Init() {
  _isAbModel = AssetHelper::IsAbMode();
  _assetBundleModule = _isAbModel ? &AssetBundleModule::Inst() : nullptr;
  _editorAssetModule = _isAbModel ? nullptr : &EditorAssetModule::Inst();
  _resourceModule = &ResourceModule::Inst();
  _loadingDic.clear();
  _loadedDic.clear();
  _unloadDic.clear();
  _preloadedAsyncList.clear();
  _loadedAsyncList.clear();
  _assetDic.clear();
  _tempLoaded.clear();
  _updateList.clear();
  _failedLoads.clear();
  _warmUpQueue.clear();
  _retainedAbRefs.clear();
  _assetObjectPool = &ObjectManager::Inst().GetOrCreatePool<AssetObject>(kPoolSize);
  // A template's asset fields name assets by path. The copy holds the asset it is given, so the
  // reference taken to find it is given back at once and the asset follows the delayed unloading.
  Host::Prefab::SetAssetResolver([](const std::string& path) -> std::shared_ptr<Host::Object> {
    AssetModule& module = AssetModule::Inst();
    auto asset = module.LoadSync(path, nullptr);
    if (asset) module.Unload(asset);
    return asset;
  });
  // Serialised records shipped as text assets are read through the same sources.
  SerializeUtility::SetTextAssetLoader([](const std::string& path) -> std::optional<std::vector<std::uint8_t>> {
    AssetModule& module = AssetModule::Inst();
    auto text = module.LoadSync<Host::TextAsset>(path);
    if (!text) return std::nullopt;
    const auto bytes = text->bytes();
    std::vector<std::uint8_t> copy(bytes.size());
    std::memcpy(copy.data(), bytes.data(), bytes.size());
    module.Unload(text);
    return copy;
  });
}

void AssetModule::Update(int) {
  // The starters run first, so work they begin can move on in the same update. Unloading runs
  // last, so a callback delivered earlier in this update can still take a waiting record back.
  UpdateWarmUp();
  UpdatePreload();
  UpdateLoadAsync();
  UpdateLoading();
  UpdateUnload();
}

bool AssetModule::IsFileExist(const std::string& assetFilePath) {
  if (_isAbModel) return _resourceModule->IsFileExist(assetFilePath) || AssetBundleLoaderSystem::IsFileExist(assetFilePath);
  return _editorAssetModule->IsFileExist(assetFilePath) || _resourceModule->IsFileExist(assetFilePath);
}

AssetModule::Record AssetModule::FindRecord(const std::string& path) const {
  if (auto it = _loadedDic.find(path); it != _loadedDic.end()) return it->second;
  if (auto it = _loadingDic.find(path); it != _loadingDic.end()) return it->second;
  if (auto it = _unloadDic.find(path); it != _unloadDic.end()) return it->second;
  return nullptr;
}

std::shared_ptr<const AssetObject> AssetModule::Find(const std::string& assetFilePath) const {
  return FindRecord(assetFilePath);
}

std::int32_t AssetModule::RetainedBundleRefs() const {
  std::int32_t total = 0;
  for (const auto& [name, count] : _retainedAbRefs) total += count;
  return total;
}

AssetModule::Record AssetModule::GetAssetObj(const std::string& path) {
  if (Record found = FindRecord(path)) return found;
  Record fresh = _assetObjectPool->New(true);
  fresh->FilePath = path;
  return fresh;
}

AssetModule::RecordMap::node_type AssetModule::DeQueue(const AssetObject& r) {
  // A record only enters the maps through EnQueue, which leaves a record it resets in none.
  if (r.Status == AssetObjStatus::None) return {};
  if (auto node = _loadingDic.extract(r.FilePath)) return node;
  if (auto node = _loadedDic.extract(r.FilePath)) return node;
  return _unloadDic.extract(r.FilePath);
}

void AssetModule::EnQueue(AssetObjStatus status, const Record& r) {
  RecordMap::node_type node = DeQueue(*r);
  const auto place = [&](RecordMap& map) {
    if (!node) {
      map[r->FilePath] = r;
      return;
    }
    node.mapped() = r;
    if (auto placed = map.insert(std::move(node)); !placed.inserted) placed.position->second = r;
  };
  switch (status) {
    case AssetObjStatus::None:
      r->Reset();
      _assetObjectPool->Reclaim(r);
      break;
    case AssetObjStatus::Loading:
      r->Status = AssetObjStatus::Loading;
      place(_loadingDic);
      break;
    case AssetObjStatus::Loaded:
      r->Status = AssetObjStatus::Loaded;
      place(_loadedDic);
      if (r->Asset) {
        r->InstanceID = r->Asset->GetInstanceID();
        _assetDic[r->InstanceID] = r;
      }
      break;
    case AssetObjStatus::Unload:
      r->Status = AssetObjStatus::Unload;
      place(_unloadDic);
      break;
  }
}

const std::string& AssetModule::BundleOf(AssetObject& r) {
  if (r.AbName.empty()) r.AbName = AssetBundleLoaderSystem::AssetToAB(r.FilePath);
  return r.AbName;
}

std::shared_ptr<Host::Object> AssetModule::LoadFromSource(AssetObject& r, TypeFilter accept) {
  r.IsAbLoad = false;
  if (_resourceModule->IsFileExist(r.FilePath)) return _resourceModule->LoadSync(r.FilePath, accept);
  if (_isAbModel) {
    r.IsAbLoad = true;
    const std::string& abName = BundleOf(r);
    if (abName.empty()) return nullptr;
    // The bundle module opens a bundle whose asynchronous read is still in flight at once.
    auto bundle = _assetBundleModule->Load(abName);
    // Counted before the null check, so that a failed open is also given back when the caller runs
    // ReleaseBundles.
    ++r.AbRefCount;
    if (!bundle) return nullptr;
    return bundle->LoadAsset(AssetFilePath::GetAssetPath(r.FilePath), accept);
  }
  return _editorAssetModule->LoadSync(r.FilePath, accept);
}

// The callbacks are handed to the caller instead of being run here, so they run when the module
// has already forgotten the path and may ask for it again. ReleaseBundles has to come before
// EnQueue resets the record and returns it to the pool.
void AssetModule::FailLoad(const Record& r, std::vector<AssetsLoadCallback>& failed) {
  DZ_LOG_ERROR("AssetModule: the load of {0} ended without an asset", r->FilePath);
  for (auto& callback : r->CallbackList) failed.push_back(std::move(callback));
  r->CallbackList.clear();
  r->Request.reset();
  ReleaseBundles(*r);
  EnQueue(AssetObjStatus::None, r);
}

std::shared_ptr<Host::Object> AssetModule::LoadSync(const std::string& assetFilePath, TypeFilter accept) {
  if (!IsFileExist(assetFilePath)) {
    DZ_LOG_ERROR("{0} is no exist!!", assetFilePath);
    return nullptr;
  }
  Record r = GetAssetObj(assetFilePath);
  std::shared_ptr<Host::Object> asset;
  switch (r->Status) {
    case AssetObjStatus::Loading: {
      if (r->Request) r->ForceSync();
      r->Request.reset();
      // Still waiting for its bundle, or a resource request that cannot be hurried: load it now.
      if (!r->Asset) r->Asset = LoadFromSource(*r, nullptr);
      if (!r->Asset) {
        std::vector<AssetsLoadCallback> failed;
        FailLoad(r, failed);
        AssetObject::Invoke(failed, assetFilePath, nullptr);
        return nullptr;
      }
      ++r->RefCount;
      EnQueue(AssetObjStatus::Loaded, r);
      asset = r->Asset;
      r->LockCallbackCount = static_cast<std::int32_t>(r->CallbackList.size());
      r->DoCallback();
      break;
    }
    case AssetObjStatus::Loaded:
      ++r->RefCount;
      asset = r->Asset;
      break;
    case AssetObjStatus::Unload:
      ++r->RefCount;
      EnQueue(AssetObjStatus::Loaded, r);
      asset = r->Asset;
      break;
    case AssetObjStatus::None:
      // Loaded whatever its type, so that a fresh record and one already held answer a type they are
      // not in the same way below.
      r->Asset = LoadFromSource(*r, nullptr);
      if (!r->Asset) {
        ReleaseBundles(*r);
        EnQueue(AssetObjStatus::None, r);
        return nullptr;
      }
      ++r->RefCount;
      EnQueue(AssetObjStatus::Loaded, r);
      asset = r->Asset;
      break;
  }
  if (asset && accept && !accept(*asset)) {
    // The caller gets nothing to give back, so the reference counted for it goes back at once.
    DZ_LOG_ERROR("AssetModule LoadSync error : {0} is not of the type asked for", assetFilePath);
    --r->RefCount;
    QueueUnloadWhenFree(r);
    return nullptr;
  }
  return asset;
}

void AssetModule::QueueUnloadWhenFree(const Record& r) {
  if (r->RefCount == 0 && !_unloadDic.contains(r->FilePath)) {
    r->UnloadTick = static_cast<std::int32_t>(_unloadDic.size()) + AssetHelper::UNLOAD_DELAY_TICK_BASE;
    EnQueue(AssetObjStatus::Unload, r);
  }
}

void AssetModule::LoadAsync(const std::string& assetFilePath, AssetsLoadCallback callFun, TypeFilter accept) {
  if (!IsFileExist(assetFilePath)) {
    DZ_LOG_FATAL("{0} is no exist!!", assetFilePath);
    return;
  }
  Record r = GetAssetObj(assetFilePath);
  // Counted now and not at delivery: if another holder gives back its reference meanwhile, the
  // count goes from 2 to 1 and the asset stays loaded for this callback.
  ++r->RefCount;
  r->CallbackList.push_back(std::move(callFun));
  QueueLoad(r, accept);
}

// Differs from LoadAsync in leaving RefCount alone. A newly warmed record therefore ends up in the
// loaded map at 0, and Unload does not move it, as that happens on a fall from 1 to 0.
bool AssetModule::Warm(const std::string& path, AssetsLoadCallback callFun) {
  if (!IsFileExist(path)) {
    DZ_LOG_FATAL("{0} is no exist!!", path);
    return false;
  }
  Record r = GetAssetObj(path);
  r->CallbackList.push_back(std::move(callFun));
  QueueLoad(r, nullptr);
  return true;
}

void AssetModule::QueueLoad(const Record& r, TypeFilter accept) {
  if (r->Status == AssetObjStatus::Loaded) {
    _loadedAsyncList.emplace_back(r);
    return;
  }
  // An asset on a record that is not Loaded is waiting to be unloaded or, in editor mode, held
  // back by DelayFrame. Either way it becomes Loaded at once, and the callback goes out with the
  // next UpdateLoadAsync.
  if (r->Asset) {
    EnQueue(AssetObjStatus::Loaded, r);
    _loadedAsyncList.emplace_back(r);
    return;
  }
  // Every request made while the record loads starts one more load; in bundle mode each takes one
  // more bundle reference, which the record gives back with the others.
  EnQueue(AssetObjStatus::Loading, r);
  DoAsyncLoad(r, accept);
}

void AssetModule::DoAsyncLoad(const Record& r, TypeFilter accept) {
  if (_resourceModule->IsFileExist(r->FilePath)) {
    r->IsAbLoad = false;
    r->Request = _resourceModule->LoadAsync(r->FilePath, accept);
    return;
  }
  if (_isAbModel) {
    r->IsAbLoad = true;
    const std::string abName = BundleOf(*r);
    // Without a bundle the load ends, without an asset, at the next update.
    if (abName.empty()) return;
    ++r->AbRefCount;
    // While this is above zero UpdateLoading lets the record wait; otherwise a record with no
    // request and no asset would be taken as failed.
    ++r->PendingBundleCount;
    // The completion names the record with its generation: a record reset meanwhile (its load ended or
    // was taken over) is not touched.
    _assetBundleModule->LoadAsync(
        abName, [ref = AssetObjectRef(r), accept, assetName = AssetFilePath::GetAssetPath(r->FilePath)](
                    const std::shared_ptr<Host::AssetBundle>& bundle) {
          if (!ref.Current()) return;
          AssetObject& record = *ref.Obj;
          if (record.PendingBundleCount > 0) --record.PendingBundleCount;
          // With two requests pending, the first completion takes the count from 2 to 1 and sets
          // Request; the second takes it to 0 and stops here. A load that LoadSync has finished is
          // no longer Loading and stops here too.
          if (record.Status != AssetObjStatus::Loading || record.Request || record.Asset || !bundle) return;
          record.Request = bundle->LoadAssetAsync(assetName, accept);
        });
    return;
  }
  // The source answers at once, but the end of the load is held back: one UpdateLoading pass takes
  // this from 1 to 0 and the next one finishes the record.
  r->DelayFrame = 1;
  r->Asset = _editorAssetModule->LoadSync(r->FilePath, accept);
  if (!r->Asset) DZ_LOG_ERROR("编辑器模式未加载到资源 assetFilePath：{0}", r->FilePath);
}

// The flag decides what happens at zero references: UpdateUnload unloads a weak asset, but just
// forgets the record of a strong one. A path without a record is queued, and UpdatePreload sets
// the flag when it finds the record.
void AssetModule::PreLoad(const std::string& assetFilePath, AssetsLoadCallback callFun, bool isWeak) {
  Record r = FindRecord(assetFilePath);
  if (!r) {
    _preloadedAsyncList.push_back(PreloadAssetObject{assetFilePath, isWeak, std::move(callFun), false});
    return;
  }
  r->IsWeak = isWeak;
  // A record still loading stays where it is: in the unload map its load would never complete.
  if (isWeak && r->RefCount == 0 && r->Status != AssetObjStatus::Loading) EnQueue(AssetObjStatus::Unload, r);
  if (callFun) {
    std::vector<AssetsLoadCallback> callback{std::move(callFun)};
    AssetObject::Invoke(callback, assetFilePath, r->Asset);
  }
}

void AssetModule::WarmUp(std::vector<std::string> assetList, float fakeTime, AssetsWarmUpProgress onProgress,
                         AssetsWarmUpComplete onComplete) {
  _warmUpQueue.push_back(
      std::make_shared<WarmUpTask>(std::move(assetList), fakeTime, std::move(onProgress), std::move(onComplete)));
}

void AssetModule::Unload(const std::shared_ptr<Host::Object>& obj) {
  if (!obj) return;
  const std::int32_t id = obj->GetInstanceID();
  auto it = _assetDic.find(id);
  if (it == _assetDic.end()) {
    if (auto* object = dynamic_cast<Host::GameObject*>(obj.get())) Host::Destroy(Host::Ref<Host::GameObject>(object));
    return;
  }
  Record r = it->second;
  if (r->RefCount == 0) return;
  if (r->InstanceID != id) {
    DZ_LOG_ERROR("AssetModule Unload error InstanceID no equal ! assetFilePath:{0}", r->FilePath);
    return;
  }
  --r->RefCount;
  if (r->RefCount < 0) {
    DZ_LOG_ERROR("AssetModule Unload refCount error ! assetFilePath:{0}", r->FilePath);
    return;
  }
  QueueUnloadWhenFree(r);
}

void AssetModule::Unload(const std::shared_ptr<Host::Object>& obj, const std::string& filePath) {
  if (!obj) return;
  // Taking the path over would orphan the record that holds it, with its references.
  if (FindRecord(filePath)) {
    DZ_LOG_ERROR("AssetModule Unload error : {0} is already held by the module; give its reference back with Unload(obj)",
                 filePath);
    return;
  }
  Record r = _assetObjectPool->New(true);
  r->Asset = obj;
  r->FilePath = filePath;
  r->InstanceID = obj->GetInstanceID();
  // The caller hands over the bundle reference it took for the asset; built-in resources and paths no
  // bundle holds are unloaded as resources.
  r->IsAbLoad = _isAbModel && !_resourceModule->IsFileExist(filePath) && AssetBundleLoaderSystem::IsFileExist(filePath);
  if (r->IsAbLoad && !BundleOf(*r).empty()) r->AbRefCount = 1;
  EnQueue(AssetObjStatus::Unload, r);
}

void AssetModule::ReleaseUnUseAsset() {
  auto retained = std::move(_retainedAbRefs);
  _retainedAbRefs.clear();
  for (const auto& [abName, count] : retained) {
    for (std::int32_t i = 0; i < count; ++i) _assetBundleModule->Unload(abName);
  }
  Host::Resources::UnloadUnusedAssets();
  Host::GC::Collect();
}

void AssetModule::UpdateWarmUp() {
  if (_warmUpQueue.empty()) return;
  const std::shared_ptr<WarmUpTask> task = _warmUpQueue.front();
  switch (task->State) {
    case WarmUpTaskState::Complete:
      _warmUpQueue.pop_front();
      break;
    case WarmUpTaskState::Loading:
      task->UpdateProgress(Host::Time::deltaTime());
      break;
    case WarmUpTaskState::None: {
      const std::weak_ptr<WarmUpTask> weak = task;
      // The asset is not looked at, so a load that failed counts as well. With 5 paths of which 1
      // is missing, Start gets 1 and four callbacks are left to count. The weak pointer lets a
      // callback outlive the task.
      const AssetsLoadCallback counted = [weak](const std::string&, const std::shared_ptr<Host::Object>&) {
        if (auto warming = weak.lock()) ++warming->CurWarmUpCnt;
      };
      // A path no source holds is reported once and counts as warmed, so the task still ends.
      std::int32_t missing = 0;
      for (const auto& path : task->WarmUpList) {
        if (!Warm(path, counted)) ++missing;
      }
      task->Start(missing);
      break;
    }
  }
}

void AssetModule::UpdatePreload() {
  // Preloads start one at a time and wait for ordinary loads. The head stays queued after
  // LoadAsync; a later pass finds its record loaded, sets the weak flag and removes the head.
  if (!_loadingDic.empty() || _preloadedAsyncList.empty()) return;
  PreloadAssetObject& head = _preloadedAsyncList.front();
  Record r = FindRecord(head.Name);
  if (!r) {
    // Once started, a missing record means the load ended without an asset, which has been reported.
    if (head.Started) {
      _preloadedAsyncList.pop_front();
      return;
    }
    if (!IsFileExist(head.Name)) {
      DZ_LOG_FATAL("{0} is no exist!!", head.Name);
      _preloadedAsyncList.pop_front();
      return;
    }
    head.Started = true;
    LoadAsync(head.Name, std::move(head.CallBack), nullptr);
    return;
  }
  r->IsWeak = head.IsWeak;
  if (r->Status == AssetObjStatus::Loaded) _preloadedAsyncList.pop_front();
}

void AssetModule::UpdateLoadAsync() {
  const std::size_t n = _loadedAsyncList.size();
  if (n == 0) return;
  // The limits are set for the whole batch before the first callback runs, so a request that a
  // callback makes for a record later in the list is not part of that record's limit.
  for (std::size_t i = 0; i < n; ++i) {
    const AssetObjectRef& entry = _loadedAsyncList[i];
    if (entry.Current()) entry.Obj->LockCallbackCount = static_cast<std::int32_t>(entry.Obj->CallbackList.size());
  }
  for (std::size_t i = 0; i < n; ++i) {
    // A copy: callbacks may append to the list.
    const AssetObjectRef entry = _loadedAsyncList[i];
    if (!entry.Current()) continue;
    // A record that a weak preload moved to the unload map still has its asset and its callbacks.
    const AssetObjStatus status = entry.Obj->Status;
    if (status == AssetObjStatus::Loaded || status == AssetObjStatus::Unload) entry.Obj->DoCallback();
  }
  _loadedAsyncList.erase(_loadedAsyncList.begin(), _loadedAsyncList.begin() + static_cast<std::ptrdiff_t>(n));
}

void AssetModule::UpdateLoading() {
  if (_loadingDic.empty()) return;
  _tempLoaded.clear();
  // Nothing in this pass changes the map, so it is walked in place; only finished records are copied.
  for (const auto& [path, r] : _loadingDic) {
    // A record is finished when its request is done, or when it has no request, no pending bundle
    // and no delay left. The second case also covers a load that found nothing, which then shows
    // as a null asset.
    if (r->Request) {
      if (!r->Request->isDone()) continue;
      r->Asset = r->GetAsyncAsset();
      r->Request.reset();
    } else if (r->PendingBundleCount > 0) {
      continue;
    } else if (r->DelayFrame != 0) {
      --r->DelayFrame;
      continue;
    }
    _tempLoaded.emplace_back(r);
  }
  if (_tempLoaded.empty()) return;
  _failedLoads.clear();
  // Every finished record changes state before the first callback runs, so a callback that asks
  // for another of these paths finds it loaded, or gone and free to be requested again.
  for (const AssetObjectRef& entry : _tempLoaded) {
    const Record& r = entry.Obj;
    if (r->Asset) {
      EnQueue(AssetObjStatus::Loaded, r);
      r->LockCallbackCount = static_cast<std::int32_t>(r->CallbackList.size());
    } else {
      _failedLoads.push_back(FailedLoad{r->FilePath, {}});
      FailLoad(r, _failedLoads.back().callbacks);
    }
  }
  for (std::size_t i = 0; i < _tempLoaded.size(); ++i) {
    const AssetObjectRef entry = _tempLoaded[i];
    if (entry.Current() && entry.Obj->Status == AssetObjStatus::Loaded) entry.Obj->DoCallback();
  }
  for (auto& load : _failedLoads) AssetObject::Invoke(load.callbacks, load.path, nullptr);
  _failedLoads.clear();
  _tempLoaded.clear();
}

void AssetModule::UpdateUnload() {
  if (_unloadDic.empty()) return;
  _tempLoaded.clear();
  _updateList.clear();
  for (const auto& [path, record] : _unloadDic) _updateList.push_back(record);
  for (const Record& r : _updateList) {
    // Callbacks still waiting hold a record back whatever its kind: they are delivered first.
    if (!r->CallbackList.empty()) continue;
    if (r->IsWeak && r->RefCount == 0) {
      // A weak record released with a tick of 60 is counted down to -1 in 61 passes and unloaded
      // in the 62nd.
      if (r->UnloadTick < 0) {
        DoUnLoad(*r);
        _tempLoaded.emplace_back(r);
      } else {
        --r->UnloadTick;
      }
    }
    // A strong record does not wait for its tick: it is dropped in the first pass that finds no
    // callback waiting.
    if (r->RefCount > 0 || !r->IsWeak) _tempLoaded.emplace_back(r);
  }
  _updateList.clear();
  for (const AssetObjectRef& entry : _tempLoaded) {
    if (!entry.Current() || entry.Obj->Status != AssetObjStatus::Unload) continue;
    // A strong record is forgotten with its asset left in memory: the bundle references it holds are
    // kept until ReleaseUnUseAsset.
    RetainBundles(*entry.Obj);
    EnQueue(AssetObjStatus::None, entry.Obj);
  }
  _tempLoaded.clear();
}

void AssetModule::DoUnLoad(AssetObject& r) {
  // The entry is erased just when it names this record; another record may have registered the
  // same asset under a different path.
  if (auto it = _assetDic.find(r.InstanceID); it != _assetDic.end() && it->second.get() == &r) _assetDic.erase(it);
  if (!_isAbModel) {
    _editorAssetModule->Unload(r.Asset);
  } else if (r.IsAbLoad) {
    // The asset goes with its bundle.
    ReleaseBundles(r);
  } else {
    _resourceModule->Unload(r.Asset);
  }
}

// AbRefCount rises in bundle mode alone, so in editor mode the loop does not run and the null
// _assetBundleModule is not used. Overlapping LoadAsync calls can raise the count above 1.
void AssetModule::ReleaseBundles(AssetObject& r) {
  for (; r.AbRefCount > 0; --r.AbRefCount) _assetBundleModule->Unload(r.AbName);
}

void AssetModule::RetainBundles(AssetObject& r) {
  // Counts of the same bundle add up: two assets holding 1 and 2 references leave 3 under its
  // name. After DoUnLoad the count is already 0 and nothing is stored.
  if (r.AbRefCount > 0) _retainedAbRefs[r.AbName] += r.AbRefCount;
  r.AbRefCount = 0;
}

}  // namespace DarozEzud
