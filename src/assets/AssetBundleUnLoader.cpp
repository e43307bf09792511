/*
 * Gives back references on the records that the dependency walk of one bundle reaches, and closes
 * the bundles that fall to zero. Start passes the records to DoUnload: one still being read goes
 * to a waiting list, one at zero to the queue. Update then settles at most one waiting record and
 * closes at most one queued bundle.
 */
#include "assets/AssetBundleUnLoader.h"

#include "assets/AssetBundleLoaderSystem.h"
#include "assets/AssetBundleMgr.h"
#include "diagnostics/Log.h"

namespace DarozEzud {

void AssetBundleUnLoader::Set(std::uint32_t crc, const std::string& abName) {
  _crc = crc;
  _abName = abName;
}

void AssetBundleUnLoader::Start() {
  AssetBundleLoaderSystem::WalkDependencies(_abName, [this](const std::shared_ptr<AssetBundleObj>& record) { DoUnload(record); });
  AssetBundleLoaderSystem::AddUnLoader(this);
}

void AssetBundleUnLoader::DoUnload(const std::shared_ptr<AssetBundleObj>& record) {
  switch (record->State) {
    case AssetBundleState::None:
    case AssetBundleState::Unload: return;
    case AssetBundleState::Loading: _waitLoadingList.emplace_back(record); return;
    case AssetBundleState::Ready:
    case AssetBundleState::Loaded:
      // With RefCount 2 a release leaves 1 and the bundle stays open; with 1 it reaches 0 and the
      // record is queued.
      --record->RefCount;
      if (record->RefCount < 0) {
        DZ_LOG_ERROR("卸载ab出错，饮用计数出错 refCount < 0; abName ：{0}", record->Name);
      } else if (record->RefCount == 0) {
        // Marked before the bundle is closed: UpdateUnLoad closes it later and skips the record if
        // its state has changed by then.
        record->State = AssetBundleState::Unload;
        _unLoadQueue.emplace_back(record);
      }
      return;
  }
}

void AssetBundleUnLoader::Update() {
  WaitAsync();
  UpdateUnLoad();
}

void AssetBundleUnLoader::WaitAsync() {
  for (auto it = _waitLoadingList.begin(); it != _waitLoadingList.end();) {
    if (!it->Current()) {
      // The record was released by others and unloaded meanwhile: nothing is left to give back.
      it = _waitLoadingList.erase(it);
      continue;
    }
    if (it->Obj->State == AssetBundleState::Loading) {
      ++it;
      continue;
    }
    // Copied before the erase, which destroys the list's own reference.
    const std::shared_ptr<AssetBundleObj> record = it->Obj;
    _waitLoadingList.erase(it);
    DoUnload(record);
    return;
  }
}

void AssetBundleUnLoader::UpdateUnLoad() {
  if (_unLoadQueue.empty()) return;
  const AssetBundleObjRef head = std::move(_unLoadQueue.front());
  _unLoadQueue.pop_front();
  if (!head.Current() || head.Obj->State != AssetBundleState::Unload) return;
  AssetBundleObj& record = *head.Obj;
  if (record.AssetBundle) {
    record.AssetBundle->Unload(true);
    record.AssetBundle.reset();
  }
  AssetBundleMgr::Remove(head.Obj);
}

void AssetBundleUnLoader::Dispose() {
  _unLoadQueue.clear();
  _waitLoadingList.clear();
  _abName.clear();
  _crc = 0;
}

}  // namespace DarozEzud
