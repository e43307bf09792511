#pragma once
// Loads the hot-updated code: the framework's hot module and the game module from the package's
// assets, each checked against its signature before the runtime sees it, supplies the base libraries'
// metadata, and creates objects of the game module's classes by full name.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Singleton.h"
#include "host/platform/HotCodeRuntime.h"

namespace DarozEzud {

class IAssetModule;

class HotCodeModule : public Singleton<HotCodeModule> {
  friend class Singleton<HotCodeModule>;

 public:
  // Takes the asset module the code is read through.
  void Init();
  // The framework's hot module, then the game module; a missing one leaves its handle null and does
  // not stop the other.
  void Load();
  // The module "RawResources/Dll/" + dll + ".dll.bytes", or null (reported at fatal level).
  std::shared_ptr<Host::Assembly> LoadAssm(const std::string& dll);
  // Supplies each base library's metadata that the package holds; outside editor builds only.
  void LoadMetadataForAOTAssemblies();
  // The class of that full name in the game module only, or null (reported at fatal level).
  const Host::Type* GetType(const std::string& className);
  // A new object of that class made by its parameterless constructor; null when there is no such
  // class or constructor or the constructor fails (each logged as an exception).
  std::shared_ptr<Host::HotObject> Instantiate(const std::string& className);
  void Dispose() {}

  const std::shared_ptr<Host::Assembly>& Asm() const { return _asm; }
  void SetAsm(std::shared_ptr<Host::Assembly> assembly) { _asm = std::move(assembly); }
  const std::shared_ptr<Host::Assembly>& DarozEzudAsm() const { return _darozEzudAsm; }
  void SetDarozEzudAsm(std::shared_ptr<Host::Assembly> assembly) { _darozEzudAsm = std::move(assembly); }

 private:
  HotCodeModule() = default;

  IAssetModule& Assets();
  // The whole content of a binary asset, or none when no source has it; `isBinary` tells whether the
  // asset was one. The asset's reference is given back.
  std::optional<std::vector<std::byte>> ReadAsset(const std::string& assetPath, bool* isBinary);
  // The module's bytes once its signature allows them to run, or none (reported).
  std::optional<std::vector<std::byte>> ReadModule(const std::string& dll);

  std::shared_ptr<Host::Assembly> _asm;
  std::shared_ptr<Host::Assembly> _darozEzudAsm;
  IAssetModule* _assetModule = nullptr;
};

}  // namespace DarozEzud
