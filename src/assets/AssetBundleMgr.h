#pragma once
// The records of every bundle name that has been asked for, and their pool.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "assets/AssetBundleObj.h"
#include "assets/ObjectPool.h"

namespace DarozEzud {

class AssetBundleMgr {
 public:
  // Records made at start and the map's matching capacity.
  static constexpr std::int32_t Capacity = 300;

  // Starts over with an empty map and a full pool; records of an earlier start are forgotten.
  static void Init();
  // Open bundles stay open.
  static void Dispose() {}

  // The record of `abName`; a fresh one (state None, no references) when there is none yet.
  static std::shared_ptr<AssetBundleObj> GetObj(const std::string& abName);
  // The record of `abName`, or null; never makes one.
  static std::shared_ptr<AssetBundleObj> Find(const std::string& abName);
  // Forgets the record and gives it back to the pool. Callbacks still waiting on it are called with
  // null first, so no request is left without an answer. Returns whether the map held it.
  static bool Remove(std::shared_ptr<AssetBundleObj> record);
  static bool Has(const std::string& abName);
  // Number of records.
  static std::size_t Count();

 private:
  struct Data;
  static Data& D();
};

}  // namespace DarozEzud
