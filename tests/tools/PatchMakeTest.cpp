// dz-patch make as a child process over two builds of one project: the server tree of the new version
// with only the changed files, code modules signed inside their bundle and found through the
// asset-to-bundle table, and the refusals that leave the published tree as it was.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "BuildRules.h"
#include "BundleBuilder.h"
#include "PatchTool.h"
#include "TestSupport.h"
#include "assets/Asset2AbConfig.h"
#include "assets/AssetBundleModule.h"
#include "assets/AssetModule.h"
#include "assets/ResourceModule.h"
#include "core/AssetModel.h"
#include "core/GameConfigHelper.h"
#include "core/Singleton.h"
#include "diagnostics/ConsoleLog.h"
#include "diagnostics/Log.h"
#include "host/platform/Application.h"
#include "host/assets/AssetBundle.h"
#include "host/platform/Clock.h"
#include "host/Player.h"
#include "host/assets/Resources.h"
#include "host/assets/TextAsset.h"
#include "host/assets/BundleArchive.h"
#include "host/assets/BundleWriter.h"
#include "hotupdate/CodeSignature.h"
#include "hotupdate/DeltaIndex.h"
#include "hotupdate/ZstdDelta.h"
#include "hotupdate/FileVersionConf.h"
#include "hotupdate/VersionCodeOps.h"
#include "util/BinaryUtility.h"
#include "util/MD5Utility.h"

namespace DarozEzud {
namespace {

namespace fs = std::filesystem;

using PatchTool::Patch;
using PatchTool::ToolRun;

// Opened as binary so that bundles and signatures come back byte for byte. A file that cannot be
// opened reads as an empty string, which then fails the comparison it is used in.
std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Takes one entry out of a bundle by its full name. A bundle that does not open or an entry that
// is not there gives no bytes and no failure of its own; the caller's check on the bytes has to
// notice it.
std::vector<std::byte> EntryBytes(const fs::path& bundle, const std::string& name) {
  std::string error;
  auto archive = Host::BundleArchive::OpenFile(bundle.string(), Host::BundleWriter::ReservedSize, 0, &error);
  std::vector<std::byte> bytes;
  if (!archive) return bytes;
  if (const auto* entry = archive->Find(name)) archive->Read(*entry, bytes, &error);
  return bytes;
}

// A view without a copy, so the text must outlive it. Passing a literal or the result of ReadAll
// works inside a single call, because the temporary string lives until the end of that full
// expression.
std::span<const std::byte> Span(const std::string& text) {
  return {reinterpret_cast<const std::byte*>(text.data()), text.size()};
}

// Each test starts from the same state: version 1.0.0 built into previous, a key pair in keys and
// an empty server. The tests then edit project, build it as a higher version into another folder
// and let make compare, sign and publish into server.
class PatchMakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    project.Write("Data/A.bytes", "first a");
    project.Write("Data/Other/B.bytes", "first b");
    project.Write("RawResources/Dll/DemoGame.dll.bytes", "code one");
    Build("1.0.0", previous.str(), "");
    ASSERT_EQ(Patch("keygen --out '" + keys.str() + "'").status, 0);
    publicKey = ReadAll(keys.path() / "code-signing.pub");
    // ReadAll keeps the line end of the key file, and the key must be passed without it. The
    // ASSERT on keygen above has already returned if that command failed, so this is not reached
    // without a successful run.
    publicKey.pop_back();
  }

