// The hot update against a server that answers as an attacker or a careless publisher would, driven
// by a table of cases. Every case starts from a device on 1.0.1 (committed from the package 1.0.0)
// with 1.0.2 published, spoils one answer, and then judges the patch folder: the old version intact
// or the new one complete (every file's size and MD5 as listed), never a mix; nothing written outside
// the patch folder; the bytes the process wrote under twice what 1.0.2 lists. A rerun against the
// honest server must then reach 1.0.2.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "HotUpdateTestSupport.h"
#include "ScriptedServer.h"
#include "TestHttpServer.h"
#include "assets/Asset2AbConfig.h"
#include "assets/AssetFilePath.h"
#include "assets/ResFileConfig.h"
#include "assets/ResourceModule.h"
#include "core/GameConfigHelper.h"
#include "core/GameLogicConfig.h"
#include "host/platform/Application.h"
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
#include "util/CRC32.h"
#include "util/FileUtil.h"
#include "util/MD5Utility.h"
#include "util/NrbfBinder.h"
#include "util/NrbfWriter.h"

namespace DarozEzud {
namespace {

namespace fs = std::filesystem;
using DzTest::ScriptedReply;
using DzTest::ScriptedRequest;
using DzTest::ScriptedServer;

std::string Random(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
  for (char& c : bytes) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    c = static_cast<char>(state);
  }
  return bytes;
}

std::string Md5(const std::string& bytes) { return DzTest::TestHttpServer::Md5Hex(bytes); }

using File = ListedFile;

// Bytes this process has handed to write() so far: files and pipes, not the server's socket sends.
std::int64_t BytesWritten() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::int64_t value = 0;
  while (io >> key >> value) {
    if (key == "wchar:") return value;
  }
  return 0;
}

// Every file below `root` outside the patch folder, with its size.
std::map<std::string, std::uintmax_t> FilesOutside(const fs::path& root, const fs::path& patches) {
  std::map<std::string, std::uintmax_t> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    if (it->path() == patches) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file()) files[it->path().string()] = it->file_size();
  }
  return files;
}

enum class Verdict {
  Refused,  // the failure callback names the reason; nothing is committed
  Retried,  // no verdict: the downloads go on retrying, nothing is committed
  Kept,     // the new version is refused before its commit and the working one starts
  Reaches,  // the new version is committed all the same
};

struct Case {
  std::string what;
  Verdict verdict;
  std::string reason;  // for Refused
  // Changes what the server publishes for 1.0.2 or scripts its answers.
  std::function<void()> spoil;
  int maxRequests = 0;  // the most requests the server may see while the case runs; 0 for no bound
};

class HostileServerTest : public HotUpdateTest {
 protected:
  explicit HostileServerTest(const std::optional<DzTest::ScriptedServerTls>& identity = std::nullopt)
      : tls(identity.has_value()), server(identity) {}

  void SetUp() override {
    HotUpdateTest::SetUp();
    Host::Application::set_internetReachability(Host::NetworkReachability::ReachableViaLocalAreaNetwork);
    GameConfigHelper::ResServerUrl = server.Url("/res");
    GameConfigHelper::IsHotfixMode = true;
    GameConfigHelper::CodeSigningPublicKey = keys.publicKey;
    // Small enough that a list which never ends reaches the cap before the server stops sending.
    GameConfigHelper::FileListMaxSize = 1 << 20;
    DownloadModule::Inst().Init({});
    module.Init();
    module.SetHotfixCallback([this](HotfixState state) {
      states.push_back(state);
      // As the launcher does: the download starts once the list is compared.
      if (state == HotfixState::CompareAssetVersion) module.StartDownload();
    });
    module.SetOnFail([this](const std::string& reason) { fails.push_back(reason); });
  }
  void TearDown() override {
    DownloadModule::Inst().StopAll();
    EXPECT_TRUE(WorkersEnded());
    server.ClearScript();
    GameConfigHelper::IsHotfixMode = false;
    GameConfigHelper::CodeSigningPublicKey.clear();
    GameConfigHelper::FileListMaxSize = GameLogicConfig().FileListMaxSize;
    GameConfigHelper::ResServerCaFile.clear();
    GameConfigHelper::ResServerUrls.clear();
    HotUpdateTest::TearDown();
  }

