#pragma once
// The registry of object pools: one pool per type, created by whoever asks first, so the asset Parts
// that share a record type share its pool.
#include <cstdint>
#include <memory>
#include <typeindex>
#include <unordered_map>

#include "assets/ObjectPool.h"
#include "core/Singleton.h"

namespace DarozEzud {

class ObjectManager : public Singleton<ObjectManager> {
  friend class Singleton<ObjectManager>;

 public:
  // The pool registered for T; a new pool of `maxCount` when there is none. A later call gets the
  // registered pool whatever `maxCount` it asks for.
  template <class T>
  ObjectPool<T>& GetOrCreatePool(std::int32_t maxCount) {
    auto& slot = poolDic[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<ObjectPool<T>>(maxCount);
    return *static_cast<ObjectPool<T>*>(slot.get());
  }

  template <class T>
  std::shared_ptr<T> GetObjectFromPool(std::int32_t maxCount) {
    return GetOrCreatePool<T>(maxCount).New(true);
  }

  // Number of registered pools.
  std::size_t PoolCount() const { return poolDic.size(); }

 private:
  ObjectManager() = default;

  // type -> its ObjectPool<T>, type-erased; the shared handle remembers how to delete it.
  std::unordered_map<std::type_index, std::shared_ptr<void>> poolDic;
};

}  // namespace DarozEzud