  // The last argument is the path of an earlier version's file list, or empty for a build that
  // knows no earlier one. Being void allows ASSERT in here, but a failed ASSERT returns only from
  // this helper and not from the test that called it.
  void Build(const std::string& version, const std::string& out, const std::string& earlier) {
    std::string error;
    // Data/Other/B.bytes lies under both of the first two folders, and the tests count on it
    // landing in bundle other, apart from Data/A.bytes in data. That is what lets one of them
    // change while the other stays.
    auto rules = BuildRules::Parse(R"({"bundles": [{"match": "Data/Other", "bundle": "other"},
                                                  {"match": "Data", "bundle": "data"},
                                                  {"match": "RawResources/Dll", "bundle": "dll", "compress": false}]})",
                                   &error);
    ASSERT_TRUE(rules) << error;
    BundleBuildReport report = BundleBuilder({project.str(), *rules, "Android", out, version, earlier}, nullptr).Build();
    ASSERT_TRUE(report.ok) << (report.errors.empty() ? "" : report.errors.front());
  }

  // An empty key leaves --key out altogether instead of passing an empty value, which is how the
  // case of a missing key is reached. Tests that need further options write the command out
  // themselves.
  ToolRun Make(const std::string& build, const std::string& key = "") {
    return Patch("make --previous '" + previous.str() + "' --build '" + build + "' --platform Android --server '" +
                 server.str() + "'" + (key.empty() ? "" : " --key '" + key + "'"));
  }
  std::string Key() const { return (keys.path() / "code-signing.key").string(); }

  // The file list the server publishes for a version, by file name. If it is missing or cannot be
  // read the map is empty, and the at() calls in the tests then throw instead of passing quietly.
  std::map<std::string, std::shared_ptr<FileVersionData>> Listed(const std::string& version) const {
    std::map<std::string, std::shared_ptr<FileVersionData>> byName;
    auto list = BinaryUtility::Read<FileVersionConf>((server.path() / version / "VersionFile.bytes").string());
    if (list && list->DataList) {
      for (const auto& entry : *list->DataList) byName[entry->Name] = entry;
    }
    return byName;
  }

  // previous is the package clients already have, next the new build given to make, and server the
  // tree it publishes into. Separate folders let a test check that publishing has not altered the
  // build.
  DzTest::TempDir project, previous, next, server, keys;
  std::string publicKey;
};

TEST_F(PatchMakeTest, PublishesOnlyChangedFilesWithCodeSignedInsideItsBundle) {
  project.Write("Data/A.bytes", "second a");
  project.Write("RawResources/Dll/DemoGame.dll.bytes", "code two");
  // B is not edited, so this build has one bundle, other, whose content is the same as in the list
  // of 1.0.0 it is given.
  Build("1.0.1", next.str(), (previous.path() / "Resources/VersionFile.bytes").string());
  const ToolRun run = Make(next.str(), Key());
  ASSERT_EQ(run.status, 0) << run.output;

  EXPECT_EQ(ReadAll(server.path() / "Version.txt"), "1.0.1");
  const auto listed = Listed("1.0.1");
  ASSERT_TRUE(listed.contains("data") && listed.contains("other") && listed.contains("dll")) << run.output;
  // An unchanged file keeps the version that last changed it, even in the list of a later version.
  EXPECT_EQ(listed.at("other")->Version->ToString(), "1.0.0");
  EXPECT_FALSE(fs::exists(server.path() / "1.0.1/Assets/other")) << "an unchanged file is not published again";
  for (const auto& [name, entry] : listed) {
    // The folder comes from the entry's own version and not from the list's, since a list can name
    // files that were published with different versions.
    const fs::path file = server.path() / entry->Version->ToString() / "Assets" / name;
    // Entries still at 1.0.0, such as other, come from the package itself; the server has no
    // folder for them, so there is nothing to hash.
    if (entry->Version->MinVer == 0) continue;
    ASSERT_TRUE(fs::exists(file)) << name;
    EXPECT_EQ(MD5Utility::GetFileMD5(file.string()), entry->MD5) << name;
    // The list records the size as a 32-bit number, so the 64-bit file size is converted before
    // the two are compared.
    EXPECT_EQ(static_cast<std::int32_t>(fs::file_size(file)), entry->Size) << name;
  }
  EXPECT_EQ(listed.at("data")->Version->ToString(), "1.0.1");
  // The list's signature binds it to its version and platform: served as another, it fails.
  const std::string list = ReadAll(server.path() / "1.0.1/VersionFile.bytes");
  const std::string listSignature = ReadAll(server.path() / "1.0.1/VersionFile.bytes.sig");
  EXPECT_TRUE(CodeSignature::Verify(CodeSignature::ReleaseListMessage(Span(list), "1.0.1", "Android"), Span(listSignature),
                                    publicKey));
  EXPECT_FALSE(CodeSignature::Verify(CodeSignature::ReleaseListMessage(Span(list), "1.0.2", "Android"), Span(listSignature),
                                     publicKey));
  EXPECT_FALSE(CodeSignature::Verify(CodeSignature::ReleaseListMessage(Span(list), "1.0.1", "IOS"), Span(listSignature),
                                     publicKey));

  const fs::path dll = server.path() / "1.0.1/Assets/dll";
  // Inside the bundle the entry name begins with Assets/, while the asset-to-bundle table checked
  // below uses the same path without it.
  const auto signature = EntryBytes(dll, "Assets/RawResources/Dll/DemoGame.dll.bytes.sig");
  // The signature covers the bytes of the module, here "code two", and not those of the bundle
  // around it. The bundle as a whole is covered by its MD5 in the signed list.
  EXPECT_TRUE(CodeSignature::Verify(Span("code two"), signature, publicKey));
  const auto table = BinaryUtility::Read<Asset2AbConfig>(
      EntryBytes(server.path() / "1.0.1/Assets" / BundleBuilder::ConfigBundleName(), "asset2AbConfig"));
  ASSERT_TRUE(table && table->Asset2AbList);
  // Looking up an asset that the table lacks gives an empty bundle name here, so a missing row
  // shows as a failed comparison.
  std::map<std::string, std::string> bundleOf;
  for (const auto& item : *table->Asset2AbList) bundleOf[item->AssetName] = item->ABName;
  EXPECT_EQ(bundleOf["RawResources/Dll/DemoGame.dll.bytes.sig"], "dll");
  EXPECT_EQ(bundleOf["Data/A.bytes"], "data");
  EXPECT_EQ(ReadAll(next.path() / "StreamingAssets/Android/dll").find(".sig"), std::string::npos)
      << "the build given is left as it was";

  // The next patch compares with what the server publishes: the signed code bundle is unchanged now.
  project.Write("Data/Other/B.bytes", "second b");
  DzTest::TempDir third;
  // The list to compare with is the server's and not the one in next, because the published dll
  // bundle contains a signature that the one in next lacks.
  Build("1.0.2", third.str(), (server.path() / "1.0.1/VersionFile.bytes").string());
  const ToolRun again = Make(third.str(), Key());
  ASSERT_EQ(again.status, 0) << again.output;
  const auto later = Listed("1.0.2");
  EXPECT_EQ(later.at("other")->Version->ToString(), "1.0.2");
  // The third build's dll comes without a signature and gets one from make. It can stay at 1.0.1
  // only if signing the same module again gives the same bytes.
  EXPECT_EQ(later.at("dll")->Version->ToString(), "1.0.1");
  EXPECT_EQ(later.at("data")->Version->ToString(), "1.0.1");
}

