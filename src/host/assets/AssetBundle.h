#pragma once
// The engine's asset bundles: a file of reserved leading bytes (the build's, 96 in a shipped game) followed
// by a ZIP archive whose entries are the bundle's assets by name ("Assets/UI/Login/Background.png") plus
// an index naming each asset's type. Assets are imported from their entry bytes on demand and stay cached
// in the bundle until it is unloaded. A bundle stays loaded until Unload, whoever holds it.
//
// Opening a damaged, truncated or foreign file never throws: it gives no bundle and one console error.
// Bundles are used on the main thread; their asynchronous requests read and import on worker threads, or
// on the main thread within its per-frame slice when no worker has taken them yet (ThreadPool::Help).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/assets/AsyncOperation.h"
#include "host/scene/Object.h"

namespace Host {

class AssetBundle;
class BundleArchive;

// A seekable source of bundle bytes other than a plain file (for example a deciphering view of one).
// Read on one thread at a time (a worker, or the main thread in its slice).
class BundleStream {
 public:
  virtual ~BundleStream() = default;
  virtual std::int64_t Length() = 0;
  // Moves to an absolute position.
  virtual void Seek(std::int64_t position) = 0;
  // Up to `buffer.size()` bytes from the position, which advances; 0 at the end.
  virtual std::size_t Read(std::span<std::uint8_t> buffer) = 0;
};

// The request of an asynchronous bundle open; the file is read and indexed on a worker thread.
class AssetBundleCreateRequest final : public AsyncOperation {
 public:
  // The opened bundle, null when it could not be opened (the reason is on the console). Asked before the
  // request is done, it finishes the open at once on the calling thread and returns its result; the
  // completion is still delivered in a later frame.
  std::shared_ptr<AssetBundle> assetBundle();

  struct Passkey {};
  explicit AssetBundleCreateRequest(Passkey) {}
  ~AssetBundleCreateRequest() override;

 private:
  friend class AssetBundle;
  struct Work;
  void OnCompleted() override;

  std::shared_ptr<Work> _work;
};

// The request of an asynchronous asset load from a bundle; the entry is read and imported on a worker thread.
class AssetBundleRequest final : public AsyncOperation {
 public:
  // The asset, null when the bundle has none of that name and type. Asked before the request is done, it
  // finishes the load at once on the calling thread.
  std::shared_ptr<Object> asset();
  template <class T>
  std::shared_ptr<T> assetAs() {
    return std::dynamic_pointer_cast<T>(asset());
  }

  struct Passkey {};
  explicit AssetBundleRequest(Passkey) {}
  ~AssetBundleRequest() override;

 private:
  friend class AssetBundle;
  struct Work;
  void OnCompleted() override;

  std::shared_ptr<Work> _work;
};

class AssetBundle final : public Object {
 public:
  // Whether an asset fits the type asked for.
  using TypeFilter = bool (*)(const Object&);

  // The bundle in `path` whose data begins at byte `offset`. A non-zero `crc` must equal the CRC-32
  // (the ZIP polynomial) of every byte from `offset` to the end, or the bundle is refused.
  static std::shared_ptr<AssetBundle> LoadFromFile(const std::string& path, std::uint32_t crc = 0,
                                                   std::uint64_t offset = 0);
  // Never null: a file that cannot be opened gives a request that completes with no bundle.
  static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(const std::string& path,
                                                                     std::uint32_t crc = 0,
                                                                     std::uint64_t offset = 0);
  // The bundle held in `bytes` from `offset` on.
  static std::shared_ptr<AssetBundle> LoadFromMemory(std::vector<std::uint8_t> bytes, std::uint32_t crc = 0,
                                                     std::uint64_t offset = 0);
  // The bundle read from `stream`, from `offset` on; the bundle keeps the stream until it is unloaded.
  static std::shared_ptr<AssetBundle> LoadFromStream(std::unique_ptr<BundleStream> stream, std::uint32_t crc = 0,
                                                     std::uint64_t offset = 0);
  static std::shared_ptr<AssetBundleCreateRequest> LoadFromStreamAsync(std::unique_ptr<BundleStream> stream,
                                                                       std::uint32_t crc = 0,
                                                                       std::uint64_t offset = 0);