  std::string Signature(const std::string& list, const std::string& version) const {
    const auto signature = CodeSignature::Sign(
        CodeSignature::ReleaseListMessage(std::as_bytes(std::span(list.data(), list.size())), version,
                                          PatchFilePath::GetRunTimePlatform()),
        keys.secretKey);
    return std::string(reinterpret_cast<const char*>(signature.data()), signature.size());
  }

  void Package() {
    InstallPackage("1.0.0", FileListBytes({base, a1}));
  }

  // The path below the server's "/res" folder a client asks for, whichever server it asks.
  std::string ServerPath(const std::string& relative) const {
    return PercentDecoded("/res" + PatchFilePath::GetServerResFile(relative).substr(GameConfigHelper::ResServerUrl.size()));
  }
  // Publishes `version` with `files` as its list, signed, and the changed files.
  void Publish(const std::string& version, const std::vector<File>& files) {
    const std::string list = FileListBytes(files);
    server.SetResource(ServerPath("Version.txt"), version);
    server.SetResource(ServerPath(version + "/VersionFile.bytes"), list);
    server.SetResource(ServerPath(version + "/VersionFile.bytes.sig"), Signature(list, version));
    for (const auto& file : files) {
      if (file.version.MinVer != 0) server.SetResource(ServerPath(file.version.ToString() + "/Assets/" + file.name), file.bytes);
    }
    published[version] = files;
  }
  // Serves `list` as the list of 1.0.2, signed as a careless publisher would sign it.
  void PublishList(const std::string& list) {
    server.SetResource(ServerPath("1.0.2/VersionFile.bytes"), list);
    server.SetResource(ServerPath("1.0.2/VersionFile.bytes.sig"), Signature(list, "1.0.2"));
  }
  // Scripts the answers for one server path; every other path is served honestly.
  void Script(const std::string& relative, std::function<ScriptedReply(const ScriptedRequest&, const std::string*)> answer) {
    const std::string path = ServerPath(relative);
    spoiled = path;
    server.SetScript([path, answer](const ScriptedRequest& request, const std::string* resource) -> std::optional<ScriptedReply> {
      if (request.path != path) return std::nullopt;
      return answer(request, resource);
    });
  }

  // Workers read the settings: a test changes them once the stopped workers have ended.
  bool WorkersEnded() {
    return RunUntil([] { return DownloadModule::Inst().WorkerCount() == 0; }, 20);
  }
  bool Committed() const { return std::count(states.begin(), states.end(), HotfixState::SaveVersion) > 0; }
  bool Finished() const { return !states.empty() && states.back() == HotfixState::Finished; }

  // One update from the current state; true once it has come to `verdict`.
  bool RunTo(Verdict verdict) {
    states.clear();
    fails.clear();
    module.StartVersionCheck();
    switch (verdict) {
      case Verdict::Refused: return RunUntil([&] { return !fails.empty(); }, 10);
      case Verdict::Kept: return RunUntil([&] { return Finished(); }, 10);
      case Verdict::Reaches: return RunUntil([&] { return Committed(); }, 10);
      case Verdict::Retried: RunUntil([] { return false; }, 1.2); return !Committed() && fails.empty() && !Finished();
    }
    return false;
  }

  // Whether the patch folder holds `version` whole: its version file and list in place, and every file
  // it opens from the patch folder with its listed size and MD5.
  std::string Holds(const std::string& version) {
    const auto text = FileUtil::ReadAllBytes(PatchFilePath::LocalVersionPath());
    if (!text || std::string(text->begin(), text->end()) != version) return "version.txt is not " + version;
    const auto list = FileUtil::ReadAllBytes(PatchFilePath::LocalFilePath());
    if (!list || std::string(list->begin(), list->end()) != FileListBytes(published.at(version))) return "the list is not " + version + "'s";
    for (const auto& file : published.at(version)) {
      if (file.version.MinVer == 0) continue;
      const std::string path = PatchFilePath::GetPatchFile(file.name);
      if (!fs::exists(path) || MD5Utility::GetFileMD5(path) != Md5(file.bytes)) return file.name + " is not " + version + "'s";
    }
    return {};
  }

