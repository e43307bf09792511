// Deltas across killed runs: the updating child (dz-e2e-updater) is killed (SIGKILL) while a delta
// downloads, and the next run resumes it from its temporary file; it is killed again while a delta of
// the next version is being applied, and the version it had stays whole until a later run completes
// the update.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "TestHttpServer.h"
#include "TestSupport.h"
#include "assets/ResFileConfig.h"
#include "core/GameConfigHelper.h"
#include "hotupdate/DeltaIndex.h"
#include "hotupdate/FileVersionConf.h"
#include "hotupdate/PatchFilePath.h"
#include "hotupdate/VersionCodeOps.h"
#include "hotupdate/ZstdDelta.h"
#include "util/BinaryUtility.h"
#include "util/CRC32.h"
#include "util/MD5Utility.h"

namespace DarozEzud {
namespace {

namespace fs = std::filesystem;
using DzTest::ChildProcess;
using DzTest::HttpFault;
using DzTest::ReadAll;
using DzTest::TestHttpServer;

constexpr const char* kBag = "UI/Bag";
// Large enough that applying a delta (writing and hashing the whole file) takes a while to catch.
constexpr std::size_t kBagSize = 64u << 20;

std::vector<std::byte> Bytes(const std::string& text) {
  const auto* begin = reinterpret_cast<const std::byte*>(text.data());
  return {begin, begin + text.size()};
}

void WriteFile(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

class DeltaKillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GameConfigHelper::Product = "Demo";
    GameConfigHelper::Channel = "Official";
    GameConfigHelper::ResServerUrl = server.Url("/res");
  }
  void TearDown() override {
    GameConfigHelper::ResServerUrl.clear();
    GameConfigHelper::Product.clear();
    GameConfigHelper::Channel.clear();
  }

  std::string List(const std::string& bytes, const VersionCode& version) {
    FileVersionConf conf;
    auto entry = std::make_shared<FileVersionData>();
    entry->Size = static_cast<std::int32_t>(bytes.size());
    entry->MD5 = TestHttpServer::Md5Hex(bytes);
    entry->Name = kBag;
    entry->Version = std::make_shared<VersionCode>(version);
    conf.DataList->push_back(entry);
    const fs::path file = work.path() / "list";
    BinaryUtility::Write(file.string(), conf);
    return ReadAll(file);
  }
  void Package(const std::string& bag) {
    WriteFile(Resources() / "Version.txt", "1.0.0");
    WriteFile(Resources() / "VersionFile.bytes", List(bag, {1, 0, 0}));
    ResFileConfig config;
    for (const char* name : {"Version.txt", "VersionFile.bytes"}) {
      auto item = std::make_shared<ResFileItem>();
      item->Crc = CRC32::GetCRC32(name);
      item->FilePath = fs::path(name).stem().string();
      config.FileList->push_back(item);
    }
    BinaryUtility::Write((Resources() / "FileList.bytes").string(), config);
    WriteFile(Streaming() / PatchFilePath::GetRunTimePlatform() / "ui/bag", bag);
  }
  std::string ServerPath(const std::string& relative) const {
    return PatchFilePath::GetServerResFile(relative).substr(server.Url("").size());
  }
  // Publishes `version` with the bag as `bytes` and only its delta from `base`: a whole-file download
  // would find nothing, so the update can only go through the delta. Returns the delta's server path.
  std::string Publish(const std::string& version, const std::string& base, const std::string& bytes) {
    server.SetResource(ServerPath("Version.txt"), version);
    server.SetResource(ServerPath(version + "/VersionFile.bytes"), List(bytes, VersionCode(version)));
    const auto delta = ZstdDelta::Make(Bytes(base), Bytes(bytes), 1);
    const std::string text(reinterpret_cast<const char*>(delta.data()), delta.size());
    const DeltaEntry entry{kBag, TestHttpServer::Md5Hex(base), static_cast<std::int64_t>(text.size()),
                           TestHttpServer::Md5Hex(text), TestHttpServer::Md5Hex(bytes)};
    server.SetResource(ServerPath(version + "/" + DeltaIndex::FileName), DeltaIndex({entry}).ToText());
    const std::string path = ServerPath(version + "/" + DeltaIndex::RelativePath(entry));
    server.SetResource(path, text);
    return path;
  }
  // Starts the updater and kills it once `caught` holds; false when the run ended first.
  bool KillWhen(const std::function<bool()>& caught, const fs::path& log) {
    ChildProcess child(DZ_E2E_UPDATER, Args(), log);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (caught()) {
        child.Kill();
        return true;
      }
      if (child.WaitFor(std::chrono::milliseconds(0))) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return false;
  }
  int RunToEnd(const fs::path& log) { return ChildProcess::Run(DZ_E2E_UPDATER, Args(), log); }
  std::vector<std::string> Args() const {
    return {Persistent().string(), Streaming().string(), Resources().string(), server.Url("/res")};
  }

