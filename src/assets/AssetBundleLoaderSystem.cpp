#include "assets/AssetBundleLoaderSystem.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "assets/AssetBundleMgr.h"
#include "assets/AssetFilePath.h"
#include "assets/Asset2AbConfig.h"
#include "assets/ObjectPool.h"
#include "diagnostics/Log.h"
#include "host/assets/AssetBundleManifest.h"
#include "host/assets/TextAsset.h"
#include "hotupdate/PatchFilePath.h"
#include "util/BinaryUtility.h"
#include "util/CRC32.h"

namespace DarozEzud {

namespace {

// Loaders and unloaders are registered by bundle name and stepped in the order they were registered.
template <class T>
struct Registry {
  explicit Registry(std::int32_t capacity) : pool(capacity) {
    byName.reserve(static_cast<std::size_t>(capacity));
    order.reserve(static_cast<std::size_t>(capacity));
  }

  std::shared_ptr<T> Find(const std::string& name) const {
    const auto it = byName.find(name);
    return it == byName.end() ? nullptr : it->second;
  }
  bool IsRegistered(const T* item, const std::string& name) const {
    const auto it = byName.find(name);
    return it != byName.end() && it->second.get() == item;
  }
  void Add(const std::shared_ptr<T>& item, const std::string& name) {
    auto [it, inserted] = byName.try_emplace(name, item);
    if (inserted) {
      order.push_back(item);
    } else if (it->second != item) {
      // The newcomer takes over the step position: with order A, B, C, registering B2 under B's
      // name gives A, B2, C. This must run before the map entry is overwritten, since the old
      // pointer is what it searches for.
      std::replace(order.begin(), order.end(), it->second, item);
      it->second = item;
    }
  }

  // Steps every registered item; those complete afterwards are unregistered, disposed and pooled. Items
  // registered during the pass are stepped from the next pass on.
  template <class Step>
  void Pass(Step&& step) {
    if (order.empty()) return;
    removeList.clear();
    // Stepping works on a copy because a step may register items, and growing `order` would
    // invalidate iterators into it.
    tempList.assign(order.begin(), order.end());
    for (const std::shared_ptr<T>& item : tempList) {
      step(*item);
      if (item->IsComplete()) removeList.push_back(item);
    }
    tempList.clear();
    for (const std::shared_ptr<T>& item : removeList) {
      // A request made later in the pass may have given a collected item new work.
      if (!item->IsComplete()) continue;
      const std::string name = Name(*item);
      // An item that Add replaced during the pass is in neither container any more. The check also
      // ensures that the find below succeeds; erasing end() would be undefined.
      if (!IsRegistered(item.get(), name)) continue;
      byName.erase(name);
      order.erase(std::find(order.begin(), order.end(), item));
      // Disposed and pooled only after leaving both containers, so Find cannot return an item the
      // pool may hand to another request.
      item->Dispose();
      pool.Reclaim(item);
    }
    removeList.clear();
  }

  static const std::string& Name(const AssetBundleLoader& loader) { return loader.Name(); }
  static const std::string& Name(const AssetBundleUnLoader& unLoader) { return unLoader.ABName(); }

  ObjectPool<T> pool;
  std::unordered_map<std::string, std::shared_ptr<T>> byName;
  std::vector<std::shared_ptr<T>> order;
  std::vector<std::shared_ptr<T>> tempList;
  std::vector<std::shared_ptr<T>> removeList;
};

}  // namespace

struct AssetBundleLoaderSystem::Data {
  Registry<AssetBundleLoader> loaders{Capacity};
  Registry<AssetBundleUnLoader> unLoaders{Capacity};
  std::optional<std::unordered_map<std::string, std::string>> _asset2ABDic;
  std::unordered_map<std::string, std::vector<std::string>> _abDependDic;

