#pragma once
// The release of one bundle and its dependencies: it gives back the references a load of that bundle
// took and unloads the records that fall to zero, one per update, which spreads the engine's unload
// cost over frames. A release of a bundle whose read is in flight waits until the read is done.
#include <cstdint>
#include <memory>
#include <deque>
#include <string>
#include <vector>

#include "assets/AssetBundleObj.h"

namespace DarozEzud {

class AssetBundleUnLoader : public std::enable_shared_from_this<AssetBundleUnLoader> {
 public:
  void Set(std::uint32_t crc, const std::string& abName);
  // Releases the bundle and every bundle its load reached, then registers this unloader.
  void Start();
  void Update();
  // Applies the first waiting release whose bundle has finished loading.
  void WaitAsync();
  // Unloads the head of the queue when nothing has taken it back meanwhile.
  void UpdateUnLoad();
  void Dispose();

  const std::string& ABName() const { return _abName; }
  std::uint32_t Crc() const { return _crc; }
  bool IsComplete() const { return _unLoadQueue.empty() && _waitLoadingList.empty(); }

 private:
  // Gives back one reference of `record`: a record whose read is in flight waits in the list, one that
  // falls to zero joins the queue.
  void DoUnload(const std::shared_ptr<AssetBundleObj>& record);

  std::uint32_t _crc = 0;
  std::string _abName;
  std::deque<AssetBundleObjRef> _unLoadQueue;
  std::vector<AssetBundleObjRef> _waitLoadingList;
};

}  // namespace DarozEzud
