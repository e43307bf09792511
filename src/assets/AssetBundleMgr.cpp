#include "assets/AssetBundleMgr.h"

#include "util/CRC32.h"

namespace DarozEzud {

// Records are keyed by their name: two names with the same CRC must still be two records.
struct AssetBundleMgr::Data {
  Data() : _objectPool(Capacity) { _objDic.reserve(Capacity); }

  std::unordered_map<std::string, std::shared_ptr<AssetBundleObj>> _objDic;
  ObjectPool<AssetBundleObj> _objectPool;
};

// The records live as long as the process: bundles stay open at shutdown, and nothing the engine tears
// down at exit may be released after it.
AssetBundleMgr::Data& AssetBundleMgr::D() {
  static Data* data = new Data();
  return *data;
}

void AssetBundleMgr::Init() { D() = Data(); }

std::shared_ptr<AssetBundleObj> AssetBundleMgr::GetObj(const std::string& abName) {
  Data& d = D();
  auto [it, inserted] = d._objDic.try_emplace(abName);
  if (inserted) {
    std::shared_ptr<AssetBundleObj> record = d._objectPool.New(true);
    record->Crc = CRC32::GetCRC32(abName);
    record->Name = abName;
    it->second = std::move(record);
  }
  return it->second;
}

std::shared_ptr<AssetBundleObj> AssetBundleMgr::Find(const std::string& abName) {
  Data& d = D();
  const auto it = d._objDic.find(abName);
  return it == d._objDic.end() ? nullptr : it->second;
}

bool AssetBundleMgr::Remove(std::shared_ptr<AssetBundleObj> record) {
  if (!record) return false;
  Data& d = D();
  const auto it = d._objDic.find(record->Name);
  const bool held = it != d._objDic.end() && it->second == record;
  if (held) d._objDic.erase(it);
  // Out of the map first: a callback that asks for the bundle again gets a fresh record.
  record->PlayCallback(false);
  record->Reset();
  d._objectPool.Reclaim(record);
  return held;
}

bool AssetBundleMgr::Has(const std::string& abName) { return D()._objDic.contains(abName); }

std::size_t AssetBundleMgr::Count() { return D()._objDic.size(); }

}  // namespace DarozEzud