TEST_F(PatchMakeTest, ASignedPackageKeepsItsUnchangedCodeOutOfLaterPatches) {
  // Signs the package in place, before any patch is made from it. The dll bundle in previous
  // changes by this, which is why its list is checked again below.
  const ToolRun sign = Patch("sign --build '" + previous.str() + "' --platform Android --key '" + Key() + "'");
  ASSERT_EQ(sign.status, 0) << sign.output;
  const fs::path dll = previous.path() / "StreamingAssets/Android/dll";
  EXPECT_TRUE(CodeSignature::Verify(Span("code one"), EntryBytes(dll, "Assets/RawResources/Dll/DemoGame.dll.bytes.sig"), publicKey));
  auto package = BinaryUtility::Read<FileVersionConf>((previous.path() / "Resources/VersionFile.bytes").string());
  ASSERT_TRUE(package && package->DataList);
  // Adding a signature changes a bundle's hash and size, so each entry of the package's list must
  // match the files as they are after signing.
  for (const auto& entry : *package->DataList) {
    const fs::path file = previous.path() / "StreamingAssets/Android" / entry->Name;
    EXPECT_EQ(MD5Utility::GetFileMD5(file.string()), entry->MD5) << entry->Name;
    EXPECT_EQ(static_cast<std::int32_t>(fs::file_size(file)), entry->Size) << entry->Name;
  }

  project.Write("Data/A.bytes", "second a");
  Build("1.0.1", next.str(), (previous.path() / "Resources/VersionFile.bytes").string());
  const ToolRun run = Make(next.str(), Key());
  ASSERT_EQ(run.status, 0) << run.output;
  const auto listed = Listed("1.0.1");
  EXPECT_EQ(listed.at("data")->Version->ToString(), "1.0.1");
  EXPECT_EQ(listed.at("dll")->Version->ToString(), "1.0.0") << "signing the same code again gives the same bundle";
  // The table bundle can stay the same only if sign has already entered the .sig asset in it;
  // otherwise the row added by make would count as a change.
  EXPECT_EQ(listed.at(BundleBuilder::ConfigBundleName())->Version->ToString(), "1.0.0");
}

