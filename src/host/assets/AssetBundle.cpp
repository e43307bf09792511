#include "host/assets/AssetBundle.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

#include "host/assets/AssetBundleManifest.h"
#include "host/assets/AssetImporters.h"
#include "host/assets/BundleArchive.h"
#include "host/platform/Console.h"
#include "host/assets/Sprite.h"
#include "host/platform/ThreadPool.h"

namespace Host {
namespace {

struct LoadedBundles {
  std::mutex lock;  // guards bundles
  std::vector<std::shared_ptr<AssetBundle>> bundles;
};

LoadedBundles& Loaded() {
  // Never destroyed: a worker may finish an open while the process exits.
  static auto* loaded = new LoadedBundles;
  return *loaded;
}

// The asset object's name: the entry's file name without its extension, as the engine names assets.
std::string ObjectName(std::string_view entryName) { return std::string(BundleArchive::ShortName(entryName)); }

std::string_view Extension(std::string_view entryName) {
  size_t slash = entryName.find_last_of('/');
  size_t dot = entryName.find_last_of('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return entryName.substr(dot);
}

// Reads and imports one entry; any thread.
std::shared_ptr<Object> ImportEntry(const BundleArchive& archive, const BundleArchive::Entry& entry, std::string& error) {
  std::vector<std::byte> bytes;
  if (!archive.Read(entry, bytes, &error)) return nullptr;
  if (entry.type == AssetBundleManifest::TypeName) return AssetBundleManifest::Parse(bytes, entry.name, &error);
  return AssetImporters::Import(Extension(entry.name), bytes, ObjectName(entry.name), &error);
}

std::string LoadError(const std::string& bundle, std::string_view name, const std::string& reason) {
  return "AssetBundle '" + bundle + "': cannot load '" + std::string(name) + "': " + reason;
}

// Runs a piece of work once, on whichever thread asks first; others wait for it. Held in the request's
// work, so a request costs no allocation of its own for it. The work must not throw.
class OnceWork {
 public:
  template <class F>
  void Run(F&& work) {
    std::call_once(_flag, std::forward<F>(work));
  }

 private:
  std::once_flag _flag;
};

}  // namespace

// ---- opening ----

struct AssetBundleCreateRequest::Work {
  std::string source;  // for messages
  std::function<std::unique_ptr<BundleArchive>(std::string*)> open;  // let go once it has run
  OnceWork once;
  // Written once by the work, read after Run returns.
  std::unique_ptr<BundleArchive> archive;
  std::string error;

  std::mutex lock;  // guards handedOut and bundle
  bool handedOut = false;
  std::shared_ptr<AssetBundle> bundle;

  void Run() {
    once.Run([this] {
      try {
        archive = open(&error);
      } catch (const std::exception& thrown) {
        archive.reset();
        error = thrown.what();
      } catch (...) {
        archive.reset();
        error = "an exception of unknown type";
      }
      open = nullptr;
    });
  }
  // The bundle the open gave, made and registered (or the failure reported) the first time.
  std::shared_ptr<AssetBundle> Result() {
    Run();
    std::lock_guard guard(lock);
    if (!handedOut) {
      handedOut = true;
      if (archive) {
        bundle = std::make_shared<AssetBundle>(AssetBundle::Passkey{}, std::shared_ptr<BundleArchive>(std::move(archive)));
        AssetBundle::Register(bundle);
      } else {
        Console::LogError("AssetBundle: cannot load '" + source + "': " + error);
      }
    }
    return bundle;
  }
};

AssetBundleCreateRequest::~AssetBundleCreateRequest() = default;

std::shared_ptr<AssetBundle> AssetBundleCreateRequest::assetBundle() { return _work->Result(); }

void AssetBundleCreateRequest::OnCompleted() { _work->Result(); }

// A burst of requests on one bundle (a loader asking for twenty small assets in one frame) is worked off
// by one job rather than twenty: each hand-over to a worker costs a wake-up, more than reading a small
// entry. Another job joins while more than kBytesPerJob bytes wait for each running one, so a bundle of
// large assets still loads on every worker.
struct AssetBundle::LoadQueue {
  static constexpr std::uint64_t kBytesPerJob = 256 * 1024;

