#pragma once
// A pool of reusable instances of one type, shared by the asset records, bundle records, loaders and
// template records. Instances are handed out as shared handles because several lists may name one
// record at the same time; the pool never resets them, callers do before giving them back.
#include <cstdint>
#include <memory>
#include <vector>

namespace DarozEzud {

template <class T>
class ObjectPool {
 public:
  // Fills the pool with `count` fresh instances; `count` is also the most idle instances it keeps
  // (0 or less: no limit).
  explicit ObjectPool(std::int32_t count) : maxCount(count) {
    if (count <= 0) return;
    pools.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) pools.push_back(std::make_shared<T>());
  }

  // Idle instances.
  std::int32_t Count() const { return static_cast<std::int32_t>(pools.size()); }
  // Instances handed out and not given back.
  std::int32_t NoReclaimCount() const { return noReclaimCount; }
  std::int32_t MaxCount() const { return maxCount; }

  // An idle instance, or a new one when none is idle and `createIfPoolEmpty`; null otherwise.
  std::shared_ptr<T> New(bool createIfPoolEmpty = true) {
    std::shared_ptr<T> obj;
    if (!pools.empty()) {
      obj = std::move(pools.back());
      pools.pop_back();
    } else if (createIfPoolEmpty) {
      obj = std::make_shared<T>();
    } else {
      return nullptr;
    }
    ++noReclaimCount;
    return obj;
  }

  // Takes an instance back; false when it is null or the pool already holds its most idle instances
  // (the instance is then left to its other holders).
  bool Reclaim(std::shared_ptr<T> obj) {
    if (!obj) return false;
    --noReclaimCount;
    if (maxCount > 0 && Count() >= maxCount) return false;
    pools.push_back(std::move(obj));
    return true;
  }

  // Drops every idle instance; from then on the pool keeps any number.
  void Clear() {
    pools.clear();
    maxCount = 0;
    noReclaimCount = 0;
  }

 private:
  std::vector<std::shared_ptr<T>> pools;  // idle instances, used as a stack
  std::int32_t maxCount;
  std::int32_t noReclaimCount = 0;
};

}  // namespace DarozEzud