  // Scratch of the dependency walks.
  std::vector<std::shared_ptr<AssetBundleObj>> walk;
  // Points at the root's name and at strings inside _abDependDic, so neither may be replaced while
  // a walk is running.
  std::vector<const std::string*> walkStack;
};

// Lives as long as the process, like the bundle records it names.
AssetBundleLoaderSystem::Data& AssetBundleLoaderSystem::D() {
  static Data* data = new Data();
  return *data;
}

void AssetBundleLoaderSystem::Init() {
  // Assigns into the existing object, so references from D() stay valid, but both tables are
  // dropped and must be read again. CurLoadingCount is not part of Data and needs its own reset.
  D() = Data();
  CurLoadingCount = 0;
}

void AssetBundleLoaderSystem::Update() {
  // Loads go first, so an unloader registered during the load pass is stepped by the unload pass
  // of the same update.
  UpdateLoad();
  UpdateUnLoad();
}

void AssetBundleLoaderSystem::LoadConfig() {
  LoadAsset2ABConf();
  LoadABDependConf();
}

void AssetBundleLoaderSystem::LoadAsset2ABConf() {
  const std::string configName = AssetFilePath::AbConfigName;
  const std::string bundleName = std::to_string(CRC32::GetCRC32(configName));
  const std::shared_ptr<Host::AssetBundle> bundle =
      Host::AssetBundle::LoadFromFile(AssetFilePath::GetABPath(bundleName), 0, AssetBundleObj::FileOffset);
  if (!bundle) {
    DZ_LOG_FATAL("没有加载到ab:{0}!!", configName);
    return;
  }
  const auto text = bundle->LoadAsset<Host::TextAsset>(configName);
  if (!text) {
    DZ_LOG_FATAL("ab:{0}中没有资源：{0}", configName);
    bundle->Unload(true);
    return;
  }
  const std::shared_ptr<Asset2AbConfig> config = BinaryUtility::Read<Asset2AbConfig>(text->bytes());
  bundle->Unload(true);
  if (!config) {
    DZ_LOG_FATAL("ab:{0}: the asset-to-bundle table cannot be read; the table stays as it was", configName);
    return;
  }
  // Filled aside and moved in at the end. A config without a list still installs an empty table,
  // and when an asset name occurs twice the later entry wins.
  std::unordered_map<std::string, std::string> table;
  if (config->Asset2AbList) {
    table.reserve(config->Asset2AbList->size());
    for (const std::shared_ptr<Asset2AbBase>& entry : *config->Asset2AbList) {
      if (entry) table[entry->AssetName] = entry->ABName;
    }
  }
  D()._asset2ABDic = std::move(table);
}

void AssetBundleLoaderSystem::LoadABDependConf() {
  const std::string platform = PatchFilePath::ToLowerName(AssetFilePath::GetRunTimePlatform());
  const std::shared_ptr<Host::AssetBundle> bundle =
      Host::AssetBundle::LoadFromFile(AssetFilePath::GetABPath(platform), 0, AssetBundleObj::FileOffset);
  if (!bundle) {
    DZ_LOG_FATAL("没有加载到manifest的AssetBundle:{0}", platform);
    return;
  }
  const auto manifest = bundle->LoadAsset<Host::AssetBundleManifest>(Host::AssetBundleManifest::AssetName);
  if (!manifest) {
    DZ_LOG_FATAL("manifest的AssetBundle:{0} holds no {1}; the dependency table stays as it was", platform,
                 Host::AssetBundleManifest::AssetName);
    bundle->Unload(true);
    return;
  }
  const std::vector<std::string> names = manifest->GetAllAssetBundles();
  std::unordered_map<std::string, std::vector<std::string>> table;
  table.reserve(names.size());
  for (const std::string& name : names) {
    std::vector<std::string> dependencies = manifest->GetDirectDependencies(name);
    // Bundles without dependencies are left out, so GetABDepend answers null for them just as for
    // unknown names.
    if (!dependencies.empty()) table[name] = std::move(dependencies);
  }
  D()._abDependDic = std::move(table);
  bundle->Unload(true);
}

// An entry with an empty bundle name counts as existing here, while AssetToAB reports it as not
// found.
bool AssetBundleLoaderSystem::IsFileExist(const std::string& assetName) {
  const auto& table = D()._asset2ABDic;
  return table && table->contains(assetName);
}

std::string AssetBundleLoaderSystem::AssetToAB(const std::string& assetName) {
  const auto& table = D()._asset2ABDic;
  if (table) {
    const auto it = table->find(assetName);
    if (it != table->end() && !it->second.empty()) return it->second;
  }
  DZ_LOG_ERROR("没有找到 assetName ：{0} 对应的ab:", assetName);
  return {};
}

// The pointer leads into the table itself and is valid until LoadABDependConf or Init replaces it.
const std::vector<std::string>* AssetBundleLoaderSystem::GetABDepend(const std::string& abName) {
  const auto& table = D()._abDependDic;
  const auto it = table.find(abName);
  return it == table.end() ? nullptr : &it->second;
}

std::shared_ptr<AssetBundleLoader> AssetBundleLoaderSystem::FindLoader(const std::string& abName) {
  Registry<AssetBundleLoader>& loaders = D().loaders;
  if (auto registered = loaders.Find(abName)) return registered;
  std::shared_ptr<AssetBundleLoader> loader = loaders.pool.New(true);
  loader->Set(CRC32::GetCRC32(abName), abName);
  return loader;
}

void AssetBundleLoaderSystem::AddLoader(AssetBundleLoader* loader) {
  // shared_from_this requires that a shared_ptr already owns the loader, as with those the pool
  // gives out; otherwise it throws bad_weak_ptr.
  D().loaders.Add(loader->shared_from_this(), loader->Name());
}

void AssetBundleLoaderSystem::ReclaimIfUnregistered(const std::shared_ptr<AssetBundleLoader>& loader) {
  Registry<AssetBundleLoader>& loaders = D().loaders;
  // A registered loader may still have requests to serve; Pass disposes and pools it once it is
  // complete.
  if (!loader || loaders.IsRegistered(loader.get(), loader->Name())) return;
  loader->Dispose();
  loaders.pool.Reclaim(loader);
}

std::shared_ptr<AssetBundleUnLoader> AssetBundleLoaderSystem::FindUnLoader(const std::string& abName) {
  Registry<AssetBundleUnLoader>& unLoaders = D().unLoaders;
  if (auto registered = unLoaders.Find(abName)) return registered;
  std::shared_ptr<AssetBundleUnLoader> unLoader = unLoaders.pool.New(true);
  unLoader->Set(CRC32::GetCRC32(abName), abName);
  return unLoader;
}

void AssetBundleLoaderSystem::AddUnLoader(AssetBundleUnLoader* unLoader) {
  D().unLoaders.Add(unLoader->shared_from_this(), unLoader->ABName());
}

void AssetBundleLoaderSystem::UpdateLoad() {
  D().loaders.Pass([](AssetBundleLoader& loader) { loader.Update(); });
}

void AssetBundleLoaderSystem::UpdateUnLoad() {
  D().unLoaders.Pass([](AssetBundleUnLoader& unLoader) { unLoader.Update(); });
}

// If A needs B and C, and both need D, the stack goes A; C, B; C, D; C; D, and the visits run A,
// B, D, C. The second D is popped and skipped by its mark.
void AssetBundleLoaderSystem::WalkDependencies(const std::string& root,
                                               const std::function<void(const std::shared_ptr<AssetBundleObj>&)>& visit) {
  Data& d = D();
  d.walk.clear();
  d.walkStack.clear();
  // Counted over the whole process, never reset: a record kept from before an Init must not carry the
  // mark of a walk to come.
  static std::uint64_t walks = 0;
  // The first mark is 1, so it cannot match the 0 of a fresh record. AssetBundleObj::Reset leaves
  // WalkMark alone, which works because marks only grow.
  const std::uint64_t mark = ++walks;
  d.walkStack.push_back(&root);
  // Depth first without recursion, so a long dependency chain cannot exhaust the stack: dependencies
  // are pushed last to first, so the first is visited next.
  while (!d.walkStack.empty()) {
    const std::string& name = *d.walkStack.back();
    d.walkStack.pop_back();
    std::shared_ptr<AssetBundleObj> record = AssetBundleMgr::GetObj(name);
    if (record->WalkMark == mark) continue;
    record->WalkMark = mark;
    d.walk.push_back(std::move(record));
    if (const std::vector<std::string>* dependencies = GetABDepend(name)) {
      for (auto it = dependencies->rbegin(); it != dependencies->rend(); ++it) d.walkStack.push_back(&*it);
    }
  }
  // The visits may not walk again, so they see a stable list.
  std::vector<std::shared_ptr<AssetBundleObj>> walk;
  walk.swap(d.walk);
  for (const std::shared_ptr<AssetBundleObj>& record : walk) visit(record);
  walk.clear();
  d.walk.swap(walk);
}

std::shared_ptr<AssetBundleObj> AssetBundleLoaderSystem::DoSync(const std::string& abName) {
  std::shared_ptr<AssetBundleObj> main;
  WalkDependencies(abName, [&main](const std::shared_ptr<AssetBundleObj>& record) {
    if (!main) main = record;
    const AssetBundleState state = record->State;
    ++record->RefCount;
    if (state == AssetBundleState::Loading) {
      // Asking an unfinished read for its bundle finishes it at once; its slot is free again.
      record->AssetBundle = record->Request ? record->Request->assetBundle() : nullptr;
      record->Request.reset();
      --CurLoadingCount;
    }
    // Opens records that have no bundle yet, including one whose read finished without a bundle,
    // which gets a second, synchronous try. A record waiting for unload with its bundle still open
    // keeps it.
    if (!record->AssetBundle) record->AssetBundle = record->OpenSync();
    // Set even when the open failed; AssetBundle is then null, and the next DoSync tries to open
    // it again.
    record->State = AssetBundleState::Loaded;
  });
  return main;
}

std::shared_ptr<AssetBundleObj> AssetBundleLoaderSystem::DoAsync(const std::string& abName,
                                                                 std::vector<AssetBundleObjRef>& loadingList) {
  std::shared_ptr<AssetBundleObj> main;
  WalkDependencies(abName, [&main, &loadingList](const std::shared_ptr<AssetBundleObj>& record) {
    if (!main) main = record;
    // A bundle waiting in an unload queue is taken back; a read in flight goes on.
    if (record->State != AssetBundleState::Loading) record->State = AssetBundleState::Ready;
    // Counted at request time, before this request's read starts, so an unload arriving meanwhile
    // has a reference to give back.
    ++record->RefCount;
    // The entry captures the record's generation, so a later Reset makes Current() false. Repeated
    // requests list the record again, once per reference.
    loadingList.emplace_back(record);
  });
  return main;
}

std::size_t AssetBundleLoaderSystem::LoaderCount() { return D().loaders.order.size(); }
std::size_t AssetBundleLoaderSystem::UnLoaderCount() { return D().unLoaders.order.size(); }
std::size_t AssetBundleLoaderSystem::DependCount() { return D()._abDependDic.size(); }

}  // namespace DarozEzud
