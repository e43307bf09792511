#pragma once
// The asset module's record of one asset path: where it is in its life, the asset, the request in
// flight, the callers' references and the callbacks waiting for it. Records are pooled; a generation
// counter that moves on every reset lets lists and pending completions that still name a record tell
// when it has been recycled.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/assets/AsyncOperation.h"
#include "host/scene/Object.h"

namespace DarozEzud {

enum class AssetObjStatus : std::int32_t {
  None = 0,     // fresh or reset record
  Loading = 1,  // an asynchronous load is under way
  Loaded = 2,   // the asset is there
  Unload = 3,   // nothing references it any more; it waits to be unloaded
};

// Receives the asset path and the asset (null when the load ended without one).
using AssetsLoadCallback = std::function<void(const std::string& path, const std::shared_ptr<Host::Object>& asset)>;

class AssetObject {
 public:
  AssetObjStatus Status = AssetObjStatus::None;
  std::string FilePath;
  // How many callbacks the next delivery invokes.
  std::int32_t LockCallbackCount = 0;
  std::vector<AssetsLoadCallback> CallbackList;
  // The engine's instance id of Asset, taken when the record becomes Loaded.
  std::int32_t InstanceID = 0;
  // The asset request in flight: a bundle asset request or a built-in resource request.
  std::shared_ptr<Host::AsyncOperation> Request;
  std::shared_ptr<Host::Object> Asset;
  // The asset comes (or is coming) from a bundle.
  bool IsAbLoad = false;
  // Updates to wait before an editor-source load counts as complete.
  std::int32_t DelayFrame = 0;
  // A weak record is unloaded when unreferenced; a strong one is only forgotten.
  bool IsWeak = true;
  std::int32_t RefCount = 0;
  std::int32_t UnloadTick = 0;

  // The bundle the asset comes from, and how many references of it this record holds: one per bundle
  // load made for it. All of them go back when the asset is unloaded.
  std::string AbName;
  std::int32_t AbRefCount = 0;
  // Bundle requests made for this record whose bundle has not arrived yet.
  std::int32_t PendingBundleCount = 0;

  // The asset of Request, read as a bundle request when IsAbLoad, else as a resource request. A
  // bundle request that has not finished finishes at once; a resource request gives nothing until done.
  std::shared_ptr<Host::Object> GetAsyncAsset() const;
  // Asset = GetAsyncAsset().
  void ForceSync();
  // Calls the first LockCallbackCount callbacks with (FilePath, Asset) and removes them; callbacks
  // added meanwhile wait for a later delivery. A callback that throws is logged and the others still run.
  void DoCallback();

  // Back to a fresh record. IsWeak and DelayFrame keep the values of this use.
  void Reset();
  // Moves on at every reset.
  std::uint64_t Generation() const { return _generation; }

  // Calls `callbacks` with (path, asset), logging any that throws.
  static void Invoke(std::vector<AssetsLoadCallback>& callbacks, const std::string& path,
                     const std::shared_ptr<Host::Object>& asset);

 private:
  std::uint64_t _generation = 0;
};

// A list entry or pending completion naming a record as it was when it was named.
struct AssetObjectRef {
  std::shared_ptr<AssetObject> Obj;
  std::uint64_t Generation = 0;

  explicit AssetObjectRef(std::shared_ptr<AssetObject> obj) : Obj(std::move(obj)), Generation(Obj->Generation()) {}
  // Whether the record is still the one that was named.
  bool Current() const { return Obj->Generation() == Generation; }
};

}  // namespace DarozEzud
