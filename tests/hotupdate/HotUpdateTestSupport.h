#pragma once
// A sandboxed application for hot-update tests: persistent data, package and streaming-assets folders
// in one scratch directory, the built-in resources below the package folder, the console log sink,
// and a known server configuration. Everything is put back afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "TestHttpServer.h"
#include "TestSupport.h"
#include "assets/ResFileConfig.h"
#include "assets/ResourceModule.h"
#include "core/GameConfigHelper.h"
#include "core/Singleton.h"
#include "diagnostics/ConsoleLog.h"
#include "diagnostics/Log.h"
#include "host/platform/Application.h"
#include "host/assets/Resources.h"
#include "hotupdate/FileVersionConf.h"
#include "net/DownloadModule.h"
#include "util/BinaryUtility.h"
#include "util/CRC32.h"
#include "util/NrbfBinder.h"
#include "util/NrbfWriter.h"

namespace DarozEzud {

// A file of a published version: its name in the list, its bytes and the version that last changed it.
struct ListedFile {
  std::string name;
  std::string bytes;
  VersionCode version;
};

// The file list of `files`, as a publisher writes it.
inline std::string FileListBytes(const std::vector<ListedFile>& files) {
  FileVersionConf conf;
  for (const auto& file : files) {
    auto entry = std::make_shared<FileVersionData>();
    entry->Size = static_cast<std::int32_t>(file.bytes.size());
    entry->MD5 = DzTest::TestHttpServer::Md5Hex(file.bytes);
    entry->Name = file.name;
    entry->Version = std::make_shared<VersionCode>(file.version);
    conf.DataList->push_back(entry);
  }
  const auto bytes = NrbfWriter::Write(NrbfBinder::ToDocument(conf).Root());
  return std::string(bytes.begin(), bytes.end());
}

// `text` with its percent-encoded bytes decoded, as an HTTP server reads a request path.
inline std::string PercentDecoded(std::string_view text) {
  std::string decoded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      decoded += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

// Frames of the download module, 16 ms each and 2 ms of real time apart, until `done` holds or `seconds`
// of real time pass; true when it held.
inline bool RunUntil(const std::function<bool()>& done, double seconds = 20) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    DownloadModule::Inst().Update(16);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

inline void RunFrames(int frames) {
  for (int i = 0; i < frames; ++i) {
    DownloadModule::Inst().Update(16);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

class HotUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Host::Application::set_persistentDataPath((dir.path() / "persistent").string());
    Host::Application::set_dataPath((dir.path() / "Data").string());
    Host::Application::set_streamingAssetsPath((dir.path() / "Streaming").string());
    Host::Resources::SetRoot((dir.path() / "Data" / "Resources").string());
    Log::SetSink(std::make_shared<ConsoleLog>());
    GameConfigHelper::ResServerUrl = "http://127.0.0.1:8080/res";
    GameConfigHelper::Product = "Demo";
    GameConfigHelper::Channel = "Official";
  }
  void TearDown() override {
    SingletonRegistry::DestroyAll();
    Host::Resources::UnloadUnusedAssets();
    Host::Resources::SetRoot("");
    Host::Application::set_persistentDataPath("");
    Host::Application::set_dataPath("");
    Host::Application::set_streamingAssetsPath("");
    GameConfigHelper::ResServerUrl.clear();
    GameConfigHelper::Product.clear();
    GameConfigHelper::Channel.clear();
    Log::SetSink(nullptr);
  }

  // The installed package: its version text and file list among the built-in resources, which its
  // resource list names.
  void InstallPackage(const std::string& version, const std::string& list) {
    dir.Write("Data/Resources/Version.txt", version);
    dir.Write("Data/Resources/VersionFile.bytes", list);
    ResFileConfig config;
    for (const char* name : {"Version.txt", "VersionFile.bytes"}) {
      auto item = std::make_shared<ResFileItem>();
      item->Crc = CRC32::GetCRC32(name);
      item->FilePath = std::filesystem::path(name).stem().string();
      config.FileList->push_back(item);
    }
    BinaryUtility::Write(Resources() + "/FileList.bytes", config);
    ResourceModule::Inst().Init();
  }

  std::string Persistent() const { return (dir.path() / "persistent").string(); }
  std::string Patches() const { return Persistent() + "/Patches"; }
  std::string Resources() const { return (dir.path() / "Data" / "Resources").string(); }

  DzTest::TempDir dir;
  DzTest::ConsoleCapture console;
};

}  // namespace DarozEzud