  // Every bundle opened and not yet unloaded, in the order they were opened.
  static std::vector<std::shared_ptr<AssetBundle>> GetAllLoadedAssetBundles();
  // Unloads every loaded bundle.
  static void UnloadAllAssetBundles(bool unloadAllObjects);

  // The asset of `name` that is a T. Names compare without regard to case, and an asset is also found by
  // its file name without extension when no other asset shares it. Null with a console error when
  // there is none or it cannot be imported, or when the bundle has been unloaded. Loading a name again
  // gives the same object.
  template <class T>
  std::shared_ptr<T> LoadAsset(std::string_view name) {
    return std::static_pointer_cast<T>(LoadAsset(name, &Is<T>));
  }
  std::shared_ptr<Object> LoadAsset(std::string_view name, TypeFilter accept = nullptr);

  // Never null: after an unload, or for a name the bundle lacks, the request completes with no asset.
  template <class T>
  std::shared_ptr<AssetBundleRequest> LoadAssetAsync(std::string_view name) {
    return LoadAssetAsync(name, &Is<T>);
  }
  std::shared_ptr<AssetBundleRequest> LoadAssetAsync(std::string_view name, TypeFilter accept = nullptr);

  // The asset names in the order the bundle lists them, as written ("Assets/UI/Login/Background.png").
  std::vector<std::string> GetAllAssetNames() const;
  bool Contains(std::string_view name) const;
  // The type the bundle records for `name` ("Texture2D", "Sprite", "Material", ...), or empty.
  std::string GetAssetType(std::string_view name) const;

  // Closes the bundle and forgets its cached assets; with `unloadAllLoadedObjects` the assets loaded from it
  // are also unloaded from the engine's point of view (holders keep their objects, which are
  // reference-counted). Loads started before keep working; later loads give nothing. Unloading twice is
  // harmless.
  void Unload(bool unloadAllLoadedObjects);
  bool isLoaded() const;

  // The bundle name recorded by the build ("ui/login"), also the object's name.
  const std::string& bundleName() const { return name(); }

  struct Passkey {};
  AssetBundle(Passkey, std::shared_ptr<BundleArchive> archive);
  ~AssetBundle() override;

 private:
  template <class T>
  static bool Is(const Object& object) {
    return dynamic_cast<const T*>(&object) != nullptr;
  }
  // The cached asset of the entry at `position` in the archive's list, or the one just imported, which
  // then becomes the cached one.
  std::shared_ptr<Object> Remember(std::size_t position, std::shared_ptr<Object> asset);
  std::shared_ptr<Object> CachedAsset(std::size_t position);
  static std::shared_ptr<Object> Fit(const std::shared_ptr<Object>& asset, TypeFilter accept);
  static void Register(const std::shared_ptr<AssetBundle>& bundle);
  // Runs `open` on a worker; the request's bundle is made from what it gives.
  static std::shared_ptr<AssetBundleCreateRequest> StartOpen(
      std::string source, std::function<std::unique_ptr<BundleArchive>(std::string*)> open);

  // Asynchronous loads waiting for a worker; shared with the jobs that work them off.
  struct LoadQueue;
  // Queues the read and import of a request; a worker job is started only when the queue needs one more.
  void QueueLoad(std::shared_ptr<AssetBundleRequest> request, std::uint64_t bytes);

  friend class AssetBundleRequest;
  friend class AssetBundleCreateRequest;

  mutable std::mutex _lock;  // guards _archive and _cache: requests finish on worker threads
  std::shared_ptr<BundleArchive> _archive;  // null once unloaded
  std::vector<std::shared_ptr<Object>> _cache;  // by the entry's position in the archive's list
  std::shared_ptr<LoadQueue> _loads;
};

}  // namespace Host
