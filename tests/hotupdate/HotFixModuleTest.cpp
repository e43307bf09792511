// The hot-update state machine against a loopback resource server: an update from 1.0.0 to 1.0.1 with
// its commit, nothing to update, the server's verdicts, a server that is down, damaged server files,
// a file whose digest differs, and files the patch folder already holds in part or in full.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <span>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "HotUpdateTestSupport.h"
#include "TestHttpServer.h"
#include "assets/ResFileConfig.h"
#include "assets/ResourceModule.h"
#include "host/platform/Application.h"
#include "assets/Asset2AbConfig.h"
#include "assets/AssetFilePath.h"
#include "host/assets/BundleWriter.h"
#include "hotupdate/CodeSignature.h"
#include "hotupdate/FileVersionConf.h"
#include "hotupdate/FileVersionModule.h"
#include "hotupdate/HotFixModule.h"
#include "hotupdate/PatchFilePath.h"
#include "hotupdate/VersionCodeOps.h"
#include "hotupdate/VersionTrial.h"
#include "net/DownloadModule.h"
#include "util/BinaryUtility.h"
#include "util/NrbfBinder.h"
#include "util/NrbfWriter.h"
#include "util/CRC32.h"

namespace DarozEzud {
namespace {

namespace fs = std::filesystem;
using DzTest::HttpFault;
using DzTest::TestHttpServer;

// The name has a folder and characters outside ASCII, so tests that use it also cover subfolders
// and percent-encoded URLs.
constexpr const char* kHero = "角色/英雄";

using DzTest::ReadFile;

using File = ListedFile;

class HotFixModuleTest : public HotUpdateTest {
 protected:
  void SetUp() override {
    HotUpdateTest::SetUp();
    Host::Application::set_internetReachability(Host::NetworkReachability::ReachableViaLocalAreaNetwork);
    GameConfigHelper::ResServerUrl = server.Url("/res");
    GameConfigHelper::IsHotfixMode = true;
    DownloadModule::Inst().Init({});
    Package("1.0.0", {base});
    module.Init();
    module.SetHotfixCallback([this](HotfixState state) { states.push_back(state); });
    module.SetOnFail([this](const std::string& reason) { fails.push_back(reason); });
  }
  void TearDown() override {
    GameConfigHelper::IsHotfixMode = false;
    GameConfigHelper::CodeSigningPublicKey.clear();
    HotUpdateTest::TearDown();
  }

  // The publisher's signature of a list as served for `version`.
  static std::string ListSignature(const std::string& list, const std::string& version, const std::string& secretKey,
                                   const std::string& platform = PatchFilePath::GetRunTimePlatform()) {
    const auto signature = CodeSignature::Sign(
        CodeSignature::ReleaseListMessage(std::as_bytes(std::span(list.data(), list.size())), version, platform), secretKey);
    return std::string(reinterpret_cast<const char*>(signature.data()), signature.size());
  }
  // Serves the signature of the list Serve put up for `version`.
  void SignServed(const std::string& version, const std::string& secretKey) {
    const std::string list = ServedList(version);
    server.SetResource(ServerPath(version + "/VersionFile.bytes.sig"), ListSignature(list, version, secretKey));
  }
  std::string ServedList(const std::string& version) { return _served[version]; }


  // The installed package: its version text and file list among the built-in resources.
  void Package(const std::string& version, const std::vector<File>& files) {
    InstallPackage(version, FileListBytes(files));
  }

  // The server path of a resource below the configured server folder, as the server sees it: the URL
  // carries names percent-encoded.
  std::string ServerPath(const std::string& relative) const {
    return PercentDecoded(PatchFilePath::GetServerResFile(relative).substr(server.Url("").size()));
  }
  // The server at `version` with `files` as that version's complete list; the changed ones are served.
  void Serve(const std::string& version, const std::vector<File>& files) {
    server.SetResource(ServerPath("Version.txt"), version + "\n");
    _served[version] = FileListBytes(files);
    server.SetResource(ServerPath(version + "/VersionFile.bytes"), _served[version]);
    for (const auto& file : files) {
      if (file.version.MinVer != 0) server.SetResource(ServerPath(file.version.ToString() + "/Assets/" + file.name), file.bytes);
    }
  }
  int Gets(const std::string& relative) const { return server.CountRequests("GET", ServerPath(relative)); }

  bool RunToState(HotfixState state) {
    return RunUntil([&] { return module.State() == state; });
  }

  std::string Patch(const std::string& name) const { return PatchFilePath::GetPatchFile(name); }

  TestHttpServer server;
  HotFixModule& module = HotFixModule::Inst();
  std::vector<HotfixState> states;
  std::vector<std::string> fails;
  // The sizes are chosen to be easy to add up: a.bin and the hero file together make the 160000
  // bytes expected below. The second argument differs for each file.
  const File base{"base.bin", TestHttpServer::RandomBytes(5000, 1), VersionCode{1, 0, 0}};
  const File a{"a.bin", TestHttpServer::RandomBytes(100000, 2), VersionCode{1, 0, 1}};
  const File hero{kHero, TestHttpServer::RandomBytes(60000, 3), VersionCode{1, 0, 1}};