  // The code bundles of a version whose module "Demo" the loader would judge, with `signature` beside it.
  std::vector<File> CodeFiles(const std::string& code, const std::optional<std::string>& signature) {
    const auto bundle = [](const std::string& name, const std::vector<std::pair<std::string, std::string>>& assets) {
      Host::BundleWriter writer(name);
      for (const auto& [asset, bytes] : assets) {
        const auto* begin = reinterpret_cast<const std::byte*>(bytes.data());
        writer.Add(asset, "TextAsset", std::vector<std::byte>(begin, begin + bytes.size()), false);
      }
      std::string error;
      const auto built = writer.Build(Host::BundleWriter::ReservedSize, &error);
      return std::string(built.begin(), built.end());
    };
    Asset2AbConfig table;
    std::vector<std::pair<std::string, std::string>> dll{{"Assets/RawResources/Dll/Demo.dll.bytes", code}};
    for (const std::string asset : {"RawResources/Dll/Demo.dll.bytes", "RawResources/Dll/Demo.dll.bytes.sig"}) {
      auto item = std::make_shared<Asset2AbBase>();
      item->AssetName = asset;
      item->ABName = "dll";
      table.Asset2AbList->push_back(item);
    }
    if (signature) dll.emplace_back("Assets/RawResources/Dll/Demo.dll.bytes.sig", *signature);
    const auto tableBytes = NrbfWriter::Write(NrbfBinder::ToDocument(table).Root());
    const std::string config = std::to_string(CRC32::GetCRC32(AssetFilePath::AbConfigName));
    return {base, a2, b2,
            File{config, bundle(config, {{AssetFilePath::AbConfigName, std::string(tableBytes.begin(), tableBytes.end())}}),
                 VersionCode{1, 0, 2}},
            File{"dll", bundle("dll", dll), VersionCode{1, 0, 2}}};
  }
  std::string SignCode(const std::string& code, const std::string& secretKey) const {
    const auto signature = CodeSignature::Sign(std::as_bytes(std::span(code.data(), code.size())), secretKey);
    return std::string(reinterpret_cast<const char*>(signature.data()), signature.size());
  }

  // Runs every case of the table from a device on 1.0.1 and judges it.
  void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      DownloadModule::Inst().StopAll();
      server.ClearScript();
      fs::remove_all(Patches());
      fs::remove_all(dir.path() / "outside");
      Package();
      Publish("1.0.1", {base, a1});
      ASSERT_TRUE(RunTo(Verdict::Reaches));
      module.Finish();
      VersionTrial::OnStarted();
      ASSERT_EQ(Holds("1.0.1"), "");

      Publish("1.0.2", next);
      spoiled.clear();
      c.spoil();
      std::int64_t listed = 0;
      for (const auto& file : published.at("1.0.2")) listed += static_cast<std::int64_t>(file.bytes.size());
      const auto outside = FilesOutside(dir.path(), Patches());
      server.ResetCounts();
      const std::int64_t before = BytesWritten();
      EXPECT_TRUE(RunTo(c.verdict)) << "fails: " << (fails.empty() ? "none" : fails.front());
      if (c.verdict == Verdict::Refused) {
        EXPECT_EQ(fails, std::vector<std::string>{c.reason});
      }
      DownloadModule::Inst().StopAll();
      // Failed transfers are tried again, each from nothing: the bound holds per request of the
      // spoiled answer.
      // Over HTTPS the server's own answers pass through write() as well.
      const std::int64_t written = BytesWritten() - before - (tls ? server.BodyBytesSent() : 0);
      const int attempts = spoiled.empty() ? 1 : std::max(1, server.Requests(spoiled));
      // A file list carries no listed size: its cap bounds what one answer may write.
      const std::int64_t bound =
          spoiled.ends_with(PatchFilePath::VersionFile) ? std::max(listed, GameConfigHelper::FileListMaxSize) : listed;
      EXPECT_LT(written, 2 * bound * attempts) << "bytes written while the case ran, in " << attempts << " attempts";
      if (c.maxRequests > 0) {
        EXPECT_LE(server.AllRequests(), c.maxRequests) << "requests while the case ran";
      }
      EXPECT_EQ(Holds(c.verdict == Verdict::Reaches ? "1.0.2" : "1.0.1"), "");
      EXPECT_EQ(FilesOutside(dir.path(), Patches()), outside) << "nothing is written outside the patch folder";

