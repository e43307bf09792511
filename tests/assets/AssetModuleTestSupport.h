#pragma once
// A booted player with built-in resources and installed bundles in a scratch directory, and the asset,
// bundle and template modules started as the framework starts them. Frames step the engine, then the
// modules in the framework's order.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BundleTestSupport.h"
#include "assets/AssetBundleMgr.h"
#include "assets/AssetModule.h"
#include "assets/PrefabModule.h"
#include "assets/ResFileConfig.h"
#include "assets/ResourceModule.h"
#include "core/AssetModel.h"
#include "core/GameConfigHelper.h"
#include "host/assets/BundleWriter.h"
#include "host/assets/Resources.h"
#include "util/BinaryUtility.h"
#include "util/CRC32.h"

namespace DarozEzud {

class AssetModuleTest : public BundleTest {
 protected:
  // One asset of a bundle or of the built-in resources: its asset path and its file content. Paths
  // ending in ".prefab" hold templates.
  using Asset = std::pair<std::string, std::string>;

  void SetUp() override {
    BundleTest::SetUp();
    _model = GameConfigHelper::AssetModel();
    GameConfigHelper::SetAssetModel(AssetModel::AssetBundle);
    Host::Resources::SetRoot(ResourcesDir());
  }
  void TearDown() override {
    BundleTest::TearDown();
    Host::Resources::UnloadUnusedAssets();
    Host::Resources::SetRoot("");
    GameConfigHelper::SetAssetModel(_model);
  }

  std::string ResourcesDir() const { return (dir.path() / "Package" / "Resources").string(); }

  // The built-in resources and their list; each asset's load path is its asset path without extension.
  void WriteResources(const std::vector<Asset>& assets) {
    ResFileConfig config;
    for (const auto& [path, content] : assets) {
      dir.Write("Package/Resources/" + path, content);
      auto item = std::make_shared<ResFileItem>();
      item->Crc = CRC32::GetCRC32(path);
      item->FilePath = std::filesystem::path(path).replace_extension().generic_string();
      config.FileList->push_back(item);
    }
    std::filesystem::create_directories(ResourcesDir());
    BinaryUtility::Write(ResourcesDir() + "/FileList.bytes", config);
  }
  // A bundle holding `assets`, each under "Assets/" + its asset path.
  void WriteAssetBundle(const std::string& name, const std::vector<Asset>& assets) {
    Host::BundleWriter writer(name);
    for (const auto& [path, content] : assets) {
      const bool prefab = path.ends_with(".prefab");
      writer.Add(AssetFilePath::GetAssetPath(path), prefab ? "GameObject" : "TextAsset",
                 std::vector<std::byte>(reinterpret_cast<const std::byte*>(content.data()),
                                        reinterpret_cast<const std::byte*>(content.data()) + content.size()));
    }
    std::string error;
    const std::string file = AssetFilePath::GetABPath(name);
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    ASSERT_TRUE(writer.WriteFile(file, Host::BundleWriter::ReservedSize, &error)) << error;
  }

  // Reads the resource list and the bundle tables, then starts the asset and template modules.
  void Start() {
    ResourceModule::Inst().Init();
    AssetBundleModule::Inst().LoadConfig();
    AssetModule::Inst().Init();
    PrefabModule::Inst().Init({});
  }

  static AssetModule& Assets() { return AssetModule::Inst(); }
  static PrefabModule& Prefabs() { return PrefabModule::Inst(); }

  // One frame: the engine (which finishes asynchronous requests), then the modules.
  void Step() {
    player.Step(0.016f);
    AssetBundleModule::Inst().Update(16);
    Assets().Update(16);
    Prefabs().Update(16);
  }
  void Steps(int count) {
    for (int i = 0; i < count; ++i) Step();
  }
  // Frames until `done` holds, pausing briefly so worker threads can finish; false after 10 s.
  bool StepUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      Step();
    }
    return true;
  }

  // The asset module's count for a path, or -1 when it holds no record.
  static int RefCount(const std::string& path) {
    auto record = Assets().Find(path);
    return record ? record->RefCount : -1;
  }
  // A bundle's count in the bundle system, or -1 when it has no record.
  static int BundleRefs(const std::string& abName) {
    auto record = AssetBundleMgr::Find(abName);
    return record ? record->RefCount : -1;
  }

 private:
  AssetModel _model = AssetModel::AssetBundle;
};

}  // namespace DarozEzud
