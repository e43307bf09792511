#pragma once
// The asynchronous load of one bundle and its dependencies: it starts their reads as in-flight slots
// free up, polls them, and once every one has settled delivers the callbacks, the requested bundle's
// last. All asynchronous requests for one bundle share one loader; synchronous loads made meanwhile
// go through it too.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assets/AssetBundleObj.h"

namespace DarozEzud {

class AssetBundleLoader : public std::enable_shared_from_this<AssetBundleLoader> {
 public:
  void Set(std::uint32_t crc, const std::string& abName);

  // Opens the bundle and its dependencies at once (taking over reads in flight) and returns the
  // bundle, or null when it cannot be opened.
  std::shared_ptr<Host::AssetBundle> Sync();
  // Asks for the bundle and its dependencies; `callBack` runs in a later update with the bundle, or
  // with null when it could not be opened or every reference was given back before delivery.
  void Async(AssetBundleLoadCallBack callBack);
  void Update();
  // Starts reads that have a free slot and polls those in flight.
  void UpdateLoading();
  // Delivers the callbacks once every listed record has settled.
  void UpdateLoaded();
  void Dispose();

  const std::string& Name() const { return _name; }
  std::uint32_t Crc() const { return _crc; }
  bool IsComplete() const { return _isComplete; }

 private:
  // Starts the read of a Ready record when fewer than the limit are in flight.
  static void TryStart(AssetBundleObj& record);
  static void Poll(AssetBundleObj& record);
  static void Deliver(const AssetBundleObjRef& entry);

  std::string _name;
  std::uint32_t _crc = 0;
  bool _isComplete = false;
  std::vector<AssetBundleObjRef> _loadingList;
  std::vector<AssetBundleObjRef> _completeList;
  std::vector<AssetBundleObjRef> _removeList;  // scratch of one update
  std::vector<bool> _settled;                   // scratch of one update, by position in _loadingList
  std::vector<AssetBundleObjRef> _delivering;   // scratch of one delivery
  std::optional<AssetBundleObjRef> _main;
};

}  // namespace DarozEzud
