#pragma once
// The built-in resource source of the asset module: serves the assets that ship inside the
// application package, as listed by the "FileList" resource (asset path CRC to resource load path).
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "core/Singleton.h"
#include "host/scene/Object.h"
#include "host/assets/Resources.h"

namespace DarozEzud {

class IResourceModule {
 public:
  virtual ~IResourceModule() = default;

  // Whether the list holds the asset path (the resource itself may still be missing).
  virtual bool IsFileExist(const std::string& filePath) = 0;
  // The listed asset, of a type `accept` takes (any type when null); null when the engine finds none.
  // An unlisted path is logged as an error.
  virtual std::shared_ptr<Host::Object> LoadSync(const std::string& filePath, Host::Resources::TypeFilter accept) = 0;
  // The engine's request for the listed asset, polled for completion; null (after an error line) for
  // an unlisted path.
  virtual std::shared_ptr<Host::ResourceRequest> LoadAsync(const std::string& filePath,
                                                           Host::Resources::TypeFilter accept = nullptr) = 0;
  // Scene objects are destroyed at once; any other asset is unloaded from memory.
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

class ResourceModule : public Singleton<ResourceModule>, public IResourceModule {
  friend class Singleton<ResourceModule>;

 public:
  // Reads the resource list; the table is fixed from then on.
  void Init();
  void Dispose() {}

  bool IsFileExist(const std::string& filePath) override;
  std::shared_ptr<Host::Object> LoadSync(const std::string& filePath, Host::Resources::TypeFilter accept) override;
  std::shared_ptr<Host::ResourceRequest> LoadAsync(const std::string& filePath,
                                                   Host::Resources::TypeFilter accept = nullptr) override;
  void Unload(const std::shared_ptr<Host::Object>& asset) override;
  using IResourceModule::LoadSync;

  // Number of listed assets.
  std::size_t Count() const { return _resDic.size(); }

 private:
  ResourceModule() = default;
  // Fills the table from the "FileList" resource; a missing or unreadable list leaves the table as it
  // was (empty at start-up).
  void LoadConfig();
  // The load path listed for `filePath`, or null after logging that the path is not listed.
  const std::string* Find(const std::string& filePath);

  std::unordered_map<std::uint32_t, std::string> _resDic;
};

}  // namespace DarozEzud