// Publishes 1.0.1 first, then offers builds that must each be refused for a different reason, and
// last checks that the tree still shows 1.0.1 and nothing else.
TEST_F(PatchMakeTest, RefusesWhatCannotBePublishedAndLeavesTheServerAsItWas) {
  project.Write("Data/A.bytes", "second a");
  Build("1.0.1", next.str(), "");
  ASSERT_EQ(Make(next.str(), Key()).status, 0);
  DzTest::TempDir same, lower, unsigned_, empty;
  Build("1.0.1", same.str(), "");
  Build("0.9.5", lower.str(), "");
  // Must be built before A is edited again below: with "second a" still in place it matches the
  // published 1.0.1 and so has no change to offer.
  Build("1.0.2", empty.str(), (server.path() / "1.0.1/VersionFile.bytes").string());
  // Gives the build for the two key cases a real change, so that what stops them is the key and
  // not an empty patch.
  project.Write("Data/A.bytes", "third a");
  Build("1.0.2", unsigned_.str(), "");
  struct Case {
    std::string build, key, message;
  } cases[] = {
      {same.str(), Key(), "version 1.0.1 is not higher than 1.0.1 published by the server"},
      {lower.str(), Key(), "version 0.9.5 is not higher than 1.0.1"},
      {unsigned_.str(), "", "give the code-signing secret key with --key"},
      {unsigned_.str(), (keys.path() / "code-signing.pub").string(), "does not hold a code-signing secret key"},
      {empty.str(), Key(), "changes no file against 1.0.1: clients would have nothing to download; give --allow-empty"},
  };
  for (const Case& c : cases) {
    const ToolRun run = Make(c.build, c.key);
    EXPECT_EQ(run.status, 1) << c.message;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
  }
  EXPECT_EQ(ReadAll(server.path() / "Version.txt"), "1.0.1");
  EXPECT_FALSE(fs::exists(server.path() / "1.0.2"));
  // The two entries are Version.txt and the folder 1.0.1; anything a refused run left behind would
  // make it three.
  EXPECT_EQ(std::distance(fs::directory_iterator(server.path()), fs::directory_iterator()), 2) << "no staging left";

  // The same build that was refused above now goes through, which shows that --allow-empty alone
  // makes the difference.
  const ToolRun allowed = Patch("make --previous '" + previous.str() + "' --build '" + empty.str() +
                                "' --platform Android --server '" + server.str() + "' --key '" + Key() + "' --allow-empty");
  ASSERT_EQ(allowed.status, 0) << allowed.output;
  EXPECT_NE(allowed.output.find("published 1.0.2: 0 changed files"), std::string::npos) << allowed.output;
  EXPECT_EQ(ReadAll(server.path() / "Version.txt"), "1.0.2");
}

