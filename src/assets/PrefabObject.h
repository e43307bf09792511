#pragma once
// The template module's record of one template: the loaded template, where new instances go, the
// requests waiting for an instance and the live instances. Records are pooled; a generation counter
// that moves on every reset lets pending completions tell a record that has been released.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "host/scene/GameObject.h"
#include "host/scene/Prefab.h"
#include "host/scene/Ref.h"
#include "host/scene/Transform.h"

namespace DarozEzud {

// A request's callback, receiving the template's asset path and the new instance (empty when the
// template could not be loaded). Copies compare equal, so a request is withdrawn with the callback it
// was made with.
class PrefabLoadCallback {
 public:
  using Function = std::function<void(const std::string& path, Host::Ref<Host::GameObject> instance)>;

  PrefabLoadCallback() = default;
  PrefabLoadCallback(std::nullptr_t) {}
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, PrefabLoadCallback> &&
             !std::is_same_v<std::remove_cvref_t<F>, std::nullptr_t> &&
             std::is_invocable_v<std::remove_cvref_t<F>&, const std::string&, Host::Ref<Host::GameObject>>)
  PrefabLoadCallback(F&& callable) : _call(std::make_shared<const Function>(std::forward<F>(callable))) {}

  explicit operator bool() const { return _call && *_call; }
  void operator()(const std::string& path, Host::Ref<Host::GameObject> instance) const { (*_call)(path, std::move(instance)); }
  bool operator==(const PrefabLoadCallback& other) const { return _call == other._call; }

 private:
  std::shared_ptr<const Function> _call;
};

class PrefabObject {
 public:
  std::uint32_t Crc = 0;
  std::string FilePath;
  // How many waiting callbacks the next delivery serves.
  std::int32_t LockCallbackCount = 0;
  std::vector<PrefabLoadCallback> CallbackList;
  std::shared_ptr<Host::Prefab> Asset;
  // Waiting requests plus live instances.
  std::int32_t RefCount = 0;
  std::unordered_set<std::int32_t> GoInstanceIdSet;
  // Where new instances are placed, as the request that made the record asked.
  Host::Ref<Host::Transform> Parent;
  bool InWorldSpace = false;

  void Reset();
  // Moves on at every reset.
  std::uint64_t Generation() const { return _generation; }

 private:
  std::uint64_t _generation = 0;
};

// A pending completion naming a record as it was when the request was made.
struct PrefabObjectRef {
  std::shared_ptr<PrefabObject> Obj;
  std::uint64_t Generation = 0;

  explicit PrefabObjectRef(std::shared_ptr<PrefabObject> obj) : Obj(std::move(obj)), Generation(Obj->Generation()) {}
  bool Current() const { return Obj->Generation() == Generation; }
};

}  // namespace DarozEzud