      // The honest server brings the device to 1.0.2.
      if (c.verdict != Verdict::Reaches) {
        server.ClearScript();
        Publish("1.0.2", honest);
        VersionTrial::ClearSkipped();
        EXPECT_TRUE(RunTo(Verdict::Reaches)) << "the rerun against the honest server";
        EXPECT_EQ(Holds("1.0.2"), "");
      }
      next = honest;
    }
  }

  const bool tls;  // the server speaks HTTPS
  ScriptedServer server;
  ScriptedServer other;
  HotFixModule& module = HotFixModule::Inst();
  const CodeSignature::KeyPair keys = CodeSignature::GenerateKeyPair();
  std::vector<HotfixState> states;
  std::vector<std::string> fails;
  std::map<std::string, std::vector<File>> published;
  std::string spoiled;  // the server path a case scripts, if it scripts one

  const File base{"base.bin", Random(5000, 1), VersionCode{1, 0, 0}};
  const File a1{"a.bin", Random(40000, 2), VersionCode{1, 0, 1}};
  const File a2{"a.bin", Random(40000, 3), VersionCode{1, 0, 2}};
  const File b2{"Game/b.bin", Random(60000, 4), VersionCode{1, 0, 2}};
  const std::vector<File> honest{base, a2, b2};
  // What 1.0.2 publishes before a case spoils it.
  std::vector<File> next = honest;
};

ScriptedReply Reply(int status, std::string body) {
  ScriptedReply reply;
  reply.status = status;
  reply.body = std::move(body);
  return reply;
}

