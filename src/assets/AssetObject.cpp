/*
 * Reads a record's asset out of its request, hands it to the waiting callbacks and wipes the
 * record for reuse. Delivery moves the due callbacks off the record before calling them, so a
 * callback may change or even reset it. Reset moves the generation on, which makes each
 * AssetObjectRef taken before it stop being current.
 */
#include "assets/AssetObject.h"

#include <algorithm>
#include <exception>

#include "diagnostics/Log.h"
#include "host/assets/AssetBundle.h"
#include "host/assets/Resources.h"

namespace DarozEzud {

std::shared_ptr<Host::Object> AssetObject::GetAsyncAsset() const {
  if (!Request) return nullptr;
  if (IsAbLoad) {
    if (auto bundleRequest = std::dynamic_pointer_cast<Host::AssetBundleRequest>(Request)) return bundleRequest->asset();
    return nullptr;
  }
  if (auto resourceRequest = std::dynamic_pointer_cast<Host::ResourceRequest>(Request)) return resourceRequest->asset();
  return nullptr;
}

// Overwrites Asset even with null, so Request and IsAbLoad must already match the load being
// completed.
void AssetObject::ForceSync() { Asset = GetAsyncAsset(); }

void AssetObject::Invoke(std::vector<AssetsLoadCallback>& callbacks, const std::string& path,
                         const std::shared_ptr<Host::Object>& asset) {
  for (auto& callback : callbacks) {
    if (!callback) continue;
    try {
      callback(path, asset);
    } catch (const std::exception& error) {
      DZ_LOG_FATAL("[AssetObject] error : {0}", Log::ParseException(error));
    } catch (...) {
      DZ_LOG_FATAL("[AssetObject] error : {0}", "an exception that is not a std::exception");
    }
  }
}

void AssetObject::DoCallback() {
  if (CallbackList.empty()) return;
  // Clamped at both ends: with three callbacks waiting, a count of 5 runs all three, 2 leaves the
  // third queued, and a negative count runs none.
  const auto count = std::min<std::size_t>(static_cast<std::size_t>(std::max(LockCallbackCount, 0)), CallbackList.size());
  // Cleared before any callback runs, so a count that a callback sets for the next delivery is
  // kept.
  LockCallbackCount = 0;
  if (count == 0) return;
  // The callbacks run from a list of their own: they may add callbacks to this record, load other
  // assets or release this one while the delivery runs.
  std::vector<AssetsLoadCallback> due;
  if (count == CallbackList.size()) {
    due.swap(CallbackList);
  } else {
    due.assign(std::make_move_iterator(CallbackList.begin()),
               std::make_move_iterator(CallbackList.begin() + static_cast<std::ptrdiff_t>(count)));
    CallbackList.erase(CallbackList.begin(), CallbackList.begin() + static_cast<std::ptrdiff_t>(count));
  }
  // Copies, because a Reset during delivery clears FilePath and drops Asset while later callbacks
  // still need both.
  const std::string path = FilePath;
  const std::shared_ptr<Host::Object> asset = Asset;
  Invoke(due, path, asset);
}

void AssetObject::Reset() {
  Status = AssetObjStatus::None;
  LockCallbackCount = 0;
  FilePath.clear();
  CallbackList.clear();
  RefCount = 0;
  UnloadTick = 0;
  InstanceID = 0;
  Request.reset();
  Asset.reset();
  IsAbLoad = false;
  AbName.clear();
  AbRefCount = 0;
  PendingBundleCount = 0;
  ++_generation;
}

}  // namespace DarozEzud
