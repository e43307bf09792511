#include "assets/AssetBundleLoader.h"

#include "assets/AssetBundleLoaderSystem.h"

namespace DarozEzud {

void AssetBundleLoader::Set(std::uint32_t crc, const std::string& abName) {
  _crc = crc;
  _name = abName;
  _isComplete = false;
}

std::shared_ptr<Host::AssetBundle> AssetBundleLoader::Sync() {
  std::shared_ptr<AssetBundleObj> main = AssetBundleLoaderSystem::DoSync(_name);
  _main.emplace(main);
  return main->AssetBundle;
}

void AssetBundleLoader::Async(AssetBundleLoadCallBack callBack) {
  _loadingList.clear();
  std::shared_ptr<AssetBundleObj> main = AssetBundleLoaderSystem::DoAsync(_name, _loadingList);
  _main.emplace(main);
  main->CallFunList.push_back(std::move(callBack));
  // A request made while this loader delivers (or after it finished in this update) keeps it going.
  _isComplete = false;
  AssetBundleLoaderSystem::AddLoader(this);
}

void AssetBundleLoader::Update() {
  UpdateLoading();
  UpdateLoaded();
}

void AssetBundleLoader::UpdateLoading() {
  _removeList.clear();
  _settled.assign(_loadingList.size(), false);
  std::size_t settled = 0;
  // From the last entry to the first: dependencies were listed after what needs them, so their reads
  // start first. A record that changes state here settles in a later update.
  for (std::size_t i = _loadingList.size(); i-- > 0;) {
    const AssetBundleObjRef& entry = _loadingList[i];
    if (!entry.Current()) {
      // Unloaded and recycled meanwhile; its waiting callbacks were answered when it was removed.
      _settled[i] = true;
      ++settled;
      continue;
    }
    AssetBundleObj& record = *entry.Obj;
    switch (record.State) {
      case AssetBundleState::Ready: TryStart(record); break;
      case AssetBundleState::Loading: Poll(record); break;
      case AssetBundleState::Loaded:
      case AssetBundleState::Unload:
        _settled[i] = true;
        ++settled;
        _removeList.push_back(entry);
        break;
      case AssetBundleState::None:
        _settled[i] = true;
        ++settled;
        break;
    }
  }
  if (settled == 0) return;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < _loadingList.size(); ++i) {
    if (!_settled[i]) _loadingList[kept++] = std::move(_loadingList[i]);
  }
  _loadingList.erase(_loadingList.begin() + static_cast<std::ptrdiff_t>(kept), _loadingList.end());
  for (AssetBundleObjRef& entry : _removeList) _completeList.push_back(std::move(entry));
  _removeList.clear();
}

void AssetBundleLoader::TryStart(AssetBundleObj& record) {
  if (AssetBundleLoaderSystem::CurLoadingCount >= AssetBundleLoaderSystem::Max_Loading_Count) return;
  if (record.AssetBundle) {
    record.State = AssetBundleState::Loaded;
    return;
  }
  record.Request = record.OpenAsync();
  record.State = AssetBundleState::Loading;
  ++AssetBundleLoaderSystem::CurLoadingCount;
}

void AssetBundleLoader::Poll(AssetBundleObj& record) {
  if (!record.Request || !record.Request->isDone()) return;
  record.AssetBundle = record.Request->assetBundle();
  record.Request.reset();
  record.State = AssetBundleState::Loaded;
  --AssetBundleLoaderSystem::CurLoadingCount;
}

void AssetBundleLoader::UpdateLoaded() {
  if (!_loadingList.empty() || _isComplete) return;
  // Complete before any callback runs: a callback that asks for this bundle again reopens the loader.
  _isComplete = true;
  _delivering.swap(_completeList);
  const std::optional<AssetBundleObjRef> main = _main;
  for (const AssetBundleObjRef& entry : _delivering) {
    if (main && entry.Obj == main->Obj) continue;
    Deliver(entry);
  }
  if (main) Deliver(*main);
  _delivering.clear();
}

void AssetBundleLoader::Deliver(const AssetBundleObjRef& entry) {
  if (!entry.Current()) return;
  AssetBundleObj& record = *entry.Obj;
  // A record released to zero before delivery is on its way out: its callers get null, not a bundle
  // that is about to be closed.
  record.PlayCallback(record.State != AssetBundleState::Unload);
}

void AssetBundleLoader::Dispose() {
  _loadingList.clear();
  _completeList.clear();
  _removeList.clear();
  _delivering.clear();
  _main.reset();
  _name.clear();
  _crc = 0;
  _isComplete = false;
}

}  // namespace DarozEzud