TEST_F(HostileServerTest, HostileNamesVersionTextsAndListsLeaveTheOldVersionWhole) {
  const auto withName = [&](const std::string& name) {
    return [this, name] { PublishList(FileListBytes({base, a2, File{name, "x", VersionCode{1, 0, 2}}})); };
  };
  const auto collide = [&](const std::string& first, const std::string& second) {
    return [this, first, second] {
      PublishList(FileListBytes({base, File{first, "one", VersionCode{1, 0, 2}}, File{second, "two", VersionCode{1, 0, 2}}}));
    };
  };
  const auto other_keys = CodeSignature::GenerateKeyPair();
  RunCases({
      // Names in the list.
      {"a traversal name", Verdict::Refused, "版本文件清单无效", withName("../../outside/evil.bin")},
      {"an absolute name", Verdict::Refused, "版本文件清单无效", withName((dir.path() / "outside/evil.bin").string())},
      {"a backslash name", Verdict::Refused, "版本文件清单无效", withName("..\\..\\outside\\evil.bin")},
      {"a name with NUL", Verdict::Refused, "版本文件清单无效", withName(std::string("a\0b", 3))},
      {"an overlong name", Verdict::Refused, "版本文件清单无效", withName("data/" + std::string(300, 'n'))},
      {"names that collide after lower-casing", Verdict::Refused, "版本文件清单无效", collide("DLL", "dll")},
      {"folders that collide after lower-casing", Verdict::Refused, "版本文件清单无效", collide("Game/audio", "game/Audio")},
      {"the patch folder's version file", Verdict::Refused, "版本文件清单无效", withName("Version.txt")},
      {"the patch folder's downloaded list", Verdict::Refused, "版本文件清单无效", withName("ServerVersionFile.txt")},
      {"a rollback record", Verdict::Refused, "版本文件清单无效", withName(".previous/files/a.bin")},
      // The version text.
      {"a garbage version text", Verdict::Refused, "服务器版本文件无效",
       [&] { server.SetResource(ServerPath("Version.txt"), std::string("\x89PNG\r\n\x1a\n", 8)); }},
      {"an empty version text", Verdict::Refused, "服务器版本文件无效", [&] { server.SetResource(ServerPath("Version.txt"), ""); }},
      {"a truncated version text", Verdict::Refused, "服务器版本文件无效", [&] { server.SetResource(ServerPath("Version.txt"), "1.0."); }},
      {"a downgrade", Verdict::Refused, "服务器版本落后于本地版本，异常！！！", [&] { server.SetResource(ServerPath("Version.txt"), "1.0.0"); }},
      // The list and its signature.
      {"a garbage list", Verdict::Refused, "版本文件清单无效", [&] { PublishList(Random(3000, 9)); }},
      {"an empty list", Verdict::Refused, "版本文件清单无效", [&] { PublishList(""); }},
      {"a truncated list", Verdict::Refused, "版本文件清单无效",
       [&] {
         const std::string list = FileListBytes(honest);
         PublishList(list.substr(0, list.size() / 2));
       }},
      {"an unsigned list", Verdict::Refused, "版本文件清单签名无效",
       [&] { Script("1.0.2/VersionFile.bytes.sig", [](auto&, auto*) { return Reply(404, "no such file"); }); }},
      {"a list signed with another key", Verdict::Refused, "版本文件清单签名无效",
       [&] {
         const std::string list = FileListBytes(honest);
         const auto signature = CodeSignature::Sign(
             CodeSignature::ReleaseListMessage(std::as_bytes(std::span(list.data(), list.size())), "1.0.2",
                                               PatchFilePath::GetRunTimePlatform()),
             other_keys.secretKey);
         server.SetResource(ServerPath("1.0.2/VersionFile.bytes.sig"),
                            std::string(reinterpret_cast<const char*>(signature.data()), signature.size()));
       }},
      {"a list changed after signing", Verdict::Refused, "版本文件清单签名无效",
       [&] { server.SetResource(ServerPath("1.0.2/VersionFile.bytes"), FileListBytes({base, a2, b2, File{"extra", "x", VersionCode{1, 0, 2}}})); }},
      {"the 1.0.1 list and signature replayed as 1.0.2", Verdict::Refused, "版本文件清单签名无效",
       [&] {
         const std::string list = FileListBytes({base, a1});
         server.SetResource(ServerPath("1.0.2/VersionFile.bytes"), list);
         server.SetResource(ServerPath("1.0.2/VersionFile.bytes.sig"), Signature(list, "1.0.1"));
       }},
  });
}

TEST_F(HostileServerTest, HostileFilesAndCodeLeaveTheOldVersionOrTheNewOneWhole) {
  const auto file = [&](const std::string& name) { return "1.0.2/Assets/" + name; };
  const std::string code = "the game's code, version 1.0.2";
  const auto other_keys = CodeSignature::GenerateKeyPair();
  const auto withCode = [&](const std::optional<std::string>& signature) {
    return [this, code, signature] {
      next = CodeFiles(code, signature);
      Publish("1.0.2", next);
    };
  };
  RunCases({
      {"a file whose MD5 differs", Verdict::Retried, "",
       [&] {
         Script(file("a.bin"), [](const ScriptedRequest&, const std::string* bytes) {
           std::string changed = *bytes;
           changed[changed.size() / 2] ^= 0x5A;
           return Reply(200, changed);
         });
       }},
      {"200 to a range", Verdict::Reaches, "",
       [&] {
         dir.Write("persistent/Patches/.staging/game/b.bin.temp", b2.bytes.substr(0, 20000));
         Script(file("Game/b.bin"), [](const ScriptedRequest&, const std::string* bytes) { return Reply(200, *bytes); });
       }},
      {"a short body", Verdict::Retried, "",
       [&] { Script(file("a.bin"), [](const ScriptedRequest&, const std::string* bytes) { return Reply(200, bytes->substr(0, 30000)); }); }},
      {"a body cut off", Verdict::Retried, "",
       [&] {
         Script(file("a.bin"), [](const ScriptedRequest&, const std::string* bytes) {
           ScriptedReply reply = Reply(200, *bytes);
           reply.sendLimit = 10000;
           return reply;
         });
       }},
      {"a redirect to another port", Verdict::Retried, "",
       [&] {
         other.SetResource("/evil", Random(40000, 10));
         const std::string target = other.Url("/evil");
         Script(file("a.bin"), [target](const ScriptedRequest&, const std::string*) {
           ScriptedReply reply = Reply(302, "");
           reply.headers.push_back("Location: " + target);
           return reply;
         });
       }},
      {"a redirect to file://", Verdict::Retried, "",
       [&] {
         Script(file("a.bin"), [](const ScriptedRequest&, const std::string*) {
           ScriptedReply reply = Reply(302, "");
           reply.headers.push_back("Location: file:///etc/passwd");
           return reply;
         });
       }},
      {"a stalled body", Verdict::Retried, "",
       [&] {
         Script(file("a.bin"), [](const ScriptedRequest&, const std::string* bytes) {
           ScriptedReply reply = Reply(200, *bytes);
           reply.stallMs = 60000;
           return reply;
         });
       }},
      {"a 500 storm", Verdict::Retried, "",
       [&] {
         server.SetScript([](const ScriptedRequest& request, const std::string*) -> std::optional<ScriptedReply> {
           if (request.path.find("/1.0.2/Assets/") == std::string::npos) return std::nullopt;
           return Reply(500, "storm");
         });
       }},
      // The code.
      {"unsigned code", Verdict::Kept, "", withCode(std::nullopt)},
      {"code signed with another key", Verdict::Kept, "", withCode(SignCode(code, other_keys.secretKey))},
      {"code changed after signing", Verdict::Kept, "", withCode(SignCode(code + " (before)", keys.secretKey))},
      // The publisher.
      {"a version that changes no file", Verdict::Reaches, "",
       [&] {
         next = {base, a1};
         Publish("1.0.2", next);
       }},
  });
}