// The published bundles as the framework opens them: the signature is found through the asset-to-bundle
// table beside the module and matches the module's bytes as the asset module loads them.
TEST_F(PatchMakeTest, TheFrameworkFindsThePublishedSignatureBesideItsModule) {
  if (!GameConfigHelper::IsAbModel()) GTEST_SKIP() << "this flavour reads assets from the project, not from bundles";
  project.Write("RawResources/Dll/DemoGame.dll.bytes", "code two");
  Build("1.0.1", next.str(), (previous.path() / "Resources/VersionFile.bytes").string());
  ASSERT_EQ(Make(next.str(), Key()).status, 0);
  DzTest::TempDir device;
  // Puts together what a client has after the update: the build's bundles, then the published ones
  // on top. Without overwrite_existing the copy would fail on dll, which is in both, and the
  // unsigned one must be the one replaced.
  fs::copy(next.path() / "StreamingAssets", device.path() / "StreamingAssets", fs::copy_options::recursive);
  fs::copy(server.path() / "1.0.1/Assets", device.path() / "StreamingAssets/Android",
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);

  Host::Application::set_streamingAssetsPath((device.path() / "StreamingAssets").string());
  Host::Application::set_persistentDataPath((device.path() / "Persistent").string());
  Host::Resources::SetRoot((next.path() / "Resources").string());
  Log::SetSink(std::make_shared<ConsoleLog>());
  Host::Player player;
  // Puts the application back however the test ends.
  struct Restore {
    // May be a reference because restore is declared after player and is therefore destroyed
    // before it.
    Host::Player& player;
    // Runs on an early return from a failed ASSERT as well. The singletons go first, while the
    // player and the bundles still exist, and the process-wide paths and log sink are reset last
    // so that later tests do not inherit them.
    ~Restore() {
      SingletonRegistry::DestroyAll();
      player.Shutdown();
      Host::AssetBundle::UnloadAllAssetBundles(true);
      Host::Resources::UnloadUnusedAssets();
      Host::Resources::SetRoot("");
      Host::Application::set_streamingAssetsPath("");
      Host::Application::set_persistentDataPath("");
      Log::SetSink(nullptr);
    }
  } restore{player};
  player.SetClock(std::make_unique<Host::ManualClock>());
  player.Boot("PatchTest");
  GameConfigHelper::SetAssetModel(AssetModel::AssetBundle);
  AssetBundleModule::Inst().Init({});
  ResourceModule::Inst().Init();
  AssetBundleModule::Inst().LoadConfig();
  AssetModule::Inst().Init();

  const std::string module = "RawResources/Dll/DemoGame.dll.bytes";
  EXPECT_TRUE(AssetModule::Inst().IsFileExist(module + ".sig"));
  auto code = AssetModule::Inst().LoadSync<Host::TextAsset>(module);
  auto signature = AssetModule::Inst().LoadSync<Host::TextAsset>(module + ".sig");
  ASSERT_TRUE(code && signature);
  // Checks the bytes the asset module hands out, so a wrong bundle, a wrong entry or altered
  // content on the way would all fail here.
  EXPECT_TRUE(CodeSignature::Verify(code->bytes(), signature->bytes(), publicKey));
}

