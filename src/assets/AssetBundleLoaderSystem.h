#pragma once
// The bundle loading system: the asset-to-bundle and dependency tables, the registered loaders and
// unloaders with their pools, and the per-update passes that step them. At most Max_Loading_Count
// asynchronous bundle reads are in flight over all loaders.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets/AssetBundleLoader.h"
#include "assets/AssetBundleObj.h"
#include "assets/AssetBundleUnLoader.h"

namespace DarozEzud {

class AssetBundleLoaderSystem {
 public:
  static constexpr std::int32_t Max_Loading_Count = 10;
  // Loaders and unloaders made at start, and the maps' matching capacities.
  static constexpr std::int32_t Capacity = 100;

  // Asynchronous bundle reads in flight.
  static inline std::int32_t CurLoadingCount = 0;

  // Starts over: no tables, no loaders or unloaders, full pools, no reads counted.
  static void Init();
  static void Dispose() {}
  static void Update();
  // Reads both tables from their bundles (without looking at the asset mode).
  static void LoadConfig();
  // Reads the asset-to-bundle table from the configuration bundle; on failure the table stays as it was.
  static void LoadAsset2ABConf();
  // Reads the dependency table from the manifest bundle; on failure the table stays as it was.
  static void LoadABDependConf();

  // Whether the asset-to-bundle table holds the asset path (exact, case-sensitive); false before the
  // table is read.
  static bool IsFileExist(const std::string& assetName);
  // The bundle that holds the asset path; empty, after an error line, when the table names none.
  static std::string AssetToAB(const std::string& assetName);
  // The direct dependencies of a bundle; null when it has none.
  static const std::vector<std::string>* GetABDepend(const std::string& abName);

  // The registered loader of the bundle, or an unregistered one from the pool: Async registers it,
  // a loader used only by Sync serves that one call (give it back with ReclaimIfUnregistered).
  static std::shared_ptr<AssetBundleLoader> FindLoader(const std::string& abName);
  static void AddLoader(AssetBundleLoader* loader);
  static void ReclaimIfUnregistered(const std::shared_ptr<AssetBundleLoader>& loader);
  // The registered unloader of the bundle, or an unregistered one from the pool that Start registers.
  static std::shared_ptr<AssetBundleUnLoader> FindUnLoader(const std::string& abName);
  static void AddUnLoader(AssetBundleUnLoader* unLoader);

  static void UpdateLoad();
  static void UpdateUnLoad();

  // The records of `root` and of every bundle its dependencies reach, the root first and each
  // dependency after what needs it, depth first in dependency order. A bundle already visited in the
  // walk is not visited again, so a bundle reached along several paths counts once and cycles end.
  static void WalkDependencies(const std::string& root, const std::function<void(const std::shared_ptr<AssetBundleObj>&)>& visit);
  // One synchronous load of `abName` and its dependencies; returns the record of `abName`.
  static std::shared_ptr<AssetBundleObj> DoSync(const std::string& abName);
  // One asynchronous request of `abName` and its dependencies, listing every record reached in
  // `loadingList`; returns the record of `abName`.
  static std::shared_ptr<AssetBundleObj> DoAsync(const std::string& abName, std::vector<AssetBundleObjRef>& loadingList);

  static std::size_t LoaderCount();
  static std::size_t UnLoaderCount();
  // Bundles the dependency table lists with at least one dependency.
  static std::size_t DependCount();

 private:
  struct Data;
  static Data& D();
};

}  // namespace DarozEzud
