#pragma once
// The record of one bundle name: its state, open bundle, reference count, in-flight read and the
// callbacks waiting for it. Records are pooled; a generation counter that moves on every reset lets
// lists that still name a record tell when it has been recycled.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/assets/AssetBundle.h"

namespace DarozEzud {

enum class AssetBundleState : std::int32_t {
  None = 0,     // fresh record, nothing requested
  Ready = 1,    // an asynchronous load was requested; waits for a free in-flight slot
  Loading = 2,  // an asynchronous bundle read is in flight
  Loaded = 3,   // the bundle is open, or its open was attempted
  Unload = 4,   // its reference count fell to zero; it waits in an unloader's queue
};

// Receives the opened bundle, or null when it could not be opened.
using AssetBundleLoadCallBack = std::function<void(const std::shared_ptr<Host::AssetBundle>&)>;

class AssetBundleObj {
 public:
  // Every bundle file begins with this many bytes that precede the engine's bundle data.
  static constexpr std::uint64_t FileOffset = 96;

  AssetBundleState State = AssetBundleState::None;
  std::uint32_t Crc = 0;
  std::string Name;
  std::shared_ptr<Host::AssetBundle> AssetBundle;
  // References held by loads; below zero only after releases the loads did not take.
  std::int32_t RefCount = 0;
  std::shared_ptr<Host::AssetBundleCreateRequest> Request;
  std::vector<AssetBundleLoadCallBack> CallFunList;
  // The last dependency walk that reached the record, so that a walk visits each record once without a
  // set of its own.
  std::uint64_t WalkMark = 0;

  // The file the bundle is opened from.
  std::string FilePath() const;
  // Moves on at every reset; a list entry holding an older value names a recycled record.
  std::uint64_t Generation() const { return _generation; }

  // Opens the bundle file at once; null (after a console line) when it cannot be opened.
  std::shared_ptr<Host::AssetBundle> OpenSync() const;
  // Starts the asynchronous open of the bundle file; the request completes without a bundle when the
  // file cannot be opened.
  std::shared_ptr<Host::AssetBundleCreateRequest> OpenAsync() const;

  // Calls every waiting callback in the order they were added, with the bundle, or with null when
  // `withBundle` is false. Callbacks added meanwhile wait for the next delivery; a callback that
  // throws is logged and the others still run.
  void PlayCallback(bool withBundle = true);

  void Reset();

 private:
  // The bundle name refused as a file name, or empty when it may be opened.
  std::string UnsafeNameReason() const;

  std::uint64_t _generation = 0;
};

// A list entry naming a record as it was when it was listed.
struct AssetBundleObjRef {
  std::shared_ptr<AssetBundleObj> Obj;
  std::uint64_t Generation = 0;

  explicit AssetBundleObjRef(std::shared_ptr<AssetBundleObj> obj) : Obj(std::move(obj)), Generation(Obj->Generation()) {}
  // Whether the record is still the one that was listed.
  bool Current() const { return Obj->Generation() == Generation; }
};

}  // namespace DarozEzud
