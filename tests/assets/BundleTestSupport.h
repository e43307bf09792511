/*
 * Gives each test a booted player, a newly initialised bundle module and a scratch directory to
 * install bundles in. A test first writes its bundles, the manifest and the asset-to-bundle table,
 * then drives the module by frames until its asynchronous work is done. The three writers build
 * their content differently but share one routine that puts the file where the module's path
 * helper expects it.
 */
#pragma once
// A booted player whose installed bundle folder is a scratch directory, writers for bundles, the
// manifest bundle and the configuration bundle, and a fresh bundle module for every test.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "assets/Asset2AbConfig.h"
#include "assets/AssetBundleModule.h"
#include "assets/AssetFilePath.h"
#include "core/Singleton.h"
#include "diagnostics/ConsoleLog.h"
#include "diagnostics/Log.h"
#include "host/platform/Application.h"
#include "host/assets/AssetBundleManifest.h"
#include "host/assets/BundleWriter.h"
#include "host/platform/Clock.h"
#include "host/Player.h"
#include "hotupdate/PatchFilePath.h"
#include "util/CRC32.h"
#include "util/NrbfBinder.h"
#include "util/NrbfWriter.h"

namespace DarozEzud {

class BundleTest : public ::testing::Test {
 protected:
  // The paths and the log sink are set before the player boots and the bundle module starts, so
  // both begin with the scratch directory in place.
  void SetUp() override {
    Host::Application::set_streamingAssetsPath((dir.path() / "StreamingAssets").string());
    Host::Application::set_persistentDataPath((dir.path() / "Persistent").string());
    Log::SetSink(std::make_shared<ConsoleLog>());
    player.SetClock(std::make_unique<Host::ManualClock>());
    player.Boot("BundleTest");
    AssetBundleModule::Inst().Init({});
  }
  // The modules are destroyed while the player still runs, and the bundles left open are closed
  // after it shuts down. The paths and the sink are static settings that outlive the fixture, so
  // they are reset by hand to keep one test from affecting the next.
  void TearDown() override {
    AssetBundleModule::Inst().Init({});
    SingletonRegistry::DestroyAll();
    player.Shutdown();
    Host::AssetBundle::UnloadAllAssetBundles(true);
    Host::Application::set_streamingAssetsPath("");
    Host::Application::set_persistentDataPath("");
    Log::SetSink(nullptr);
  }

  static AssetBundleModule& Module() { return AssetBundleModule::Inst(); }

  // A bundle of text assets, each named "Assets/" + its asset path.
  void WriteBundle(const std::string& name, const std::vector<std::pair<std::string, std::string>>& assets = {{"a.txt", "a"}}) {
    Host::BundleWriter writer(name);
    for (const auto& [path, text] : assets) writer.Add(AssetFilePath::GetAssetPath(path), "TextAsset", Bytes(text));
    Write(writer, name);
  }
  // The manifest bundle, with each listed bundle's direct dependencies.
  void WriteManifest(const std::vector<std::pair<std::string, std::vector<std::string>>>& bundles) {
    std::vector<Host::AssetBundleManifest::Bundle> entries;
    for (const auto& [name, dependencies] : bundles) entries.push_back({name, "", dependencies});
    // The manifest bundle is named after the running platform in lower case, and the same name
    // serves as its file name.
    const std::string platform = PatchFilePath::ToLowerName(AssetFilePath::GetRunTimePlatform());
    Host::BundleWriter writer(platform);
    writer.Add(std::string(Host::AssetBundleManifest::AssetName), std::string(Host::AssetBundleManifest::TypeName),
               Bytes(Host::AssetBundleManifest(entries).ToJson()));
    Write(writer, platform);
  }
  // The configuration bundle holding the asset-to-bundle table.
  void WriteConfig(const std::vector<std::pair<std::string, std::string>>& assetToBundle) {
    Asset2AbConfig config;
    for (const auto& [asset, bundle] : assetToBundle) {
      auto entry = std::make_shared<Asset2AbBase>();
      entry->AssetName = asset;
      entry->ABName = bundle;
      config.Asset2AbList->push_back(entry);
    }
    const std::vector<std::uint8_t> document = NrbfWriter::Write(NrbfBinder::ToDocument(config).Root());
    // The bundle's name is the CRC32 of the table's name written in decimal, while the asset
    // inside keeps the plain name and gets no "Assets/" prefix.
    const std::string name = std::to_string(CRC32::GetCRC32(AssetFilePath::AbConfigName));
    Host::BundleWriter writer(name);
    writer.Add(AssetFilePath::AbConfigName, "TextAsset",
               std::vector<std::byte>(reinterpret_cast<const std::byte*>(document.data()),
                                      reinterpret_cast<const std::byte*>(document.data()) + document.size()));
    Write(writer, name);
  }

  // One frame: the engine's step (which finishes asynchronous requests), then the module's update.
  void Frame() {
    // The engine goes first, so a request it finishes is seen by the module in the same frame.
    // Both are given the same time, 0.016 s and 16 ms.
    player.Step(0.016f);
    Module().Update(16);
  }
  // Frames until `done` holds, with short pauses so worker threads can finish; false after 10 s.
  bool FramesUntil(const std::function<bool()>& done) {
    // The limit is measured in real time, because the player's manual clock says nothing about how
    // long worker threads take. The condition is checked before the limit, so one that already
    // holds returns true without a frame.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      Frame();
    }
    return true;
  }

  // Members are destroyed in reverse order, so the player goes before the console capture and the
  // scratch directory.
  DzTest::TempDir dir;
  DzTest::ConsoleCapture console;
  Host::Player player;

 private:
  // Copies by size and not up to a terminator, so zero bytes inside the text are kept.
  static std::vector<std::byte> Bytes(const std::string& text) {
    return std::vector<std::byte>(reinterpret_cast<const std::byte*>(text.data()),
                                  reinterpret_cast<const std::byte*>(text.data()) + text.size());
  }
  static void Write(const Host::BundleWriter& writer, const std::string& name) {
    std::string error;
    const std::string path = AssetFilePath::GetABPath(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // A fatal assertion returns from this function alone: the test is marked as failed, but the
    // calling writer and the test body run on.
    ASSERT_TRUE(writer.WriteFile(path, Host::BundleWriter::ReservedSize, &error)) << error;
  }
};

}  // namespace DarozEzud
