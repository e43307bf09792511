// The hot update through deltas against a loopback resource server: a bundle with one changed entry of
// fifty arrives as a delta from the copy the device holds (the package's or the patch folder's) and is
// byte-identical to the whole file; every way a delta can fail ends with the whole file, logged once.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "HotUpdateTestSupport.h"
#include "TestHttpServer.h"
#include "assets/ResFileConfig.h"
#include "assets/ResourceModule.h"
#include "host/assets/BundleWriter.h"
#include "hotupdate/CodeSignature.h"
#include "hotupdate/DeltaIndex.h"
#include "hotupdate/FileVersionConf.h"
#include "hotupdate/HotFixModule.h"
#include "hotupdate/PatchFilePath.h"
#include "hotupdate/VersionCodeOps.h"
#include "hotupdate/ZstdDelta.h"
#include "net/DownloadModule.h"
#include "util/BinaryUtility.h"
#include "util/CRC32.h"

namespace DarozEzud {
namespace {

namespace fs = std::filesystem;
using DzTest::HttpFault;
using DzTest::TestHttpServer;

// The name as the file list gives it. It serves both as part of the server path and as the key for
// the package's and patch folder's copies.
constexpr const char* kBag = "UI/Bag";

using DzTest::ReadFile;

std::vector<std::byte> Bytes(const std::string& text) {
  const auto* begin = reinterpret_cast<const std::byte*>(text.data());
  return {begin, begin + text.size()};
}

// The inverse of Bytes: the length comes from the vector, so NUL bytes in deltas and signatures
// are kept.
std::string Text(const std::vector<std::byte>& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A bundle of fifty entries; `changed` entry's bytes differ by `seed`.
std::string Bundle(const fs::path& scratch, int changed, std::uint32_t seed) {
  // Everything is built from fixed inputs, so two calls differ only in the entry named by
  // `changed`; -1 matches no entry and gives the plain bundle.
  Host::BundleWriter writer("ui/bag");
  for (int i = 0; i < 50; ++i) {
    // Unchanged entries use the seeds 100 to 149. The callers pass 0, 1 and 2 for the changed one,
    // outside that range, so entry 17 with seed 1 shares its content with no other entry, nor with
    // its own old form from seed 117.
    const std::string bytes = TestHttpServer::RandomBytes(6000, i == changed ? seed : 100 + static_cast<std::uint32_t>(i));
    writer.Add("Assets/UI/Bag/" + std::to_string(i) + ".bytes", "TextAsset", Bytes(bytes), i % 2 == 0);
  }
  std::string error;
  // Named by seed, so the bundles of one test do not overwrite each other.
  const std::string file = (scratch / ("bundle" + std::to_string(seed))).string();
  EXPECT_TRUE(writer.WriteFile(file, Host::BundleWriter::ReservedSize, &error)) << error;
  return ReadFile(file);
}

using File = ListedFile;

// Runs the real update module against a loopback server. A test calls Package for the device's
// side and Serve for the server's, may then spoil or sign what was served, and calls Update, which
// leaves its figures in `listedSize` and `downloadedSize`. The settings and the module are global,
// so TearDown puts back what would leak into other tests.
class DeltaUpdateTest : public HotUpdateTest {
 protected:
  void SetUp() override {
    HotUpdateTest::SetUp();
    Host::Application::set_internetReachability(Host::NetworkReachability::ReachableViaLocalAreaNetwork);
    GameConfigHelper::ResServerUrl = server.Url("/res");
    GameConfigHelper::IsHotfixMode = true;
    DownloadModule::Inst().Init({});
    oldBag = Bundle(dir.path(), -1, 0);
    newBag = Bundle(dir.path(), 17, 1);
    module.Init();
    // SaveVersion is taken as the commit; Update waits for this flag.
    module.SetHotfixCallback([this](HotfixState state) {
      if (state == HotfixState::SaveVersion) committed = true;
    });
    // Update does not clear `fails`, so a reason recorded once also stops each later update of the
    // same test.
    module.SetOnFail([this](const std::string& reason) { fails.push_back(reason); });
  }
  void TearDown() override {
    GameConfigHelper::IsHotfixMode = false;
    GameConfigHelper::CodeSigningPublicKey.clear();
    GameConfigHelper::DeltaMaxWindow = 256LL << 20;
    HotUpdateTest::TearDown();
  }

  // The installed package at 1.0.0 with the old bag in its bundle folder.
  void Package() {
    // The list carries the old bag at 1.0.0. The bytes themselves are written below to the path
    // the package's files are opened from, so the device really holds a base with the digest that
    // the index names.
    InstallPackage("1.0.0", FileListBytes({{kBag, oldBag, {1, 0, 0}}}));
    const std::string packaged = PatchFilePath::GetStreamFile(kBag);
    fs::create_directories(fs::path(packaged).parent_path());
    std::ofstream(packaged, std::ios::binary) << oldBag;
  }
  std::string ServerPath(const std::string& relative) const {
    // Takes the client's own URL, cuts off the server's address and undoes the percent-encoding.
    // Resources, faults and request counts are all keyed by this one form, so they cannot drift
    // from what the client asks for.
    return PercentDecoded(PatchFilePath::GetServerResFile(relative).substr(server.Url("").size()));
  }
  // The server at `version` with the new bag, the delta from the old one, and the index `index` (the
  // right one when empty).
  void Serve(const std::string& version, std::string index = {}) {
    // Works from the current `oldBag` and `newBag`, so a test changes those before the call. It
    // replaces the resources it sets, which undoes what an earlier case put there.
    server.SetResource(ServerPath("Version.txt"), version + "\n");
    list = FileListBytes({{kBag, newBag, VersionCode(version)}});
    server.SetResource(ServerPath(version + "/VersionFile.bytes"), list);
    server.SetResource(ServerPath(version + "/Assets/" + kBag), newBag);
    delta = Text(ZstdDelta::Make(Bytes(oldBag), Bytes(newBag)));
    // Two different digests guard the two steps: the delta's own covers the download, and the new
    // bag's names the file that applying it must give.
    entry = {kBag, TestHttpServer::Md5Hex(oldBag), static_cast<std::int64_t>(delta.size()), TestHttpServer::Md5Hex(delta),
             TestHttpServer::Md5Hex(newBag)};
    // Fixed here from the entry as served. A case that edits `entry` afterwards does not move the
    // path, so request counts still refer to the delta published here.
    deltaPath = version + "/" + DeltaIndex::RelativePath(entry);
    server.SetResource(ServerPath(deltaPath), delta);
    if (index.empty()) index = DeltaIndex({entry}).ToText();
    // Kept so that Sign can be given exactly the bytes being served.
    indexText = index;
    server.SetResource(ServerPath(version + "/" + DeltaIndex::FileName), index);
  }
  // Call it after Serve, whose `list` it signs. The list and the index take separate keys so that
  // a case can have a valid list beside an index signed by someone else. The version and platform
  // are part of both messages.
  void Sign(const std::string& version, const std::string& listKey, const std::string& indexKey, const std::string& signedIndex) {
    const std::string platform = PatchFilePath::GetRunTimePlatform();
    server.SetResource(ServerPath(version + "/VersionFile.bytes.sig"),
                       Text(CodeSignature::Sign(CodeSignature::ReleaseListMessage(Bytes(list), version, platform), listKey)));
    server.SetResource(ServerPath(version + "/DeltaIndex.bytes.sig"),
                       Text(CodeSignature::Sign(DeltaIndex::SignedMessage(Bytes(signedIndex), version, platform), indexKey)));
  }
  int Gets(const std::string& relative) const { return server.CountRequests("GET", ServerPath(relative)); }
  // Counts lines, not occurrences: each console line adds 0 or 1.
  int Warnings(const std::string& fragment) const {
    int count = 0;
    for (const auto& text : console.Texts()) count += text.starts_with("[Warn]") && text.find(fragment) != std::string::npos;
    return count;
  }

  // Runs the check and, once the list is compared, the download to its commit.
  void Update() {
    // The assertions in here return from this method only. Callers wrap it in
    // ASSERT_NO_FATAL_FAILURE, or they would go on to judge an update that never finished.
    committed = false;
    const std::int64_t before = module.AllSize();
    module.StartVersionCheck();
    // A failure ends the wait as well, so the reason is reported by the next line instead of the
    // wait running out.
    ASSERT_TRUE(RunUntil([&] { return module.State() == HotfixState::CompareAssetVersion || !fails.empty(); }));
    ASSERT_TRUE(fails.empty()) << fails.front();
    // Has to be read before the download starts. A delta that fails later brings in the whole
    // file, and the total read at the end then covers that too.
    listedSize = module.AllSize() - before;
    module.StartDownload();
    ASSERT_TRUE(RunUntil([&] { return committed || !fails.empty(); }));
    ASSERT_TRUE(fails.empty()) << fails.front();
    downloadedSize = module.AllSize() - before;
  }

  TestHttpServer server;
  HotFixModule& module = HotFixModule::Inst();
  bool committed = false;
  std::vector<std::string> fails;
  std::string oldBag, newBag, list, delta, deltaPath, indexText;
  DeltaEntry entry;
  std::int64_t listedSize = 0;      // the size prompt's figure
  std::int64_t downloadedSize = 0;  // what the download counted in the end

 private:
};

TEST_F(DeltaUpdateTest, ABundleWithOneChangedEntryOfFiftyArrivesAsADeltaFromTheCopyTheDeviceHolds) {
  // Fifty entries of 6000 bytes make about 300000. This guards the premise of the ratio check
  // below: a bundle that had shrunk would make it say little.
  ASSERT_GT(oldBag.size(), 250000u);
  Package();
  Serve("1.0.1");
  ASSERT_NO_FATAL_FAILURE(Update());
  // One entry of fifty is about 6000 bytes, and the limit is a twentieth of the bundle, about
  // 15000.
  EXPECT_LT(delta.size() * 20, newBag.size()) << "one entry of fifty travels";
  EXPECT_EQ(listedSize, static_cast<std::int64_t>(delta.size())) << "the size prompt counts the delta";
  EXPECT_FLOAT_EQ(module.Progress(), 1.0f);
  EXPECT_TRUE(ReadFile(PatchFilePath::GetPatchFile(kBag)) == newBag) << "byte-identical to the whole file";
  EXPECT_EQ(Gets(deltaPath), 1);
  // Without this count, a quiet fallback to the whole file would pass the byte comparison too.
  EXPECT_EQ(Gets(std::string("1.0.1/Assets/") + kBag), 0);
  EXPECT_EQ(VersionCode(ReadFile(PatchFilePath::LocalVersionPath())).ToString(), "1.0.1");
  EXPECT_FALSE(fs::exists(PatchFilePath::DeltaFolderPath())) << "the deltas go with the commit";

  // The next version's delta starts from the patch folder's copy.
  oldBag = newBag;
  // Bundle starts afresh, so entry 17 returns to its first content while entry 33 changes. Against
  // the patch folder's copy, two entries differ.
  newBag = Bundle(dir.path(), 33, 2);
  // The index now names the digest of the 1.0.1 bag as the base. The package still holds the 1.0.0
  // one, so the delta only fits if the copy in the patch folder is used.
  Serve("1.0.2");
  ASSERT_NO_FATAL_FAILURE(Update());
  EXPECT_EQ(listedSize, static_cast<std::int64_t>(delta.size()));
  EXPECT_TRUE(ReadFile(PatchFilePath::GetPatchFile(kBag)) == newBag);
  EXPECT_EQ(Gets(deltaPath), 1);
  EXPECT_EQ(Gets(std::string("1.0.2/Assets/") + kBag), 0);
}

TEST_F(DeltaUpdateTest, EveryFailedDeltaEndsWithTheWholeFileLoggedOnce) {
  // The device is given the publisher's public key; the stranger's pair only signs the index in
  // the last case.
  const auto publisher = CodeSignature::GenerateKeyPair();
  const auto stranger = CodeSignature::GenerateKeyPair();
  const std::string otherMd5 = TestHttpServer::Md5Hex("a copy this device never had");
  struct Case {
    const char* name;
    // Runs after Serve, so it can edit `entry`, `delta` and the served resources and have the last
    // word on them.
    std::function<void()> arrange;
    const char* logged;  // the warning; a base the device lacks is no failure, so it says nothing
  };
  const std::vector<Case> cases = {
      {"damaged on the way", [this] { this->server.SetFault(this->ServerPath(this->deltaPath), HttpFault::WrongBody); }, "its delta could not be downloaded"},
      {"damaged when published",
       [this] {
         std::string bad = this->delta;
         bad[bad.size() / 2] ^= 0x21;
         // The index lists the damaged bytes' own digest, and their length is unchanged. The
         // download therefore passes its check and the damage only shows when the delta is
         // applied, unlike in the first case.
         this->entry.deltaMd5 = TestHttpServer::Md5Hex(bad);
         this->server.SetResource(this->ServerPath(this->deltaPath), bad);
         this->server.SetResource(this->ServerPath("1.0.1/DeltaIndex.bytes"), DeltaIndex({this->entry}).ToText());
       }, "its delta cannot be applied"},
      {"for a base the device does not hold",
       [this, otherMd5] {
         // The index stays valid but has no delta for the copy held, so the whole file is fetched
         // without a warning.
         this->entry.baseMd5 = otherMd5;
         this->server.SetResource(this->ServerPath("1.0.1/DeltaIndex.bytes"), DeltaIndex({this->entry}).ToText());
       }, nullptr},
      {"missing on the server",
       [this] { this->server.SetFault(this->ServerPath(this->deltaPath), HttpFault::Status404); }, "its delta could not be downloaded"},
      {"asking for a window above the cap",
       [this] {
         // A frame header declaring a 1 GiB window (exponent 20), then one raw block of one byte.
         const std::string wide("\x28\xb5\x2f\xfd\x00\xa0\x09\x00\x00x", 10);
         // Size and digest match the crafted frame, so it gets through the download and is turned
         // down for its window: 2^30 against the cap of 2^28.
         this->entry.deltaSize = static_cast<std::int64_t>(wide.size());
         this->entry.deltaMd5 = TestHttpServer::Md5Hex(wide);
         this->server.SetResource(this->ServerPath(this->deltaPath), wide);
         this->server.SetResource(this->ServerPath("1.0.1/DeltaIndex.bytes"), DeltaIndex({this->entry}).ToText());
       }, "-byte window, above the"},
      {"listed under a traversal name",
       [this] {
         DeltaEntry outside = this->entry;
         outside.name = "../../outside";
         this->server.SetResource(this->ServerPath("1.0.1/DeltaIndex.bytes"), DeltaIndex({this->entry, outside}).ToText());
       }, "its delta index is refused: line 3: '../../outside' the name has a \"..\" segment"},
      {"in an index that is no index",
       [this] { this->server.SetResource(this->ServerPath("1.0.1/DeltaIndex.bytes"), "<html>404</html>"); }, "its delta index is refused"},
      {"in an index the publisher did not sign",
       [this, publisher, stranger] {
         // Set here because the loop clears the key before each case. The list is signed with the
         // right key, so the update itself goes on and only the index is turned down.
         GameConfigHelper::CodeSigningPublicKey = publisher.publicKey;
         this->Sign("1.0.1", publisher.secretKey, stranger.secretKey, this->indexText);
       }, "its delta index does not match its signature"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before has committed 1.0.1. Without removing it the device would have nothing to
    // update and no base from the package to start with.
    fs::remove_all(Patches());
    server.ClearFaults();
    server.ClearRequests();
    GameConfigHelper::DeltaMaxWindow = 256LL << 20;
    GameConfigHelper::CodeSigningPublicKey.clear();
    Package();
    Serve("1.0.1");
    // Must follow Serve, which would overwrite the spoiled resources, and come before the console
    // is cleared, so that only the update's own lines are counted.
    c.arrange();
    console.Clear();
    ASSERT_NO_FATAL_FAILURE(Update());
    EXPECT_TRUE(ReadFile(PatchFilePath::GetPatchFile(kBag)) == newBag);
    EXPECT_EQ(Gets(std::string("1.0.1/Assets/") + kBag), 1) << "the whole file was fetched";
    EXPECT_LE(Gets(deltaPath), 6) << "a failing delta is given up, not retried for ever";
#if DZ_LOG_HAS_WARN
    // The two counts work together: this one shows that there is no second warning of any kind,
    // the next that the one logged gives the right reason.
    EXPECT_EQ(Warnings("HotFixModule: "), c.logged ? 1 : 0) << "logged once";
    if (c.logged) {
      EXPECT_EQ(Warnings(c.logged), 1);
    }
#endif
    EXPECT_FALSE(fs::exists(dir.path() / "outside"));
    EXPECT_FALSE(fs::exists(PatchFilePath::DeltaFolderPath()));
    EXPECT_EQ(module.CurDownloadSize(), downloadedSize) << "the progress ends at what was counted";
    // The failed delta does not stand in for the bag: the whole file's bytes are in the total.
    EXPECT_GE(downloadedSize, static_cast<std::int64_t>(newBag.size()));
  }
}

// The counterpart of the last failing case. A module that ignored every index once a key is set
// would pass the table above but fail here, since the delta must be fetched and the whole file
// must not.
TEST_F(DeltaUpdateTest, WithASigningKeyTheIndexCountsOnlyWithThePublishersSignature) {
  const auto pair = CodeSignature::GenerateKeyPair();
  GameConfigHelper::CodeSigningPublicKey = pair.publicKey;
  Package();
  Serve("1.0.1");
  // Follows Serve, which fills in both the list and `indexText`.
  Sign("1.0.1", pair.secretKey, pair.secretKey, indexText);
  ASSERT_NO_FATAL_FAILURE(Update());
  EXPECT_TRUE(ReadFile(PatchFilePath::GetPatchFile(kBag)) == newBag);
  EXPECT_EQ(Gets(deltaPath), 1);
  EXPECT_EQ(Gets(std::string("1.0.1/Assets/") + kBag), 0);
}

}  // namespace
}  // namespace DarozEzud