  fs::path Persistent() const { return work.path() / "persistent"; }
  fs::path Patches() const { return Persistent() / "Patches"; }
  fs::path Streaming() const { return work.path() / "streaming"; }
  fs::path Resources() const { return work.path() / "resources"; }

  DzTest::TempDir work;
  TestHttpServer server;
};

TEST_F(DeltaKillTest, AKilledDeltaDownloadResumesAndAKilledApplyLeavesTheOldVersion) {
  const std::string v0 = TestHttpServer::RandomBytes(kBagSize, 1);
  std::string v1 = v0;
  v1.replace(kBagSize / 2, 1u << 20, TestHttpServer::RandomBytes(1u << 20, 2));
  std::string v2 = v1;
  v2.replace(kBagSize / 4, 1u << 20, TestHttpServer::RandomBytes(1u << 20, 3));
  Package(v0);

  // The delta's body stops half-way, and the run is killed with part of it in its temporary file.
  const std::string delta1 = Publish("1.0.1", v0, v1);
  server.SetFault(delta1, HttpFault::StallBody);
  const fs::path partial = Patches() / ".deltas" / TestHttpServer::Md5Hex(v0) / "ui/bag.temp";
  ASSERT_TRUE(KillWhen(
      [&] {
        std::error_code error;
        return fs::file_size(partial, error) > 0 && !error;
      },
      work.path() / "first.log"))
      << ReadAll(work.path() / "first.log");
  EXPECT_FALSE(fs::exists(Patches() / "version.txt")) << "nothing was committed by the killed run";
  server.ClearFaults();
  server.ReleaseStalls();

  ASSERT_EQ(RunToEnd(work.path() / "second.log"), 0) << ReadAll(work.path() / "second.log");
  EXPECT_EQ(ReadAll(Patches() / "version.txt"), "1.0.1");
  EXPECT_EQ(MD5Utility::GetFileMD5((Patches() / "ui/bag").string()), TestHttpServer::Md5Hex(v1));
  bool resumed = false;
  for (const auto& request : server.Requests()) {
    if (request.path == delta1 && request.range.starts_with("bytes=") && !request.range.starts_with("bytes=0-")) resumed = true;
  }
  EXPECT_TRUE(resumed) << "the second run asked for the rest of the delta";

  // Killed while the next version's delta is applied: 1.0.1 stays as it was.
  Publish("1.0.2", v1, v2);
  const fs::path applying = Patches() / ".deltas" / TestHttpServer::Md5Hex(v1) / "ui/bag.out";
  ASSERT_TRUE(KillWhen([&] { return fs::exists(applying); }, work.path() / "third.log")) << ReadAll(work.path() / "third.log");
  EXPECT_EQ(ReadAll(Patches() / "version.txt"), "1.0.1");
  EXPECT_EQ(MD5Utility::GetFileMD5((Patches() / "ui/bag").string()), TestHttpServer::Md5Hex(v1));
  EXPECT_FALSE(fs::exists(Patches() / "commit.txt"));

  ASSERT_EQ(RunToEnd(work.path() / "fourth.log"), 0) << ReadAll(work.path() / "fourth.log");
  EXPECT_EQ(ReadAll(Patches() / "version.txt"), "1.0.2");
  EXPECT_EQ(MD5Utility::GetFileMD5((Patches() / "ui/bag").string()), TestHttpServer::Md5Hex(v2));
  EXPECT_FALSE(fs::exists(Patches() / ".deltas"));
}

}  // namespace
}  // namespace DarozEzud
