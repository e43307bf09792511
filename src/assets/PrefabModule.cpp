/*
 * Makes instances of asset templates and counts what still needs each template. A record per path
 * CRC holds the template and a count of waiting requests plus live instances; when a request or
 * instance brings the count to zero, Release unregisters the record, resets it into the pool and
 * unloads the template. LoadSync counts its request and instantiates at once, while LoadAsync
 * queues a callback served by the load's completion, or by a later Update when the template was
 * already there. A second map from instance id to record tells Destroy which count to lower.
 * Callbacks may re-enter the module, so pending work checks the record's generation before using
 * it.
 */
#include "assets/PrefabModule.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "assets/AssetModule.h"
#include "assets/ObjInfo.h"
#include "assets/ObjectManager.h"
#include "diagnostics/Log.h"
#include "util/CRC32.h"

namespace DarozEzud {

namespace {

// Used as both the number of records made up front and the most kept idle: with 50 idle, a 51st
// given back is not stored. It has no effect if a pool for this type is already registered.
constexpr std::int32_t kPoolSize = 50;

}  // namespace

PrefabModule::PrefabModule() { Init({}); }

void PrefabModule::Init(const std::any&) {
  _assetModule = &AssetModule::Inst();
  _loadedDic.clear();
  _goInstanceIdDic.clear();
  _loadedAsyncList.clear();
  _prefabObjectPool = &ObjectManager::Inst().GetOrCreatePool<PrefabObject>(kPoolSize);
}

void PrefabModule::Update(int) { UpdateLoadedAsync(); }

PrefabModule::Record PrefabModule::FindRecord(std::uint32_t crc) const {
  auto it = _loadedDic.find(crc);
  return it == _loadedDic.end() ? nullptr : it->second;
}

std::shared_ptr<const PrefabObject> PrefabModule::Find(const std::string& assetFilePath) const {
  return FindRecord(CRC32::GetCRC32(assetFilePath));
}

// The count is left at zero for the caller to raise. Parent and placement are stored here once, so
// later requests for the same template use those of the first.
PrefabModule::Record PrefabModule::NewRecord(std::uint32_t crc, const std::string& path, Host::Ref<Host::Transform> parent,
                                             bool inWorldSpace) {
  Record record = _prefabObjectPool->New(true);
  record->Crc = crc;
  record->FilePath = path;
  record->Parent = std::move(parent);
  record->InWorldSpace = inWorldSpace;
  _loadedDic[crc] = record;
  return record;
}

// The generation catches a record that was released and then handed out again by the pool as the
// same object; the map lookup catches one no longer registered under its CRC.
bool PrefabModule::IsHeld(const PrefabObjectRef& ref) const {
  return ref.Current() && FindRecord(ref.Obj->Crc) == ref.Obj;
}

void PrefabModule::Adopt(PrefabObject& record, const std::shared_ptr<Host::Object>& asset) {
  auto prefab = std::dynamic_pointer_cast<Host::Prefab>(asset);
  if (!prefab || record.Asset) {
    if (asset) _assetModule->Unload(asset);
    return;
  }
  record.Asset = std::move(prefab);
}

Host::Ref<Host::GameObject> PrefabModule::LoadSync(const std::string& assetFilePath, Host::Ref<Host::Transform> parent,
                                                   bool inWorldSpace) {
  const std::uint32_t crc = CRC32::GetCRC32(assetFilePath);
  Record record = FindRecord(crc);
  if (!record) record = NewRecord(crc, assetFilePath, std::move(parent), inWorldSpace);
  // Counted before loading, so that a failed asynchronous load completing inside the call cannot
  // bring the count to zero and release the record in use here.
  ++record->RefCount;
  // The asset module may complete a load of this template inside the call; Adopt then gives the
  // second reference back.
  if (!record->Asset) Adopt(*record, _assetModule->LoadSync<Host::Prefab>(assetFilePath));
  if (record->Asset) {
    if (Host::Ref<Host::GameObject> instance = InstanceAsset(record)) return instance;
    // The copy did not survive its making: the request leaves nothing counted.
    DropRequest(record);
    return {};
  }
  DZ_LOG_FATAL("预制体的没有asset filePath ：{0}", assetFilePath);
  // The failed request leaves nothing counted; a record it made for itself goes again.
  DropRequest(record);
  return {};
}

void PrefabModule::DropRequest(const Record& record) {
  --record->RefCount;
  if (record->RefCount == 0) {
    Release(record);
  } else if (record->RefCount < 0) {
    DZ_LOG_ERROR("Error refCount : {0}", record->FilePath);
  }
}

void PrefabModule::LoadAsync(const std::string& assetFilePath, PrefabLoadCallback callFun, Host::Ref<Host::Transform> parent,
                             bool inWorldSpace) {
  const std::uint32_t crc = CRC32::GetCRC32(assetFilePath);
  Record record = FindRecord(crc);
  if (!record) {
    // The asset module drops the request of a path no source holds: no record is left waiting for it.
    if (!_assetModule->IsFileExist(assetFilePath)) {
      DZ_LOG_FATAL("{0} is no exist!!", assetFilePath);
      return;
    }
    record = NewRecord(crc, assetFilePath, std::move(parent), inWorldSpace);
    // Count and callback are in place before the load starts, so its completion finds the request
    // waiting.
    record->RefCount = 1;
    record->CallbackList.push_back(std::move(callFun));
    _assetModule->LoadAsync<Host::Prefab>(
        assetFilePath, [ref = PrefabObjectRef(record)](const std::string&, const std::shared_ptr<Host::Object>& asset) {
          // If this module is gone when the load ends, the template's reference goes straight back
          // to the asset module.
          if (PrefabModule::HasInstance()) {
            PrefabModule::Inst().OnTemplateLoaded(ref, asset);
          } else if (asset && AssetModule::HasInstance()) {
            AssetModule::Inst().Unload(asset);
          }
        });
    return;
  }
  ++record->RefCount;
  record->CallbackList.push_back(std::move(callFun));
  // Without a template yet, the running load's completion serves this request; with one, no
  // completion is coming, so the next Update must.
  if (record->Asset) _loadedAsyncList.emplace_back(record);
}

void PrefabModule::OnTemplateLoaded(const PrefabObjectRef& ref, const std::shared_ptr<Host::Object>& asset) {
  // Every request was withdrawn (or every instance destroyed) while the template loaded: the record
  // is gone or serves something else now, and the reference this load took goes back.
  if (!IsHeld(ref)) {
    if (asset) _assetModule->Unload(asset);
    return;
  }
  const Record record = ref.Obj;
  Adopt(*record, asset);
  if (!record->Asset) {
    FailWaiting(record);
    return;
  }
  // Every request that gathered during the load is due now, the first one and those LoadAsync
  // added to the same record.
  record->LockCallbackCount = static_cast<std::int32_t>(record->CallbackList.size());
  DoInstanceAssetCallback(record);
}

void PrefabModule::FailWaiting(const Record& record) {
  DZ_LOG_FATAL("预制体的没有asset filePath ：{0}", record->FilePath);
  std::vector<PrefabLoadCallback> waiting = std::move(record->CallbackList);
  record->CallbackList.clear();
  record->LockCallbackCount = 0;
  const std::string path = record->FilePath;
  // Only the waiting requests are taken off: with a count of 3 and 2 callbacks waiting, 1 remains
  // and the record stays registered.
  record->RefCount -= static_cast<std::int32_t>(waiting.size());
  if (record->RefCount == 0) {
    // Released before the callbacks run, so a callback that asks for the same path again starts
    // with a new record. The path was copied because the release resets the record.
    Release(record);
  } else if (record->RefCount < 0) {
    DZ_LOG_ERROR("Error refCount : {0}", path);
  }
  for (const auto& callback : waiting) {
    if (!callback) continue;
    try {
      callback(path, {});
    } catch (const std::exception& error) {
      DZ_LOG_EXCEPTION(error);
    }
  }
}

// Expects the request to be counted already and turns that count into the instance's. On an empty
// result nothing is registered, and the caller has to take the count back.
Host::Ref<Host::GameObject> PrefabModule::InstanceAsset(const Record& record) {
  Host::Ref<Host::GameObject> instance = Host::Instantiate(*record->Asset, record->Parent, record->InWorldSpace);
  if (!instance) return {};
  const std::int32_t id = instance->GetInstanceID();
  Host::Ref<ObjInfo> info = instance->GetComponent<ObjInfo>();
  if (!info) {
    // Added with an empty path, so its creation registers nothing.
    info = instance->AddComponent<ObjInfo>();
  } else if (auto it = _goInstanceIdDic.find(id); it != _goInstanceIdDic.end()) {
    // The template carries its own ObjInfo, which registered the copy while it was being made. The
    // request's count already stands for this instance, so that registration is undone.
    const Record owner = it->second;
    _goInstanceIdDic.erase(it);
    owner->GoInstanceIdSet.erase(id);
    // For example, a request's count of 1 became 2 when the copy registered itself, and returns to
    // 1 here. The owner can be another record if the carried path names another template.
    --owner->RefCount;
    if (owner != record && owner->RefCount == 0) Release(owner);
  }
  if (info) {
    // Copies the game makes of this instance register under this template.
    info->FilePath = record->FilePath;
    info->Crc = record->Crc;
  }
  record->GoInstanceIdSet.insert(id);
  _goInstanceIdDic[id] = record;
  return instance;
}

void PrefabModule::DoInstanceAssetCallback(const Record& record) {
  if (record->CallbackList.empty()) return;
  // With 3 callbacks waiting and a lock count of 2, the first two are served and the third stays
  // queued.
  const auto count = std::min<std::size_t>(static_cast<std::size_t>(std::max(record->LockCallbackCount, 0)),
                                           record->CallbackList.size());
  record->LockCallbackCount = 0;
  if (count == 0) return;
  // The due callbacks leave the record's list before any runs, because a callback may add or
  // withdraw requests and change that list.
  std::vector<PrefabLoadCallback> due(record->CallbackList.begin(),
                                      record->CallbackList.begin() + static_cast<std::ptrdiff_t>(count));
  record->CallbackList.erase(record->CallbackList.begin(), record->CallbackList.begin() + static_cast<std::ptrdiff_t>(count));
  const PrefabObjectRef ref(record);
  const std::string path = record->FilePath;
  for (const auto& callback : due) {
    // An instance is made for an empty callback slot as well: the request was counted.
    Host::Ref<Host::GameObject> instance;
    // Checked anew for each callback, since an earlier one, or a dropped request, may have
    // released the record; the remaining callbacks then get an empty instance.
    if (IsHeld(ref) && record->Asset) {
      instance = InstanceAsset(record);
      // A copy that did not survive its making stands for nothing: the request's count goes.
      if (!instance) DropRequest(record);
    }
    if (!callback) continue;
    try {
      callback(path, instance);
    } catch (const std::exception& error) {
      DZ_LOG_EXCEPTION(error);
    }
  }
}

void PrefabModule::UpdateLoadedAsync() {
  const std::size_t n = _loadedAsyncList.size();
  if (n == 0) return;
  for (std::size_t i = 0; i < n; ++i) {
    const PrefabObjectRef& entry = _loadedAsyncList[i];
    // All lock counts are set before any callback runs, so requests made by callbacks wait for the
    // next Update. A record queued twice with 2 callbacks serves both at its first entry, which
    // zeroes the lock count, and nothing at its second.
    if (entry.Current()) entry.Obj->LockCallbackCount = static_cast<std::int32_t>(entry.Obj->CallbackList.size());
  }
  for (std::size_t i = 0; i < n; ++i) {
    // Copied, because a callback may call LoadAsync, which can reallocate the list and leave a
    // reference dangling.
    const PrefabObjectRef entry = _loadedAsyncList[i];
    if (entry.Current()) DoInstanceAssetCallback(entry.Obj);
  }
  // Entries appended while the callbacks ran lie beyond the first n and stay for the next Update.
  _loadedAsyncList.erase(_loadedAsyncList.begin(), _loadedAsyncList.begin() + static_cast<std::ptrdiff_t>(n));
}

void PrefabModule::RemoveCallback(const std::string& assetFilePath, const PrefabLoadCallback& callFun) {
  // Empty callbacks all compare equal, so one cannot say which request is meant.
  if (!callFun) return;
  const Record record = FindRecord(CRC32::GetCRC32(assetFilePath));
  if (!record) return;
  auto& list = record->CallbackList;
  if (auto it = std::find(list.begin(), list.end(), callFun); it != list.end()) {
    const auto index = static_cast<std::int32_t>(it - list.begin());
    --record->RefCount;
    list.erase(it);
    // Keeps the lock count on the same requests: with 2 locked, removing index 1 leaves 1 locked,
    // while removing index 2 changes nothing.
    if (index < record->LockCallbackCount) --record->LockCallbackCount;
  }
  if (record->RefCount < 0) {
    DZ_LOG_ERROR("Error refCount : {0}", record->FilePath);
    return;
  }
  if (record->RefCount == 0) Release(record);
}

void PrefabModule::AddAssetRef(const std::string& assetFilePath, Host::Ref<Host::GameObject> sceneObject) {
  const Record record = FindRecord(CRC32::GetCRC32(assetFilePath));
  if (!record || !sceneObject) return;
  const std::int32_t id = sceneObject->GetInstanceID();
  // One object holds one count; registering it again would raise the count twice for a single
  // Destroy.
  if (_goInstanceIdDic.contains(id)) {
    DZ_LOG_ERROR("AddAssetRef error ! assetFilePath:{0}", assetFilePath);
    return;
  }
  ++record->RefCount;
  record->GoInstanceIdSet.insert(id);
  _goInstanceIdDic[id] = record;
}

bool PrefabModule::IsInstance(const Host::Ref<Host::GameObject>& sceneObject) const {
  return sceneObject && _goInstanceIdDic.contains(sceneObject->GetInstanceID());
}

void PrefabModule::Destroy(Host::Ref<Host::GameObject> obj) {
  if (!obj) return;
  const std::int32_t id = obj->GetInstanceID();
  auto it = _goInstanceIdDic.find(id);
  if (it == _goInstanceIdDic.end()) {
    Host::Destroy(obj);
    return;
  }
  // An own handle keeps the record alive after its map entry is erased below.
  const Record record = it->second;
  if (!record->GoInstanceIdSet.contains(id)) {
    DZ_LOG_ERROR("Error Destroy : {0}", record->FilePath);
    return;
  }
  --record->RefCount;
  record->GoInstanceIdSet.erase(id);
  // The registration goes before the object does, so a repeated Destroy of the same object finds
  // no entry and cannot lower the count twice.
  _goInstanceIdDic.erase(it);
  Host::Destroy(obj);
  if (record->RefCount < 0) {
    DZ_LOG_ERROR("Error refCount : {0}", record->FilePath);
  } else if (record->RefCount == 0) {
    Release(record);
  }
}

// The caller must pass a handle of its own, not one stored in the maps, as the erasures here would
// destroy it during use.
void PrefabModule::Release(const Record& record) {
  if (auto it = _loadedDic.find(record->Crc); it != _loadedDic.end() && it->second == record) _loadedDic.erase(it);
  for (const std::int32_t id : record->GoInstanceIdSet) {
    if (auto it = _goInstanceIdDic.find(id); it != _goInstanceIdDic.end() && it->second == record) _goInstanceIdDic.erase(it);
  }
  // Held apart because the reset clears the record, which must happen before Reclaim: the pool
  // hands records out as they are.
  const std::shared_ptr<Host::Object> asset = record->Asset;
  record->Reset();
  _prefabObjectPool->Reclaim(record);
  if (asset) _assetModule->Unload(asset);
}

}  // namespace DarozEzud