// Answers that only the download module's limits keep in check: a body past its listed size, version
// texts and lists that carry no size and never end, and a failing server that a retry at once after
// every failure would flood. They hold once transfers stop at the listed size, sizeless files are
// capped and retries back off; they depend on that work in the download module, and fail without it.
TEST_F(HostileServerTest, AnswersLongerThanListedAndFailureStormsStayBounded) {
  const auto endless = [](std::string head, bool chunked) {
    return [head, chunked](const ScriptedRequest&, const std::string*) {
      ScriptedReply reply = Reply(200, head);
      reply.declaredLength = ScriptedReply::kNoLength;
      reply.chunked = chunked;
      reply.endless = 8ll << 20;
      return reply;
    };
  };
  RunCases({
      {"a body far longer than listed", Verdict::Retried, "",
       [&] {
         Script("1.0.2/Assets/a.bin", [](const ScriptedRequest&, const std::string* bytes) {
           ScriptedReply reply = Reply(200, *bytes);
           reply.declaredLength = ScriptedReply::kNoLength;
           reply.endless = 8ll << 20;
           return reply;
         });
       }},
      {"a version text that never ends", Verdict::Retried, "", [&] { Script("Version.txt", endless("1.0.2", true)); }},
      {"a list that never ends", Verdict::Retried, "", [&] { Script("1.0.2/VersionFile.bytes", endless(FileListBytes(honest), false)); }},
      // Two retries at once, then waits from half a second doubling: a handful of requests, not hundreds.
      {"a 500 storm on the version text", Verdict::Retried, "",
       [&] { Script("Version.txt", [](const ScriptedRequest&, const std::string*) { return Reply(500, "storm"); }); }, 10},
  });
}

// With the primary down, every case holds as well through the next server, which the device reaches
// the new version through.
TEST_F(HostileServerTest, WithThePrimaryDownTheCasesHoldThroughAFallbackServer) {
  GameConfigHelper::ResServerUrls = {server.Url("/res")};
  int port = 0;
  {
    ScriptedServer gone;
    port = gone.Port();
  }
  GameConfigHelper::ResServerUrl = "http://127.0.0.1:" + std::to_string(port) + "/res";
  RunCases({
      {"nothing spoiled", Verdict::Reaches, "", [] {}},
      {"a file whose MD5 differs on the fallback", Verdict::Retried, "",
       [&] {
         Script("1.0.2/Assets/a.bin", [](const ScriptedRequest&, const std::string* bytes) {
           std::string changed = *bytes;
           changed[0] ^= 0x01;
           return Reply(200, changed);
         });
       }},
      {"a list signed with another key on the fallback", Verdict::Refused, "版本文件清单签名无效",
       [&] { server.SetResource(ServerPath("1.0.2/VersionFile.bytes.sig"), std::string(64, 'x')); }},
  });
}