  struct Item {
    std::shared_ptr<AssetBundleRequest> request;
    std::uint64_t bytes = 0;
  };

  std::mutex lock;  // guards items, bytes and jobs
  std::deque<Item> items;
  std::uint64_t bytes = 0;  // of the waiting items
  int jobs = 0;             // jobs posted and not yet finished

  // Called with the lock held after an item was added: whether to post one more job.
  bool WantsJob() const {
    if (jobs == 0) return true;
    return jobs < ThreadPool::Shared().workerCount() && bytes > kBytesPerJob * static_cast<std::uint64_t>(jobs);
  }

  // A worker job: loads the waiting items in order until none is left.
  static void Drain(const std::shared_ptr<LoadQueue>& queue);
};

AssetBundle::AssetBundle(Passkey, std::shared_ptr<BundleArchive> archive)
    : Object(archive->bundleName()),
      _archive(std::move(archive)),
      _cache(_archive->entries().size()),
      _loads(std::make_shared<LoadQueue>()) {}

void AssetBundle::QueueLoad(std::shared_ptr<AssetBundleRequest> request, std::uint64_t bytes) {
  bool post = false;
  {
    std::lock_guard guard(_loads->lock);
    _loads->items.push_back({std::move(request), bytes});
    _loads->bytes += bytes;
    if (_loads->WantsJob()) {
      ++_loads->jobs;
      post = true;
    }
  }
  if (post) ThreadPool::Shared().PostHelpable([queue = _loads] { LoadQueue::Drain(queue); });
}

AssetBundle::~AssetBundle() = default;

void AssetBundle::Register(const std::shared_ptr<AssetBundle>& bundle) {
  LoadedBundles& loaded = Loaded();
  std::lock_guard guard(loaded.lock);
  loaded.bundles.push_back(bundle);
}

namespace {

std::shared_ptr<AssetBundle> OpenNow(const std::string& source, std::unique_ptr<BundleArchive> archive,
                                     const std::string& error) {
  if (!archive) {
    Console::LogError("AssetBundle: cannot load '" + source + "': " + error);
    return nullptr;
  }
  return std::make_shared<AssetBundle>(AssetBundle::Passkey{}, std::shared_ptr<BundleArchive>(std::move(archive)));
}

}  // namespace

std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::string& path, std::uint32_t crc, std::uint64_t offset) {
  std::string error;
  auto bundle = OpenNow(path, BundleArchive::OpenFile(path, offset, crc, &error), error);
  if (bundle) Register(bundle);
  return bundle;
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromMemory(std::vector<std::uint8_t> bytes, std::uint32_t crc,
                                                         std::uint64_t offset) {
  std::string error;
  auto bundle = OpenNow("memory", BundleArchive::OpenMemory(std::move(bytes), offset, crc, &error), error);
  if (bundle) Register(bundle);
  return bundle;
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromStream(std::unique_ptr<BundleStream> stream, std::uint32_t crc,
                                                         std::uint64_t offset) {
  std::string error;
  auto bundle = OpenNow("stream", BundleArchive::OpenStream(std::move(stream), offset, crc, &error), error);
  if (bundle) Register(bundle);
  return bundle;
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::StartOpen(
    std::string source, std::function<std::unique_ptr<BundleArchive>(std::string*)> open) {
  auto request = std::make_shared<AssetBundleCreateRequest>(AssetBundleCreateRequest::Passkey{});
  auto work = std::make_shared<AssetBundleCreateRequest::Work>();
  work->source = std::move(source);
  work->open = std::move(open);
  request->_work = work;
  ThreadPool::Shared().PostHelpable([request, work] {
    work->Run();
    request->Finish();
  });
  return request;
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(const std::string& path, std::uint32_t crc,
                                                                         std::uint64_t offset) {
  return StartOpen(path, [path, crc, offset](std::string* error) { return BundleArchive::OpenFile(path, offset, crc, error); });
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromStreamAsync(std::unique_ptr<BundleStream> stream,
                                                                           std::uint32_t crc, std::uint64_t offset) {
  // The stream moves into the work, which runs once.
  auto held = std::make_shared<std::unique_ptr<BundleStream>>(std::move(stream));
  return StartOpen("stream", [held, crc, offset](std::string* error) {
    return BundleArchive::OpenStream(std::move(*held), offset, crc, error);
  });
}

std::vector<std::shared_ptr<AssetBundle>> AssetBundle::GetAllLoadedAssetBundles() {
  LoadedBundles& loaded = Loaded();
  std::lock_guard guard(loaded.lock);
  return loaded.bundles;
}

void AssetBundle::UnloadAllAssetBundles(bool unloadAllObjects) {
  for (const auto& bundle : GetAllLoadedAssetBundles()) bundle->Unload(unloadAllObjects);
}

// ---- assets ----

std::shared_ptr<Object> AssetBundle::Fit(const std::shared_ptr<Object>& asset, TypeFilter accept) {
  if (!asset || !accept || accept(*asset)) return asset;
  // A sprite's texture is loadable under the sprite's name, as the engine's sub-assets are.
  if (auto sprite = std::dynamic_pointer_cast<Sprite>(asset); sprite && sprite->texture() && accept(*sprite->texture())) {
    return sprite->texture();
  }
  return nullptr;
}

std::shared_ptr<Object> AssetBundle::CachedAsset(std::size_t position) {
  std::lock_guard guard(_lock);
  return position < _cache.size() ? _cache[position] : nullptr;
}

std::shared_ptr<Object> AssetBundle::Remember(std::size_t position, std::shared_ptr<Object> asset) {
  std::lock_guard guard(_lock);
  // An asset imported while the bundle was being unloaded is handed out but not kept.
  if (!_archive || position >= _cache.size()) return asset;
  if (!_cache[position]) _cache[position] = std::move(asset);
  return _cache[position];
}

std::shared_ptr<Object> AssetBundle::LoadAsset(std::string_view name, TypeFilter accept) {
  std::shared_ptr<BundleArchive> archive;
  {
    std::lock_guard guard(_lock);
    archive = _archive;
  }
  if (!archive) {
    Console::LogError(LoadError(this->name(), name, "the bundle has been unloaded"));
    return nullptr;
  }
  const BundleArchive::Entry* entry = archive->Find(name);
  if (!entry) {
    Console::LogError(LoadError(this->name(), name, "the bundle holds no asset of that name"));
    return nullptr;
  }
  const std::size_t position = static_cast<std::size_t>(entry - archive->entries().data());
  std::shared_ptr<Object> asset = CachedAsset(position);
  if (!asset) {
    std::string error;
    asset = ImportEntry(*archive, *entry, error);
    if (!asset) {
      Console::LogError(LoadError(this->name(), name, error));
      return nullptr;
    }
    asset = Remember(position, std::move(asset));
  }
  std::shared_ptr<Object> fit = Fit(asset, accept);
  if (!fit) Console::LogError(LoadError(this->name(), name, "it is a " + entry->type + ", not the type asked for"));
  return fit;
}

struct AssetBundleRequest::Work {
  std::weak_ptr<AssetBundle> bundle;
  std::string bundleName;
  std::string name;  // as asked
  AssetBundle::TypeFilter accept = nullptr;
  OnceWork once;
  // Set before the work runs.
  std::shared_ptr<BundleArchive> archive;  // keeps the entries readable while the bundle unloads
  const BundleArchive::Entry* entry = nullptr;
  std::size_t position = 0;  // of the entry in the archive's list
  std::shared_ptr<Object> cached;
  std::string failure;  // a refusal known before any read
  // Written by the work.
  std::shared_ptr<Object> imported;
  std::string error;

  std::mutex lock;  // guards handedOut and asset
  bool handedOut = false;
  std::shared_ptr<Object> asset;

  // Reads and imports the entry, once; any thread.
  void Run() {
    once.Run([this] {
      if (!failure.empty() || cached) return;
      try {
        imported = ImportEntry(*archive, *entry, error);
      } catch (const std::exception& thrown) {
        imported.reset();
        error = thrown.what();
      } catch (...) {
        imported.reset();
        error = "an exception of unknown type";
      }
    });
  }

  std::shared_ptr<Object> Result() {
    Run();
    std::lock_guard guard(lock);
    if (handedOut) return asset;
    handedOut = true;
    if (!failure.empty()) {
      Console::LogError(LoadError(bundleName, name, failure));
      return nullptr;
    }
    std::shared_ptr<Object> found = cached;
    if (!found && imported) {
      auto owner = bundle.lock();
      found = owner ? owner->Remember(position, std::move(imported)) : std::move(imported);
    }
    if (!found) {
      Console::LogError(LoadError(bundleName, name, error));
      return nullptr;
    }
    asset = AssetBundle::Fit(found, accept);
    if (!asset) Console::LogError(LoadError(bundleName, name, "it is a " + entry->type + ", not the type asked for"));
    return asset;
  }
};

void AssetBundle::LoadQueue::Drain(const std::shared_ptr<LoadQueue>& queue) {
  // The main thread, when it helps, stops at the end of its time slice and leaves the rest to this job
  // posted again, which stays counted.
  const auto deadline = ThreadPool::HelpDeadline();
  const bool timed = deadline != std::chrono::steady_clock::time_point::max();
  std::vector<Item> batch;
  while (true) {
    batch.clear();
    {
      std::lock_guard guard(queue->lock);
      if (queue->items.empty()) {
        --queue->jobs;
        return;
      }
      if (timed && std::chrono::steady_clock::now() >= deadline) break;
      // Up to a job's share of bytes at a time (at least one item), so the queue's lock is taken once per
      // batch rather than per asset while the main thread keeps adding to it.
      std::uint64_t taken = 0;
      while (!queue->items.empty() && (batch.empty() || taken + queue->items.front().bytes <= kBytesPerJob)) {
        taken += queue->items.front().bytes;
        batch.push_back(std::move(queue->items.front()));
        queue->items.pop_front();
      }
      queue->bytes -= taken;
    }
    for (Item& item : batch) {
      item.request->_work->Run();
      item.request->Finish();
    }
  }
  ThreadPool::Shared().PostHelpable([queue] { Drain(queue); });
}

AssetBundleRequest::~AssetBundleRequest() = default;

std::shared_ptr<Object> AssetBundleRequest::asset() { return _work->Result(); }

void AssetBundleRequest::OnCompleted() { _work->Result(); }

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(std::string_view name, TypeFilter accept) {
  auto request = std::make_shared<AssetBundleRequest>(AssetBundleRequest::Passkey{});
  auto work = std::make_shared<AssetBundleRequest::Work>();
  work->bundle = std::static_pointer_cast<AssetBundle>(shared_from_this());
  work->bundleName = this->name();
  work->name = std::string(name);
  work->accept = accept;
  {
    std::lock_guard guard(_lock);
    work->archive = _archive;
  }
  if (!work->archive) {
    work->failure = "the bundle has been unloaded";
  } else if (!(work->entry = work->archive->Find(name))) {
    work->failure = "the bundle holds no asset of that name";
  } else {
    work->position = static_cast<std::size_t>(work->entry - work->archive->entries().data());
    work->cached = CachedAsset(work->position);
  }
  request->_work = work;
  if (!work->failure.empty() || work->cached) {
    request->Finish();
  } else {
    QueueLoad(request, work->entry->storedSize);
  }
  return request;
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
  std::lock_guard guard(_lock);
  std::vector<std::string> names;
  if (!_archive) return names;
  names.reserve(_archive->entries().size());
  for (const auto& entry : _archive->entries()) names.push_back(entry.name);
  return names;
}

bool AssetBundle::Contains(std::string_view name) const {
  std::lock_guard guard(_lock);
  return _archive && _archive->Find(name) != nullptr;
}

std::string AssetBundle::GetAssetType(std::string_view name) const {
  std::lock_guard guard(_lock);
  const BundleArchive::Entry* entry = _archive ? _archive->Find(name) : nullptr;
  return entry ? entry->type : std::string();
}

bool AssetBundle::isLoaded() const {
  std::lock_guard guard(_lock);
  return _archive != nullptr;
}

void AssetBundle::Unload(bool) {
  std::shared_ptr<BundleArchive> archive;
  std::vector<std::shared_ptr<Object>> cache;
  {
    std::lock_guard guard(_lock);
    archive = std::move(_archive);
    cache.swap(_cache);
  }
  if (!archive) return;
  LoadedBundles& loaded = Loaded();
  std::lock_guard guard(loaded.lock);
  std::erase_if(loaded.bundles, [this](const auto& bundle) { return bundle.get() == this; });
}

}  // namespace Host
