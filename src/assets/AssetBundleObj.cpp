#include "assets/AssetBundleObj.h"

#include <exception>

#include "assets/AssetFilePath.h"
#include "diagnostics/Log.h"
#include "hotupdate/PatchFilePath.h"

namespace DarozEzud {

std::string AssetBundleObj::FilePath() const { return AssetFilePath::GetABPath(Name); }

// Bundle names come from the package's tables; one that could leave the bundle folders is not opened.
std::string AssetBundleObj::UnsafeNameReason() const { return PatchFilePath::UnsafeNameReason(Name); }

std::shared_ptr<Host::AssetBundle> AssetBundleObj::OpenSync() const {
  if (const std::string reason = UnsafeNameReason(); !reason.empty()) {
    DZ_LOG_ERROR("AssetBundle {0} is not opened: {1}", Name, reason);
    return nullptr;
  }
  return Host::AssetBundle::LoadFromFile(FilePath(), 0, FileOffset);
}

std::shared_ptr<Host::AssetBundleCreateRequest> AssetBundleObj::OpenAsync() const {
  if (const std::string reason = UnsafeNameReason(); !reason.empty()) {
    DZ_LOG_ERROR("AssetBundle {0} is not opened: {1}", Name, reason);
    // A request for a file that cannot exist completes without a bundle, as any failed open does.
    return Host::AssetBundle::LoadFromFileAsync(std::string(), 0, FileOffset);
  }
  return Host::AssetBundle::LoadFromFileAsync(FilePath(), 0, FileOffset);
}

void AssetBundleObj::PlayCallback(bool withBundle) {
  if (CallFunList.empty()) return;
  // Callbacks may ask for this bundle again; theirs go to the emptied list and wait for the next delivery.
  std::vector<AssetBundleLoadCallBack> delivering;
  delivering.swap(CallFunList);
  const std::shared_ptr<Host::AssetBundle> bundle = withBundle ? AssetBundle : nullptr;
  const std::string name = Name;
  for (const AssetBundleLoadCallBack& callBack : delivering) {
    if (!callBack) continue;
    try {
      callBack(bundle);
    } catch (const std::exception& error) {
      DZ_LOG_EXCEPTION("[AssetBundleObj] a callback of " + name + " failed:", error);
    } catch (...) {
      DZ_LOG_ERROR("[AssetBundleObj] a callback of {0} failed with an exception of unknown type", name);
    }
  }
}

void AssetBundleObj::Reset() {
  State = AssetBundleState::None;
  Crc = 0;
  Name.clear();
  RefCount = 0;
  Request.reset();
  AssetBundle.reset();
  CallFunList.clear();
  ++_generation;
}

}  // namespace DarozEzud

