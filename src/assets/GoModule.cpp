/*
 * Reuses template instances instead of making new ones. Instantiate first tries TakeIdle and turns
 * to the template module only when that yields nothing; Reclaim hides an instance and files it for
 * a later request, or destroys it. _goObjDic tracks an entry by instance id both while handed out
 * and while idle, whereas _sceneObjectDic holds just the idle ones, grouped by path CRC. IsInPool
 * has to agree with membership in those idle lists.
 */
#include "assets/GoModule.h"

#include <algorithm>
#include <utility>

#include "assets/ObjInfo.h"
#include "assets/PrefabModule.h"
#include "diagnostics/Log.h"
#include "util/CRC32.h"

namespace DarozEzud {

namespace {

// Bounds the spare GoObj entries, not the live instances: with none spare New makes another, and
// Reclaim drops an entry when 500 are already waiting.
constexpr std::int32_t kPoolSize = 500;

}  // namespace

GoModule::GoModule() { Init({}); }

void GoModule::Init(const std::any& intent) {
  _objPoolParent = nullptr;
  // The pointer form of any_cast yields null on another type instead of throwing, so an empty or
  // unexpected intent leaves no parent.
  if (const auto* transform = std::any_cast<Host::Transform*>(&intent)) {
    _objPoolParent = *transform;
  } else if (const auto* ref = std::any_cast<Host::Ref<Host::Transform>>(&intent)) {
    _objPoolParent = *ref;
  }
  _prefabModule = &PrefabModule::Inst();
  _pool = std::make_unique<ObjectPool<GoObj>>(kPoolSize);
  _sceneObjectDic.clear();
  _goObjDic.clear();
}

std::size_t GoModule::IdleCount(const std::string& filePath) const {
  auto it = _sceneObjectDic.find(CRC32::GetCRC32(filePath));
  return it == _sceneObjectDic.end() ? 0 : it->second.size();
}

void GoModule::Forget(const Entry& entry) {
  // Uses the stored id, since the instance itself may be gone, and must come before Reset sets
  // that id to 0.
  if (auto it = _goObjDic.find(entry->InstanceId); it != _goObjDic.end() && it->second == entry) _goObjDic.erase(it);
  entry->Reset();
  _pool->Reclaim(entry);
}

GoModule::Entry GoModule::TakeIdle(std::uint32_t crc, const Host::Ref<Host::Transform>& parent, bool inWorldSpace) {
  auto it = _sceneObjectDic.find(crc);
  if (it == _sceneObjectDic.end()) return nullptr;
  auto& idle = it->second;
  while (!idle.empty()) {
    Entry entry = std::move(idle.back());
    idle.pop_back();
    // Destroyed by other means (a scene change, the engine's own destroy) while it waited.
    if (!entry->Go) {
      Forget(entry);
      continue;
    }
    entry->IsInPool = false;
    entry->Go->transform()->SetParent(parent, inWorldSpace);
    entry->Go->SetActive(true);
    return entry;
  }
  return nullptr;
}

Host::Ref<Host::GameObject> GoModule::Instantiate(const std::string& filePath, Host::Ref<Host::Transform> parent,
                                                  bool inWorldSpace) {
  const std::uint32_t crc = CRC32::GetCRC32(filePath);
  if (Entry idle = TakeIdle(crc, parent, inWorldSpace)) return idle->Go;
  Entry entry = _pool->New(true);
  entry->Crc = crc;
  entry->Go = _prefabModule->LoadSync(filePath, std::move(parent), inWorldSpace);
  if (!entry->Go) {
    entry->Reset();
    _pool->Reclaim(entry);
    return {};
  }
  entry->InstanceId = entry->Go->GetInstanceID();
  _goObjDic[entry->InstanceId] = entry;
  return entry->Go;
}

void GoModule::Instantiate(const std::string& filePath, PrefabLoadCallback callback, Host::Ref<Host::Transform> parent,
                           bool inWorldSpace) {
  const std::uint32_t crc = CRC32::GetCRC32(filePath);
  if (Entry idle = TakeIdle(crc, parent, inWorldSpace)) {
    if (callback) callback(filePath, idle->Go);
    return;
  }
  // The entry is taken when the instance arrives, so a request that never gets one holds none.
  _prefabModule->LoadAsync(
      filePath,
      [crc, callback = std::move(callback)](const std::string& path, Host::Ref<Host::GameObject> instance) {
        // Registered before the callback runs, so the callback can already hand the instance to
        // Reclaim. The module may be gone by the time the load completes, hence the check.
        if (instance && GoModule::HasInstance()) {
          GoModule& module = GoModule::Inst();
          Entry entry = module._pool->New(true);
          entry->Crc = crc;
          entry->Go = instance;
          entry->InstanceId = instance->GetInstanceID();
          module._goObjDic[entry->InstanceId] = entry;
        }
        if (callback) callback(path, instance);
      },
      std::move(parent), inWorldSpace);
}

void GoModule::Reclaim(Host::Ref<Host::GameObject> go, bool isDestroy) {
  if (!go) return;
  auto it = _goObjDic.find(go->GetInstanceID());
  if (it == _goObjDic.end()) {
    DZ_LOG_ERROR("go:{0}'s 不存在对象池中！！", go->name());
    return;
  }
  // A copy of the handle, so the entry outlives the erase below.
  const Entry entry = it->second;
  if (isDestroy) {
    // An idle instance destroyed here must not be handed out again.
    if (entry->IsInPool) {
      // The lists are searched because an entry is filed under its ObjInfo's Crc, not under
      // entry->Crc.
      for (auto& [crc, idle] : _sceneObjectDic) {
        if (auto found = std::find(idle.begin(), idle.end(), entry); found != idle.end()) {
          idle.erase(found);
          break;
        }
      }
    }
    _prefabModule->Destroy(entry->Go);
    _goObjDic.erase(it);
    entry->Reset();
    _pool->Reclaim(entry);
    return;
  }
  // A second push of the same entry would let two requests receive one instance.
  if (entry->IsInPool) {
    DZ_LOG_ERROR("go:{0}'s 已经存在在对象池中！！", go->name());
    return;
  }
  const Host::Ref<ObjInfo> info = go->GetComponent<ObjInfo>();
  if (!info) {
    DZ_LOG_ERROR("go:{0}'s ObjInfo is null", go->name());
    return;
  }
  auto& idle = _sceneObjectDic[info->Crc];
  go->transform()->SetParent(_objPoolParent, false);
  go->SetActive(false);
  idle.push_back(entry);
  entry->IsInPool = true;
}

}  // namespace DarozEzud
