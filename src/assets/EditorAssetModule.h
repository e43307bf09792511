#pragma once
// The editor's asset source: serves assets straight from the project's asset folder, imported by the
// engine's importers, so a team can run the game from its project without building bundles. In a
// device build it finds nothing and serves nothing.
#include <any>
#include <memory>
#include <string>
#include <unordered_map>

#include "core/IModule.h"
#include "core/Singleton.h"
#include "host/scene/Object.h"
#include "host/assets/Resources.h"

namespace DarozEzud {

class IEditorAssetModule : public IModule {
 public:
  // Whether the project scan found the asset path (exact, case-sensitive).
  virtual bool IsFileExist(const std::string& filePath) = 0;
  // The asset at the path, of a type `accept` takes (any type when null); null when the scan did not
  // find the path (reported on the console) or the file does not import as such an asset.
  virtual std::shared_ptr<Host::Object> LoadSync(const std::string& filePath, Host::Resources::TypeFilter accept) = 0;
  std::shared_ptr<Host::Object> LoadSync(const std::string& filePath) { return LoadSync(filePath, nullptr); }
  // Unloads an asset from memory; scene objects and null are left alone.
  virtual void Unload(const std::shared_ptr<Host::Object>& asset) = 0;

  template <class T>
  std::shared_ptr<T> LoadSync(const std::string& filePath) {
    return std::static_pointer_cast<T>(LoadSync(filePath, &IsA<T>));
  }

 private:
  template <class T>
  static bool IsA(const Host::Object& object) {
    return dynamic_cast<const T*>(&object) != nullptr;
  }
};

class EditorAssetModule : public Singleton<EditorAssetModule>, public IEditorAssetModule {
  friend class Singleton<EditorAssetModule>;

 public:
  // In editor builds scans the project's asset folder (the application's data folder); elsewhere does
  // nothing. The intent is not used.
  void Init(const std::any& intent) override;
  // Forgets the scan, then unloads every asset nothing references any more.
  void Dispose() override;

  bool IsFileExist(const std::string& filePath) override;
  std::shared_ptr<Host::Object> LoadSync(const std::string& filePath, Host::Resources::TypeFilter accept) override;
  void Unload(const std::shared_ptr<Host::Object>& asset) override;
  using IEditorAssetModule::LoadSync;

  // Replaces the known assets with every file below `assetFolder`, keyed by its path relative to that
  // folder with forward slashes; ".meta", ".cs" and ".asmdef" files are not assets. Init runs it on
  // the project's asset folder.
  void Scan(const std::string& assetFolder);
  std::size_t Count() const { return _resContains.size(); }

 private:
  EditorAssetModule() = default;

  // Asset path -> the file it was found at.
  std::unordered_map<std::string, std::string> _resContains;
  // Asset path -> the imported asset, so that loading a path again gives the same object until it is
  // unloaded, as the engine's own asset loads do.
  std::unordered_map<std::string, std::shared_ptr<Host::Object>> _loaded;
};

}  // namespace DarozEzud