// A CA and a server certificate for 127.0.0.1 made with the openssl program, once per test run.
struct Certificates {
  Certificates() {
    const std::string d = "'" + dir.str() + "/";
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    dir.Write("server.ext", "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
    const std::string script = "openssl req -x509" + ec + " -keyout " + d + "ca.key' -out " + d + "ca.pem' -days 2 -subj /CN=DzTestCA" +
                               " && openssl req" + ec + " -keyout " + d + "server.key' -out " + d + "server.csr' -subj /CN=127.0.0.1" +
                               " && openssl x509 -req -in " + d + "server.csr' -CA " + d + "ca.pem' -CAkey " + d +
                               "ca.key' -CAcreateserial -out " + d + "server.pem' -days 2 -extfile " + d + "server.ext'";
    made = std::system(("(" + script + ") > /dev/null 2>&1").c_str()) == 0;
  }

  DzTest::TempDir dir;
  bool made = false;
  std::string ca = dir.str() + "/ca.pem";
  std::string certificate = dir.str() + "/server.pem";
  std::string key = dir.str() + "/server.key";
};

const Certificates& TestCertificates() {
  static const Certificates certificates;
  return certificates;
}

std::optional<DzTest::ScriptedServerTls> TestServerIdentity() {
  const Certificates& made = TestCertificates();
  if (!made.made) return std::nullopt;
  return DzTest::ScriptedServerTls{made.certificate, made.key};
}

class HostileHttpsTest : public HostileServerTest {
 protected:
  HostileHttpsTest() : HostileServerTest(TestServerIdentity()) {}
};

// Over HTTPS a device trusts only what its settings let it: a certificate of the team's own CA once
// the configuration names that CA (the download module's work), and never one it cannot verify.
TEST_F(HostileHttpsTest, OverHttpsTheCasesHoldAndAnUntrustedCertificateIsRefused) {
  ASSERT_TRUE(TestCertificates().made) << "the openssl program could not make the test certificates";
  ASSERT_TRUE(tls);
  Package();
  Publish("1.0.1", {base, a1});
  states.clear();
  module.StartVersionCheck();
  RunUntil([] { return false; }, 1.2);
  EXPECT_EQ(std::count(states.begin(), states.end(), HotfixState::CompareAssetVersion), 0)
      << "a certificate the device cannot verify is refused";
  EXPECT_FALSE(fs::exists(PatchFilePath::LocalVersionPath()));
  DownloadModule::Inst().StopAll();
  ASSERT_TRUE(WorkersEnded());

  GameConfigHelper::ResServerCaFile = TestCertificates().ca;
  RunCases({
      {"a traversal name", Verdict::Refused, "版本文件清单无效",
       [&] { PublishList(FileListBytes({base, a2, File{"../../outside/evil.bin", "x", VersionCode{1, 0, 2}}})); }},
      {"a list changed after signing", Verdict::Refused, "版本文件清单签名无效",
       [&] { server.SetResource(ServerPath("1.0.2/VersionFile.bytes"), FileListBytes({base, a2})); }},
      {"a body cut off", Verdict::Retried, "",
       [&] {
         Script("1.0.2/Assets/a.bin", [](const ScriptedRequest&, const std::string* bytes) {
           ScriptedReply reply = Reply(200, *bytes);
           reply.sendLimit = 10000;
           return reply;
         });
       }},
      {"200 to a range", Verdict::Reaches, "",
       [&] {
         dir.Write("persistent/Patches/.staging/game/b.bin.temp", b2.bytes.substr(0, 20000));
         Script("1.0.2/Assets/Game/b.bin", [](const ScriptedRequest&, const std::string* bytes) { return Reply(200, *bytes); });
       }},
  });
}

}  // namespace
}  // namespace DarozEzud
