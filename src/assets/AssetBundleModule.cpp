/*
 * Forwards bundle requests by name to the loader system and drives its loaders and unloaders from
 * the module update; Init must precede LoadConfig, since it drops the tables that LoadConfig
 * fills.
 */
#include "assets/AssetBundleModule.h"

#include "assets/AssetBundleLoaderSystem.h"
#include "assets/AssetBundleMgr.h"
#include "core/GameConfigHelper.h"

namespace DarozEzud {

void AssetBundleModule::Init(const std::any&) {
  AssetBundleMgr::Init();
  AssetBundleLoaderSystem::Init();
}

void AssetBundleModule::Update(int) { AssetBundleLoaderSystem::Update(); }

void AssetBundleModule::LoadConfig() {
  if (!GameConfigHelper::IsAbModel()) return;
  AssetBundleLoaderSystem::LoadAsset2ABConf();
  AssetBundleLoaderSystem::LoadABDependConf();
}

std::shared_ptr<Host::AssetBundle> AssetBundleModule::Load(const std::string& abName) {
  const std::shared_ptr<AssetBundleLoader> loader = AssetBundleLoaderSystem::FindLoader(abName);
  std::shared_ptr<Host::AssetBundle> bundle = loader->Sync();
  // Sync may have run on a loader that was never registered, which no update pass would collect; a
  // registered one is left to its pending requests.
  AssetBundleLoaderSystem::ReclaimIfUnregistered(loader);
  return bundle;
}

void AssetBundleModule::LoadAsync(const std::string& abName, AssetBundleLoadCallBack callBack) {
  AssetBundleLoaderSystem::FindLoader(abName)->Async(std::move(callBack));
}

void AssetBundleModule::Unload(const std::string& abName) { AssetBundleLoaderSystem::FindUnLoader(abName)->Start(); }

}  // namespace DarozEzud
