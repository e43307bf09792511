#pragma once
// The built-in resources of the application package: a folder (by default <dataPath>/Resources) whose
// files are loaded by their path below it, without extension, with forward or back slashes
// ("Configs\\GameLogicConfig" finds Configs/GameLogicConfig.asset). Files become assets through the
// importer of their extension. A loaded asset is cached per file, so loading it again gives the same
// object until it is unloaded. Paths that would leave the folder (".." segments, absolute paths) are refused.
// Main thread only.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/assets/AsyncOperation.h"
#include "host/scene/Object.h"

namespace Host {

// The request of an asynchronous resource load; `asset()` is set when it completes (null when nothing fits).
class ResourceRequest final : public AsyncOperation {
 public:
  const std::shared_ptr<Object>& asset() const { return _asset; }
  template <class T>
  std::shared_ptr<T> assetAs() const {
    return std::dynamic_pointer_cast<T>(_asset);
  }

 private:
  friend class Resources;
  struct Passkey {};

 public:
  explicit ResourceRequest(Passkey) {}

 private:
  struct Imported {
    std::string file;  // the file's full path: the cache key
    std::shared_ptr<Object> asset;
  };
  void OnCompleted() override;

  std::shared_ptr<Object> _asset;
  Imported _imported;                 // written by the worker before Finish
  std::vector<std::string> _errors;   // written by the worker before Finish, logged on completion
};

class Resources {
 public:
  // Whether an asset fits the type asked for.
  using TypeFilter = bool (*)(const Object&);

  // Empty: back to <dataPath>/Resources.
  static void SetRoot(std::string path);
  static std::string Root();

  // The first file at `path` (in name order of its extensions) whose asset is a T; null when none is.
  template <class T>
  static std::shared_ptr<T> Load(std::string_view path) {
    return std::static_pointer_cast<T>(Load(path, &Is<T>));
  }
  static std::shared_ptr<Object> Load(std::string_view path, TypeFilter accept = nullptr);

  // Reads and imports on a worker thread; completes on the main thread in a later frame.
  // Never null: a refused or missing path gives a request that completes with no asset.
  template <class T>
  static std::shared_ptr<ResourceRequest> LoadAsync(std::string_view path) {
    return LoadAsync(path, &Is<T>);
  }
  static std::shared_ptr<ResourceRequest> LoadAsync(std::string_view path, TypeFilter accept = nullptr);

  // Drops the cached asset, so the next load reads the file again. Holders keep their object.
  static void UnloadAsset(const std::shared_ptr<Object>& asset);
  // Drops every cached asset that nobody else holds; completes in a later frame.
  static std::shared_ptr<AsyncOperation> UnloadUnusedAssets();
  // Number of cached assets.
  static size_t CachedCount();

 private:
  template <class T>
  static bool Is(const Object& object) {
    return dynamic_cast<const T*>(&object) != nullptr;
  }
  friend class ResourceRequest;
};

// The runtime's garbage collector. Assets here are reference-counted, so a collection has nothing to do.
class GC {
 public:
  static void Collect() {}
};

}  // namespace Host