 private:
  std::map<std::string, std::string> _served;
};

TEST_F(HotFixModuleTest, UpdatesFrom100To101AndCommitsTheVersionOnTheLastFile) {
  Serve("1.0.1", {base, a, hero});
  module.StartVersionCheck();
  EXPECT_EQ(states, std::vector<HotfixState>{HotfixState::CheckServerVersion});
  EXPECT_EQ(module.ClientVersion().ToString(), "1.0.0");

  ASSERT_TRUE(RunToState(HotfixState::CompareAssetVersion));
  EXPECT_EQ(module.SeverVersion().ToString(), "1.0.1");
  EXPECT_EQ(module.AllSize(), 160000);
  EXPECT_EQ(module.DownloadMaxCount(), 2);
  EXPECT_EQ(module.Progress(), 0.0f);
  EXPECT_TRUE(console.Contains("[Info] 当前版本：1.0.0, 服务器版本：1.0.1。需要热更！"));
  EXPECT_TRUE(console.Contains("[Info] 补丁文件数量：2； 下载文件总大小：0.15MB"));
  EXPECT_EQ(Gets("1.0.1/Assets/a.bin"), 0) << "nothing is fetched before the launcher asks";

  module.StartDownload();
  ASSERT_TRUE(RunToState(HotfixState::SaveVersion));
  EXPECT_EQ(states, (std::vector<HotfixState>{HotfixState::CheckServerVersion, HotfixState::CompareAssetVersion,
                                              HotfixState::DownloadFiles, HotfixState::SaveVersion}));
  EXPECT_TRUE(ReadFile(Patch("a.bin")) == a.bytes);
  EXPECT_TRUE(ReadFile(Patch(kHero)) == hero.bytes);
  EXPECT_FALSE(fs::exists(Patch("base.bin")));
  EXPECT_EQ(VersionCode(ReadFile(PatchFilePath::LocalVersionPath())).ToString(), "1.0.1");
  EXPECT_TRUE(fs::exists(PatchFilePath::LocalFilePath()));
  EXPECT_FALSE(fs::exists(PatchFilePath::ServerVersionPath()));
  EXPECT_FALSE(fs::exists(PatchFilePath::ServerVersionFilePath()));
  EXPECT_EQ(module.ClientVersion().ToString(), "1.0.1");
  EXPECT_FLOAT_EQ(module.Progress(), 1.0f);
  EXPECT_EQ(FileVersionModule::Inst().GetFilePath("a.bin"), Patch("a.bin"));
  EXPECT_EQ(FileVersionModule::Inst().GetFilePath("base.bin"), PatchFilePath::GetStreamFile("base.bin"));
  module.Finish();
  EXPECT_EQ(states.back(), HotfixState::Finished);

  // The next start finds the committed version in the patch folder and goes straight on.
  states.clear();
  module.Clear();
  module.StartVersionCheck();
  ASSERT_TRUE(RunToState(HotfixState::Finished));
  EXPECT_EQ(states, (std::vector<HotfixState>{HotfixState::CheckServerVersion, HotfixState::Finished}));
  EXPECT_TRUE(console.Contains("[Info] 当前版本：1.0.1; 不需要热更，直接进入"));
  EXPECT_EQ(Gets("1.0.1/VersionFile.bytes"), 1);
  EXPECT_EQ(FileVersionModule::Inst().GetFilePath(kHero), Patch(kHero));
  EXPECT_TRUE(fails.empty());
}

TEST_F(HotFixModuleTest, WithNothingToUpdateTheLauncherGoesStraightOn) {
  GameConfigHelper::IsHotfixMode = false;
  module.StartVersionCheck();
  EXPECT_EQ(states, std::vector<HotfixState>{HotfixState::Finished});
  EXPECT_FALSE(fs::exists(Patches())) << "with the hot update off the patch folder is not touched";
  EXPECT_TRUE(server.Requests().empty());

  GameConfigHelper::IsHotfixMode = true;
  states.clear();
  Serve("1.0.0", {base});
  // The list of an update to 1.0.1 that never committed, before the server went back to 1.0.0.
  dir.Write("persistent/Patches/serverversionfile.txt", FileListBytes({base, a}));
  module.StartVersionCheck();
  ASSERT_TRUE(RunToState(HotfixState::Finished));
  EXPECT_EQ(states, (std::vector<HotfixState>{HotfixState::CheckServerVersion, HotfixState::Finished}));
  EXPECT_TRUE(console.Contains("[Info] 当前版本：1.0.0; 不需要热更，直接进入"));
  EXPECT_EQ(Gets("1.0.0/VersionFile.bytes"), 0);
  ASSERT_NE(FileVersionModule::Inst().PatchMap(), nullptr) << "the patch map is built from the package's list";
  EXPECT_TRUE(FileVersionModule::Inst().PatchMap()->empty());
  EXPECT_FALSE(fs::exists(PatchFilePath::ServerVersionFilePath()));
  EXPECT_TRUE(fails.empty());
}

TEST_F(HotFixModuleTest, TheServerVersionDecidesBetweenUpdateNewPackageAndFailure) {
  struct Case {
    const char* server;
    const char* patchVersion;  // of an earlier update, or none
    const char* reason;
    const char* logged;
  };
  // A difference in the first or second number calls for a new package, while a text with too few
  // numbers is no version. The case with a local version comes last because its file stays in the
  // patch folder and would change the result of any case after it.
  const std::vector<Case> cases = {
      {"2.0.0", nullptr, "版本太低", nullptr},
      {"1.1.0", nullptr, "版本太低", nullptr},
      {"not a version", nullptr, "服务器版本文件无效", "holds no version"},
      {"1.0", nullptr, "服务器版本文件无效", "holds no version"},
      {"1.0.1", "1.0.2", "服务器版本落后于本地版本，异常！！！", "[Error] 服务器资源版本小于本地版本，有问题！！！！强制同步为服务器版本"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.server);
    fails.clear();
    console.Clear();
    if (c.patchVersion) dir.Write("persistent/Patches/version.txt", c.patchVersion);
    server.SetResource(ServerPath("Version.txt"), c.server);
    module.StartVersionCheck();
    ASSERT_TRUE(RunUntil([&] { return !fails.empty(); }));
    // The extra updates would reveal a second report or a late step forward after the failure.
    RunFrames(5);
    EXPECT_EQ(fails, std::vector<std::string>{c.reason});
    if (c.logged) {
      EXPECT_TRUE(console.Contains(c.logged));
    }
    EXPECT_NE(module.State(), HotfixState::CompareAssetVersion);
    EXPECT_NE(states.back(), HotfixState::Finished);
  }
  // The last case names 1.0.1 as the server's version, yet its list is not requested, because the
  // verdict comes first.
  EXPECT_EQ(server.CountRequests("GET", ServerPath("1.0.1/VersionFile.bytes")), 0);
}

TEST_F(HotFixModuleTest, AServerThatIsDownIsLoggedAndRetriedWithoutAVerdict) {
  int port = 0;
  {
    TestHttpServer gone;
    port = gone.Port();
  }
  GameConfigHelper::ResServerUrl = "http://127.0.0.1:" + std::to_string(port) + "/res";
  module.StartVersionCheck();
  ASSERT_TRUE(RunUntil([&] { return module.RetryCount() >= 3; })) << "every failed try is counted";
  EXPECT_TRUE(console.Contains("[Error] CheckVersion : "));
  EXPECT_EQ(module.State(), HotfixState::CheckServerVersion);
  EXPECT_EQ(states, std::vector<HotfixState>{HotfixState::CheckServerVersion});
  EXPECT_TRUE(fails.empty());
  EXPECT_FALSE(fs::exists(PatchFilePath::LocalVersionPath()));
}

TEST_F(HotFixModuleTest, FailedVersionDownloadsAreLoggedAndGoOnOnceTheServerAnswers) {
  struct Case {
    const char* path;
    HttpFault fault;
    const char* logged;
  };
  const std::vector<Case> cases = {
      {"Version.txt", HttpFault::Status404, "[Error] CheckVersion : "},
      {"1.0.1/VersionFile.bytes", HttpFault::Status500, "[Error] 下载版本文件清单失败 : "},
      {"1.0.1/VersionFile.bytes", HttpFault::DropMidBody, "[Error] 下载版本文件清单失败 : "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logged);
    console.Clear();
    Serve("1.0.1", {base, a});
    server.SetFault(ServerPath(c.path), c.fault);
    module.StartVersionCheck();
    ASSERT_TRUE(RunUntil([&] { return console.Contains(c.logged); }));
    EXPECT_NE(module.State(), HotfixState::CompareAssetVersion);
    EXPECT_GT(module.RetryCount(), 0);
    server.ClearFaults();
    ASSERT_TRUE(RunToState(HotfixState::CompareAssetVersion)) << "the download module retries until it succeeds";
    EXPECT_EQ(module.RetryCount(), 0) << "a transfer that made headway ends the count";
    EXPECT_EQ(module.DownloadMaxCount(), 1);
  }
  EXPECT_TRUE(fails.empty());
}

TEST_F(HotFixModuleTest, AFileListTheServerCannotBackStopsTheUpdateWithAReason) {
  const std::vector<std::pair<const char*, std::function<std::string()>>> lists = {
      {"bytes that are no list", [] { return std::string("not a file list at all"); }},
      {"a name leading out of the patch folder",
       [&] { return FileListBytes({base, File{"../outside.bin", "x", VersionCode{1, 0, 1}}}); }},
  };
  for (const auto& [what, bytes] : lists) {
    SCOPED_TRACE(what);
    fails.clear();
    Serve("1.0.1", {base, a});
    server.SetResource(ServerPath("1.0.1/VersionFile.bytes"), bytes());
    module.StartVersionCheck();
    ASSERT_TRUE(RunUntil([&] { return !fails.empty(); }));
    EXPECT_EQ(fails, std::vector<std::string>{"版本文件清单无效"});
    EXPECT_EQ(module.DownloadMaxCount(), 0);
    EXPECT_FALSE(fs::exists(PatchFilePath::LocalVersionPath()));
  }
  EXPECT_FALSE(fs::exists(dir.path() / "persistent" / "outside.bin"));
  EXPECT_EQ(std::count(states.begin(), states.end(), HotfixState::CompareAssetVersion), 0);
}

TEST_F(HotFixModuleTest, AFileWhoseDigestDiffersIsNeverCommittedAndIsFetchedAgain) {
  Serve("1.0.1", {base, a, hero});
  server.SetFault(ServerPath("1.0.1/Assets/a.bin"), HttpFault::WrongBody);
  module.StartVersionCheck();
  ASSERT_TRUE(RunToState(HotfixState::CompareAssetVersion));
  module.StartDownload();
  ASSERT_TRUE(RunUntil([&] { return console.Contains("[Error] Download Error :Check MD5 Error"); }));
  RunFrames(5);
  EXPECT_EQ(module.State(), HotfixState::DownloadFiles);
  EXPECT_FALSE(fs::exists(PatchFilePath::LocalVersionPath()));
  EXPECT_TRUE(fs::exists(PatchFilePath::ServerVersionPath()));
  EXPECT_TRUE(fs::exists(PatchFilePath::ServerVersionFilePath()));

  server.ClearFaults();
  ASSERT_TRUE(RunToState(HotfixState::SaveVersion));
  EXPECT_TRUE(ReadFile(Patch("a.bin")) == a.bytes);
  EXPECT_EQ(VersionCode(ReadFile(PatchFilePath::LocalVersionPath())).ToString(), "1.0.1");
  EXPECT_TRUE(fails.empty());
}

TEST_F(HotFixModuleTest, WhatThePatchFolderAlreadyHoldsIsResumedOrKept) {
  // Left by a run that ended in the middle of the download: a part of one file, another in full.
  Serve("1.0.1", {base, a, hero});
  dir.Write("persistent/Patches/.staging/a.bin.temp", a.bytes.substr(0, 40000));
  dir.Write("persistent/Patches/" + std::string(kHero), hero.bytes);
  module.StartVersionCheck();
  ASSERT_TRUE(RunToState(HotfixState::CompareAssetVersion));
  EXPECT_EQ(module.AllSize(), 100000) << "a complete file is not counted in the size to download";
  EXPECT_EQ(module.PartialSize(), 40000) << "the part of a.bin is resumed, not fetched";
  EXPECT_EQ(module.CurDownloadSize(), 60000);

  module.StartDownload();
  ASSERT_TRUE(RunToState(HotfixState::SaveVersion));
  EXPECT_TRUE(ReadFile(Patch("a.bin")) == a.bytes);
  EXPECT_FALSE(fs::exists(PatchFilePath::GetStagingFile("a.bin") + ".temp"));
  EXPECT_FALSE(fs::exists(PatchFilePath::StagingFolderPath())) << "the commit moves every staged file into place";
  EXPECT_EQ(Gets(std::string("1.0.1/Assets/") + kHero), 0);
  ASSERT_EQ(Gets("1.0.1/Assets/a.bin"), 1);
  for (const auto& request : server.Requests()) {
    if (request.method == "GET" && request.path == ServerPath("1.0.1/Assets/a.bin")) {
      EXPECT_EQ(request.range, "bytes=40000-");
    }
  }
  EXPECT_FLOAT_EQ(module.Progress(), 1.6f) << "complete files count in what was obtained but not in what was due";
}

TEST_F(HotFixModuleTest, AListWhoseFilesAreAllInPlaceCommitsWithoutTransfers) {
  Serve("1.0.1", {base, a, hero});
  dir.Write("persistent/Patches/a.bin", a.bytes);
  dir.Write("persistent/Patches/" + std::string(kHero), hero.bytes);
  module.StartVersionCheck();
  ASSERT_TRUE(RunToState(HotfixState::CompareAssetVersion));
  EXPECT_EQ(module.AllSize(), 0);
  // Nothing is due, so there is no size to divide by, and the progress reads as complete.
  EXPECT_EQ(module.Progress(), 1.0f);
  // Even with every file in place, the commit waits for this call.
  module.StartDownload();
  ASSERT_TRUE(RunToState(HotfixState::SaveVersion));
  EXPECT_EQ(Gets("1.0.1/Assets/a.bin") + Gets(std::string("1.0.1/Assets/") + kHero), 0);
  EXPECT_TRUE(fs::exists(PatchFilePath::LocalVersionPath()));
}

TEST_F(HotFixModuleTest, AVersionThatChangesNoFileCommitsAtOnce) {
  Serve("1.0.1", {base});
  module.StartVersionCheck();
  ASSERT_TRUE(RunToState(HotfixState::CompareAssetVersion));
  EXPECT_EQ(module.DownloadMaxCount(), 0);
  EXPECT_FLOAT_EQ(module.Progress(), 1.0f);
  module.StartDownload();
  EXPECT_EQ(states, (std::vector<HotfixState>{HotfixState::CheckServerVersion, HotfixState::CompareAssetVersion,
                                              HotfixState::DownloadFiles, HotfixState::SaveVersion}));
  EXPECT_EQ(VersionCode(ReadFile(PatchFilePath::LocalVersionPath())).ToString(), "1.0.1");
  EXPECT_EQ(module.ClientVersion().ToString(), "1.0.1");
}

TEST_F(HotFixModuleTest, DownloadsWaitInTheStagingFolderUntilTheCommit) {
  // The committed 1.0.1 opens a.bin from the patch folder; 1.0.2 changes it.
  const File a2{"a.bin", TestHttpServer::RandomBytes(100000, 7), VersionCode{1, 0, 2}};
  const File b{"b.bin", TestHttpServer::RandomBytes(30000, 8), VersionCode{1, 0, 2}};
  Serve("1.0.1", {base, a});
  module.StartVersionCheck();
  ASSERT_TRUE(RunToState(HotfixState::CompareAssetVersion));
  module.StartDownload();
  ASSERT_TRUE(RunToState(HotfixState::SaveVersion));

  Serve("1.0.2", {base, a2, b});
  server.SetFault(ServerPath("1.0.2/Assets/b.bin"), HttpFault::Status500);
  // Left by an earlier update that this version does not list.
  dir.Write("persistent/Patches/.staging/gone.bin", "stale");
  module.StartVersionCheck();
  ASSERT_TRUE(RunToState(HotfixState::CompareAssetVersion));
  module.StartDownload();
  ASSERT_TRUE(RunUntil([&] { return fs::exists(PatchFilePath::GetStagingFile("a.bin")); }));
  RunFrames(5);
  EXPECT_EQ(module.State(), HotfixState::DownloadFiles);
  EXPECT_TRUE(ReadFile(Patch("a.bin")) == a.bytes) << "the committed version's file stays until the commit";
  EXPECT_FALSE(fs::exists(PatchFilePath::GetStagingFile("gone.bin")));

  server.ClearFaults();
  ASSERT_TRUE(RunToState(HotfixState::SaveVersion));
  EXPECT_TRUE(ReadFile(Patch("a.bin")) == a2.bytes);
  EXPECT_TRUE(ReadFile(Patch("b.bin")) == b.bytes);
  EXPECT_FALSE(fs::exists(Patch("gone.bin")));
  EXPECT_FALSE(fs::exists(PatchFilePath::StagingFolderPath()));
  EXPECT_FALSE(fs::exists(PatchFilePath::CommitRecordPath()));
  EXPECT_TRUE(fails.empty());
}

TEST_F(HotFixModuleTest, ACommitCutShortIsFinishedByTheNextStart) {
  Serve("1.0.1", {base, a, hero});
  // What a run killed in the middle of its commit leaves: the commit record, one file moved, one staged.
  dir.Write("persistent/Patches/commit.txt", "1.0.1");
  dir.Write("persistent/Patches/a.bin", a.bytes);
  dir.Write("persistent/Patches/.staging/" + std::string(kHero), hero.bytes);
  dir.Write("persistent/Patches/serverversion.txt", "1.0.1");
  dir.Write("persistent/Patches/serverversionfile.txt", FileListBytes({base, a, hero}));
  module.StartVersionCheck();
  EXPECT_EQ(module.ClientVersion().ToString(), "1.0.1");
  EXPECT_TRUE(ReadFile(Patch(kHero)) == hero.bytes);
  EXPECT_FALSE(fs::exists(PatchFilePath::CommitRecordPath()));
  ASSERT_TRUE(RunToState(HotfixState::Finished));
  EXPECT_TRUE(console.Contains("[Info] 当前版本：1.0.1; 不需要热更，直接进入"));
}

TEST_F(HotFixModuleTest, ADamagedCommitRecordTakesTheServerVersionOrDropsTheUpdateUnderWay) {
  // The record is written whole by the commit; a damaged one falls back on the server version text the
  // commit moves with it, and with neither readable the committed version stays and the update is
  // fetched again.
  for (const bool serverText : {true, false}) {
    SCOPED_TRACE(serverText ? "the server version text is there" : "no server version text");
    Serve("1.0.1", {base, a, hero});
    const char damaged[] = "\x01\xff garbage\0";
    dir.Write("persistent/Patches/commit.txt", std::string(damaged, sizeof damaged) + std::string(200, 'x'));
    dir.Write("persistent/Patches/.staging/" + std::string(kHero), hero.bytes);
    if (serverText) {
      dir.Write("persistent/Patches/serverversion.txt", "1.0.1\n");
      dir.Write("persistent/Patches/serverversionfile.txt", FileListBytes({base, a, hero}));
    }
    module.StartVersionCheck();
    EXPECT_FALSE(fs::exists(PatchFilePath::CommitRecordPath()));
    EXPECT_FALSE(fs::exists(PatchFilePath::StagingFolderPath()));
    EXPECT_EQ(fs::exists(Patch(kHero)), serverText);
    if (serverText) {
      EXPECT_EQ(module.ClientVersion().ToString(), "1.0.1");
    } else {
      EXPECT_TRUE(console.Contains("the commit record names no version"));
    }
    fs::remove_all(dir.path() / "persistent/Patches");
  }
}

TEST_F(HotFixModuleTest, WithASigningKeyOnlyAListThePublisherSignedForThisVersionIsUsed) {
  const auto keys = CodeSignature::GenerateKeyPair();
  const auto other = CodeSignature::GenerateKeyPair();
  GameConfigHelper::CodeSigningPublicKey = keys.publicKey;
  struct Case {
    const char* what;
    std::function<void()> serve;
  };
  const std::vector<Case> cases = {
      {"no signature (the server answers 404)", [] {}},
      {"another key", [&] { SignServed("1.0.1", other.secretKey); }},
      {"the list changed after signing",
       [&] {
         server.SetResource(ServerPath("1.0.1/VersionFile.bytes.sig"), ListSignature(FileListBytes({base, hero}), "1.0.1", keys.secretKey));
       }},
      {"the 1.0.0 list's signature replayed for 1.0.1",
       [&] {
         server.SetResource(ServerPath("1.0.1/VersionFile.bytes.sig"), ListSignature(ServedList("1.0.1"), "1.0.0", keys.secretKey));
       }},
      {"another platform's signature",
       [&] {
         server.SetResource(ServerPath("1.0.1/VersionFile.bytes.sig"),
                            ListSignature(ServedList("1.0.1"), "1.0.1", keys.secretKey, "SomeOtherPlatform"));
       }},
      {"bytes that are no signature", [&] { server.SetResource(ServerPath("1.0.1/VersionFile.bytes.sig"), "garbage"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fails.clear();
    server.ClearRequests();
    Serve("1.0.1", {base, a, hero});
    c.serve();
    module.StartVersionCheck();
    ASSERT_TRUE(RunUntil([&] { return !fails.empty(); }));
    EXPECT_EQ(fails, std::vector<std::string>{"版本文件清单签名无效"});
    EXPECT_TRUE(console.Contains("the file list of version 1.0.1 is refused"));
    EXPECT_EQ(Gets("1.0.1/Assets/a.bin") + Gets(std::string("1.0.1/Assets/") + kHero), 0);
    EXPECT_EQ(module.DownloadMaxCount(), 0);
    EXPECT_FALSE(fs::exists(PatchFilePath::ServerVersionFilePath())) << "nothing is taken from a refused list";
    EXPECT_FALSE(fs::exists(PatchFilePath::LocalVersionPath()));
  }

  fails.clear();
  SignServed("1.0.1", keys.secretKey);
  module.StartVersionCheck();
  ASSERT_TRUE(RunToState(HotfixState::CompareAssetVersion));
  module.StartDownload();
  ASSERT_TRUE(RunToState(HotfixState::SaveVersion));
  EXPECT_TRUE(fails.empty());
  EXPECT_FALSE(fs::exists(PatchFilePath::ServerListSignaturePath()));
}

// A version whose game module comes in a bundle, as published: the asset-to-bundle table in the
// configuration bundle and the module with its signature in a code bundle.
class HotFixCodeCheckTest : public HotFixModuleTest {
 protected:
  std::string BundleBytes(const std::string& name, const std::vector<std::pair<std::string, std::string>>& assets) {
    Host::BundleWriter writer(name);
    for (const auto& [asset, bytes] : assets) {
      const auto* begin = reinterpret_cast<const std::byte*>(bytes.data());
      writer.Add(asset, "TextAsset", std::vector<std::byte>(begin, begin + bytes.size()), false);
    }
    std::string error;
    const auto built = writer.Build(Host::BundleWriter::ReservedSize, &error);
    EXPECT_FALSE(built.empty()) << error;
    return std::string(reinterpret_cast<const char*>(built.data()), built.size());
  }
  // The code bundle "dll" with the module's bytes and, when given, its signature, and the
  // configuration bundle that names it.
  std::vector<File> CodeVersion(const std::string& code, const std::optional<std::string>& signature) {
    Asset2AbConfig table;
    std::vector<std::pair<std::string, std::string>> dll{{"Assets/RawResources/Dll/Demo.dll.bytes", code}};
    auto item = std::make_shared<Asset2AbBase>();
    item->AssetName = "RawResources/Dll/Demo.dll.bytes";
    item->ABName = "dll";
    table.Asset2AbList->push_back(item);
    if (signature) {
      dll.emplace_back("Assets/RawResources/Dll/Demo.dll.bytes.sig", *signature);
      auto sig = std::make_shared<Asset2AbBase>();
      sig->AssetName = "RawResources/Dll/Demo.dll.bytes.sig";
      sig->ABName = "dll";
      table.Asset2AbList->push_back(sig);
    }
    const auto tableBytes = NrbfWriter::Write(NrbfBinder::ToDocument(table).Root());
    const std::string config = std::to_string(CRC32::GetCRC32(AssetFilePath::AbConfigName));
    return {base,
            File{config, BundleBytes(config, {{AssetFilePath::AbConfigName, std::string(tableBytes.begin(), tableBytes.end())}}),
                 VersionCode{1, 0, 1}},
            File{"dll", BundleBytes("dll", {dll}), VersionCode{1, 0, 1}}};
  }
  std::string Sign(const std::string& code, const std::string& secretKey) {
    const auto signature = CodeSignature::Sign(std::as_bytes(std::span(code.data(), code.size())), secretKey);
    return std::string(reinterpret_cast<const char*>(signature.data()), signature.size());
  }

  const CodeSignature::KeyPair keys = CodeSignature::GenerateKeyPair();
};

TEST_F(HotFixCodeCheckTest, CodeTheLoaderWouldRefuseIsNeverCommittedAndTheWorkingVersionStarts) {
  GameConfigHelper::CodeSigningPublicKey = keys.publicKey;
  const std::string code = "the game's code, version 1.0.1";
  const auto other = CodeSignature::GenerateKeyPair();
  struct Case {
    const char* what;
    std::optional<std::string> signature;
  };
  const std::vector<Case> cases = {
      {"unsigned", std::nullopt},
      {"signed with another key", Sign(code, other.secretKey)},
      {"tampered after signing", Sign(code + " as it was", keys.secretKey)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VersionTrial::ClearSkipped();
    states.clear();
    Serve("1.0.1", CodeVersion(code, c.signature));
    SignServed("1.0.1", keys.secretKey);
    module.StartVersionCheck();
    ASSERT_TRUE(RunToState(HotfixState::CompareAssetVersion));
    module.StartDownload();
    ASSERT_TRUE(RunToState(HotfixState::Finished));
    EXPECT_EQ(std::count(states.begin(), states.end(), HotfixState::SaveVersion), 0);
    EXPECT_TRUE(console.Contains("version 1.0.1 is not committed: code module Demo is refused"));
    EXPECT_FALSE(fs::exists(PatchFilePath::LocalVersionPath()));
    EXPECT_FALSE(fs::exists(Patch("dll")));
    EXPECT_FALSE(fs::exists(PatchFilePath::StagingFolderPath()));
    EXPECT_EQ(module.ClientVersion().ToString(), "1.0.0");
    EXPECT_EQ(FileVersionModule::Inst().GetFilePath("dll"), PatchFilePath::GetStreamFile("dll"));
    EXPECT_TRUE(fails.empty());

    // The refused version is passed over: the next start goes straight to the working one.
    states.clear();
    module.StartVersionCheck();
    ASSERT_TRUE(RunToState(HotfixState::Finished));
    EXPECT_EQ(states, (std::vector<HotfixState>{HotfixState::CheckServerVersion, HotfixState::Finished}));
  }

  // Signed as published, the next version commits.
  states.clear();
  Serve("1.0.2", CodeVersion(code, Sign(code, keys.secretKey)));
  SignServed("1.0.2", keys.secretKey);
  module.StartVersionCheck();
  ASSERT_TRUE(RunToState(HotfixState::CompareAssetVersion));
  module.StartDownload();
  ASSERT_TRUE(RunToState(HotfixState::SaveVersion));
  EXPECT_EQ(VersionCode(ReadFile(PatchFilePath::LocalVersionPath())).ToString(), "1.0.2");
  EXPECT_FALSE(VersionTrial::Skipped()) << "a newer version ends the passing over";
}

// A committed version on trial: what its commit replaced is kept until it has started once.
class VersionTrialTest : public HotFixModuleTest {
 protected:
  void Update(const std::string& version, const std::vector<File>& files) {
    Serve(version, files);
    module.StartVersionCheck();
    ASSERT_TRUE(RunToState(HotfixState::CompareAssetVersion));
    module.StartDownload();
    ASSERT_TRUE(RunToState(HotfixState::SaveVersion));
    module.Finish();
  }
  int WarnLines() const {
    int count = 0;
    for (const auto& line : console.Texts()) count += line.find("failed to start") != std::string::npos && line.starts_with("[Warn]");
    return count;
  }

  const File a2{"a.bin", TestHttpServer::RandomBytes(100000, 21), VersionCode{1, 0, 2}};
  const File b2{"b.bin", TestHttpServer::RandomBytes(2000, 22), VersionCode{1, 0, 2}};
};

TEST_F(VersionTrialTest, AVersionThatFailsToStartIsTakenBackAndPassedOverUntilANewerOne) {
  struct Case {
    const char* what;
    std::function<void()> starts;
  };
  const std::vector<Case> cases = {
      {"the process died twice before the game's first seconds", [] { VersionTrial::OnStarting(); VersionTrial::OnStarting(); }},
      {"the entry class was not created", [] {
         VersionTrial::OnStarting();
         VersionTrial::OnStartFailed("the entry class 'Demo.GameEntry' gave no object");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Patches());
    console.Clear();
    Update("1.0.1", {base, a});
    VersionTrial::OnStarted();
    Update("1.0.2", {base, a2, b2});
    EXPECT_TRUE(VersionTrial::OnTrial());
    EXPECT_TRUE(ReadFile(PatchFilePath::PreviousFolderPath() + "/files/a.bin") == a.bytes) << "only the replaced file is kept";
    EXPECT_FALSE(fs::exists(PatchFilePath::PreviousFolderPath() + "/files/b.bin"));
    c.starts();

    states.clear();
    module.StartVersionCheck();
    EXPECT_EQ(module.ClientVersion().ToString(), "1.0.1");
    // One Warn line, where the build flavour keeps Warn lines.
    EXPECT_EQ(WarnLines(), DZ_LOG_HAS_WARN);
    EXPECT_TRUE(ReadFile(Patch("a.bin")) == a.bytes);
    ASSERT_TRUE(RunToState(HotfixState::Finished)) << "the server's 1.0.2 is passed over";
    EXPECT_EQ(states, (std::vector<HotfixState>{HotfixState::CheckServerVersion, HotfixState::Finished}));
    EXPECT_EQ(FileVersionModule::Inst().GetFilePath("a.bin"), Patch("a.bin"));
    EXPECT_FALSE(fs::exists(PatchFilePath::PreviousFolderPath()));
    EXPECT_FALSE(VersionTrial::OnTrial());

    // Once a newer version is published, it is fetched.
    const File a3{"a.bin", TestHttpServer::RandomBytes(100000, 23), VersionCode{1, 0, 3}};
    Update("1.0.3", {base, a3, b2});
    EXPECT_TRUE(ReadFile(Patch("a.bin")) == a3.bytes);
    EXPECT_EQ(WarnLines(), DZ_LOG_HAS_WARN);
  }
}

TEST_F(VersionTrialTest, AVersionThatStartedOnceKeepsNothingAndIsNotTakenBack) {
  Update("1.0.1", {base, a});
  VersionTrial::OnStarting();  // died once
  VersionTrial::OnStarting();
  VersionTrial::OnStarted();   // then ran past its first seconds
  EXPECT_FALSE(fs::exists(PatchFilePath::PreviousFolderPath()));
  VersionTrial::OnStartFailed("later trouble is no reason to go back");
  module.StartVersionCheck();
  ASSERT_TRUE(RunToState(HotfixState::Finished));
  EXPECT_EQ(module.ClientVersion().ToString(), "1.0.1");
  EXPECT_EQ(WarnLines(), 0);

  // One start that died is not enough to go back: the next may succeed. A start shut down in order
  // before its first seconds did not die.
  Update("1.0.2", {base, a2});
  VersionTrial::OnStarting();
  VersionTrial::OnStarting();
  VersionTrial::OnOrderlyExit();
  module.StartVersionCheck();
  EXPECT_EQ(module.ClientVersion().ToString(), "1.0.2");
  EXPECT_TRUE(VersionTrial::OnTrial());
}

TEST_F(VersionTrialTest, TakingBackAVersionOverThePackageLeavesThePackageVersion) {
  Update("1.0.1", {base, a});
  // A record whose count cannot be read is taken at its worst.
  dir.Write("persistent/Patches/startrecord.txt", "1.0.1\nnot a count\n");
  module.StartVersionCheck();
  EXPECT_EQ(module.ClientVersion().ToString(), "1.0.0");
  EXPECT_FALSE(fs::exists(PatchFilePath::LocalVersionPath()));
  EXPECT_FALSE(fs::exists(PatchFilePath::LocalFilePath()));
  ASSERT_TRUE(RunToState(HotfixState::Finished));
  EXPECT_EQ(FileVersionModule::Inst().GetFilePath("a.bin"), PatchFilePath::GetStreamFile("a.bin"));
}

}  // namespace
}  // namespace DarozEzud
