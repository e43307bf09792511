#pragma once
// The bundle module: opens bundles by name with their dependencies, synchronously or in later updates,
// counts references per bundle and unloads a bundle once nothing references it. The asset module is
// its caller within the framework; it finds bundle names through AssetBundleLoaderSystem::AssetToAB.
#include <any>
#include <memory>
#include <string>

#include "assets/AssetBundleObj.h"
#include "core/IModule.h"
#include "core/Singleton.h"
#include "host/assets/AssetBundle.h"

namespace DarozEzud {

class IAssetBundleModule : public IModule {
 public:
  // The bundle, opened at once with its dependencies; null when it cannot be opened. Counts one
  // reference of it and of every dependency.
  virtual std::shared_ptr<Host::AssetBundle> Load(const std::string& abName) = 0;
  // Counts the same references at once; `callBack` runs in a later update with the bundle, or with
  // null when it could not be opened or its references were all given back before it arrived.
  virtual void LoadAsync(const std::string& abName, AssetBundleLoadCallBack callBack) = 0;
  // Gives back the references one load of the bundle took; bundles that fall to zero are unloaded in
  // later updates, one per update.
  virtual void Unload(const std::string& abName) = 0;
};

class AssetBundleModule : public Singleton<AssetBundleModule>, public IAssetBundleModule, public IUpdate {
  friend class Singleton<AssetBundleModule>;

 public:
  // Fresh records, loaders and unloaders; the intent is not used.
  void Init(const std::any& intent) override;
  // Open bundles stay open.
  void Dispose() override {}
  void Update(int elapse) override;
  // In bundle mode reads the asset-to-bundle table and the dependency table; otherwise nothing.
  void LoadConfig();

  std::shared_ptr<Host::AssetBundle> Load(const std::string& abName) override;
  void LoadAsync(const std::string& abName, AssetBundleLoadCallBack callBack) override;
  void Unload(const std::string& abName) override;

 private:
  AssetBundleModule() = default;
};

}  // namespace DarozEzud