// Each changed file gets a delta from every copy a client may hold, kept only when under half the file;
// the index is signed like the list, carries the deltas of files a later version leaves alone, and
// every delta it names turns its base into the listed file.
TEST_F(PatchMakeTest, WritesDeltasFromTheCopiesClientsHoldAndASignedIndex) {
  std::string big(200000, '\0');
  // Fills B with varied bytes in place of a repeated pattern: each takes bits 13 to 20 of the
  // product, so index 0 gives 0 and index 1 gives 187. A small delta then points to reuse of the
  // base and not to content that shrinks by itself.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 2654435761u) >> 13);
  project.Write("Data/Other/B.bytes", big);
  // Builds 1.0.0 again over the one from SetUp, so that the package holds the large B as the base
  // for the deltas.
  Build("1.0.0", previous.str(), "");
  std::string edited = big;
  // Replaces 3000 of 200000 bytes with the same number, 1.5 percent, and leaves the rest in place.
  // The limit of 20000 for the delta below leaves room for overhead but not for a whole copy.
  edited.replace(100000, 3000, std::string(3000, 'e'));
  project.Write("Data/Other/B.bytes", edited);
  Build("1.0.1", next.str(), (previous.path() / "Resources/VersionFile.bytes").string());
  const ToolRun run = Patch("make --previous '" + previous.str() + "' --build '" + next.str() + "' --platform Android --server '" +
                            server.str() + "' --key '" + Key() + "' --delta-level 3");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find(" bytes, for clients holding an earlier copy"), std::string::npos) << run.output;

  // Checks every entry of a version's index against the tree and the signature.
  const auto check = [&](const std::string& version) {
    const std::string text = ReadAll(server.path() / version / DeltaIndex::FileName);
    EXPECT_TRUE(CodeSignature::Verify(DeltaIndex::SignedMessage(Span(text), version, "Android"),
                                      Span(ReadAll(server.path() / version / "DeltaIndex.bytes.sig")), publicKey));
    std::string error;
    auto index = DeltaIndex::Parse(text, &error);
    EXPECT_TRUE(index) << error;
    const auto listed = Listed(version);
    // If the index did not parse, the loop runs over an empty list and the failure is already
    // recorded. ASSERT cannot be used for this, since it returns without a value and this lambda
    // returns one.
    for (const auto& entry : index ? index->Entries() : std::vector<DeltaEntry>{}) {
      SCOPED_TRACE(version + " " + entry.name + " from " + entry.baseMd5);
      const auto file = listed.at(entry.name);
      EXPECT_EQ(entry.targetMd5, file->MD5);
      // The limit is strict: for a file of 100000 bytes a delta of 49999 is kept and one of 50000
      // is not.
      EXPECT_LT(entry.deltaSize * 2, file->Size);
      // A delta lies in the folder of the version that published its target file. An entry carried
      // over into the index of 1.0.2 is therefore looked up under 1.0.1.
      const fs::path delta = server.path() / file->Version->ToString() / DeltaIndex::RelativePath(entry);
      EXPECT_EQ(MD5Utility::GetFileMD5(delta.string()), entry.deltaMd5);
      EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(delta)), entry.deltaSize);
    }
    return index ? *index : DeltaIndex();
  };
  const auto first = check("1.0.1");
  const std::string packaged = (previous.path() / "StreamingAssets/Android/other").string();
  // An entry is found by name, MD5 of the copy a client holds and MD5 of the file it wants; the
  // first is taken here from the bundle in the package.
  const DeltaEntry* other = first.Find("other", MD5Utility::GetFileMD5(packaged), Listed("1.0.1").at("other")->MD5);
  ASSERT_NE(other, nullptr) << ReadAll(server.path() / "1.0.1" / DeltaIndex::FileName);
  EXPECT_LT(other->deltaSize, 20000);
  const fs::path out = server.path() / "applied";
  const auto applied = ZstdDelta::Apply(packaged, (server.path() / "1.0.1" / DeltaIndex::RelativePath(*other)).string(),
                                        out.string(), Listed("1.0.1").at("other")->Size, 256LL << 20);
  ASSERT_TRUE(applied.ok) << applied.error;
  // Compared inside EXPECT_TRUE so that a failure does not print two large binary strings.
  EXPECT_TRUE(ReadAll(out) == ReadAll(server.path() / "1.0.1/Assets/other")) << "the delta gives the published file";
  // The rebuilt file was written into the server tree, and the next make should find there only
  // what was published.
  fs::remove(out);

  // 1.0.2 rewrites B whole: no delta is worth keeping for it, and the deltas of the code bundle it
  // leaves alone are carried over from 1.0.1.
  std::string rewritten = big;
  // A different formula at each index, starting with 0x5a, leaves B at the same length but with no
  // long run in common with the old content, so a delta would be about as large as the file.
  for (std::size_t i = 0; i < rewritten.size(); ++i) rewritten[i] = static_cast<char>((i * 40503u) ^ (i >> 7) ^ 0x5a);
  project.Write("Data/Other/B.bytes", rewritten);
  project.Write("Data/A.bytes", "second a");
  DzTest::TempDir third;
  Build("1.0.2", third.str(), (server.path() / "1.0.1/VersionFile.bytes").string());
  ASSERT_EQ(Patch("make --previous '" + previous.str() + "' --build '" + third.str() + "' --platform Android --server '" +
                  server.str() + "' --key '" + Key() + "' --delta-level 3")
                .status,
            0);
  const auto second = check("1.0.2");
  for (const auto& entry : second.Entries()) EXPECT_NE(entry.name, "other") << "a rewritten file travels whole";
  for (const auto& entry : first.Entries()) {
    // Only files that 1.0.2 leaves at 1.0.1 must keep their deltas. For a file changed again the
    // old target MD5 is no longer the listed one, so its earlier entries do not apply.
    if (Listed("1.0.2").at(entry.name)->Version->ToString() != "1.0.1") continue;
    EXPECT_NE(second.Find(entry.name, entry.baseMd5, entry.targetMd5), nullptr) << "carried over: " << entry.name;
  }

  // Without delta bases a version publishes whole files only.
  project.Write("Data/A.bytes", "third a");
  DzTest::TempDir fourth;
  Build("1.0.3", fourth.str(), (server.path() / "1.0.2/VersionFile.bytes").string());
  // The server already holds earlier versions that could serve as bases, so it is --delta-bases 0
  // that keeps the Deltas folder from appearing.
  ASSERT_EQ(Patch("make --previous '" + previous.str() + "' --build '" + fourth.str() + "' --platform Android --server '" +
                  server.str() + "' --key '" + Key() + "' --delta-bases 0")
                .status,
            0);
  EXPECT_FALSE(fs::exists(server.path() / "1.0.3/Deltas"));
}

}  // namespace
}  // namespace DarozEzud
