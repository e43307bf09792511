/*
 * Checks how rules sort project assets into bundles, and then what the builder writes from a
 * project folder: bundles, lookup tables, copied resources and version files. The builder tests
 * share a fixture whose SetUp lays out a small project on disk. A test changes files or the rule
 * text, calls Run, and reads the output back through the host's and framework's own readers. Each
 * Run builds into the same output folder and clears the progress lines, so later checks see the
 * last build.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "BuildRules.h"
#include "BundleBuilder.h"
#include "TestSupport.h"
#include "assets/Asset2AbConfig.h"
#include "assets/ResFileConfig.h"
#include "host/assets/AssetBundle.h"
#include "host/assets/AssetBundleManifest.h"
#include "host/assets/Material.h"
#include "host/assets/Sprite.h"
#include "host/assets/TextAsset.h"
#include "host/assets/Texture2D.h"
#include "hotupdate/FileVersionConf.h"
#include "util/BinaryUtility.h"
#include "util/CRC32.h"
#include "util/MD5Utility.h"

namespace {

namespace fs = std::filesystem;
using namespace DarozEzud;

TEST(BuildRules, PatternsMatchFoldersFilesAndGlobs) {
  const std::vector<std::tuple<std::string, std::string, bool>> cases = {
      {"UI/Login", "UI/Login/Background.png", true},
      {"UI/Login", "UI/Login", true},
      {"UI/Login", "UI/LoginExtra/a.png", false},
      {"UI/Login/Background.png", "UI/Login/Background.png", true},
      {"UI/*.png", "UI/a.png", true},
      {"UI/*.png", "UI/Login/a.png", false},
      {"UI/**/*.png", "UI/a.png", true},
      {"UI/**/*.png", "UI/Login/Deep/a.png", true},
      {"UI/**", "UI/Login/a.mat", true},
      {"UI/**", "Other/a.mat", false},
      {"**/*.prefab", "Prefab/UI/HotFixCtrl.prefab", true},
      {"UI/icon?.png", "UI/icon1.png", true},
      {"UI/icon?.png", "UI/icon12.png", false},
      {"UI/?/a.png", "UI/x/a.png", true},
      {"UI/?a.png", "UI//a.png", false},
  };
  for (const auto& [pattern, path, expected] : cases) {
    EXPECT_EQ(BuildRules::Matches(pattern, path), expected) << pattern << " against " << path;
  }
}

TEST(BuildRules, TheFirstMatchingRuleDecidesAndUnsoundRulesAreRefused) {
  std::string error;
  auto rules = BuildRules::Parse(R"({"resources": "Res/", "bundles": [
      {"match": "UI/Login/Special.png", "bundle": "special", "compress": false},
      {"match": "UI/**", "bundle": "ui"}]})", &error);
  ASSERT_TRUE(rules) << error;
  EXPECT_EQ(rules->Assign("UI/Login/Special.png")->bundle, "special");
  EXPECT_FALSE(rules->Assign("UI/Login/Special.png")->compress);
  EXPECT_EQ(rules->Assign("UI/Login/Other.png")->bundle, "ui");
  // No rule covers this path, so there is no assignment at all, rather than one with an empty
  // bundle name.
  EXPECT_FALSE(rules->Assign("Res/App.prefab"));
  std::string relative;
  // The second argument receives the path inside the resource folder, without "Res/".
  EXPECT_TRUE(rules->IsResource("Res/Prefab/UI/Tip.prefab", &relative));
  EXPECT_EQ(relative, "Prefab/UI/Tip.prefab");
  // Res is a prefix of Resources as text but not as a folder. The check also shows that naming a
  // resource folder replaces the usual one.
  EXPECT_FALSE(rules->IsResource("Resources/App.prefab"));

  // Each text is paired with a fragment of the reason it must give, so the rest of the message may
  // change freely.
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"[]", "not a JSON object"},
      {R"({"bundles": {}})", "must be a list"},
      {R"({"bundles": [], "extra": 1})", "unknown member"},
      {R"({"bundles": [{"bundle": "a"}]})", "no \"match\""},
      {R"({"bundles": [{"match": "UI", "bundle": "UI/Login"}]})", "lower-case"},
      {R"({"bundles": [{"match": "UI", "bundle": "../escape"}]})", "\"..\""},
      {R"({"bundles": [{"match": "UI", "bundle": "ui//x"}]})", "empty"},
      {R"({"bundles": [{"match": "UI", "bundle": ""}]})", "empty"},
      {R"({"bundles": [{"match": "/abs", "bundle": "a"}]})", "forward slashes"},
      {R"({"bundles": [{"match": "UI", "bundle": "a", "compress": "yes"}]})", "wrong type"},
  };
  for (const auto& [json, expected] : bad) {
    std::string reason;
    EXPECT_FALSE(BuildRules::Parse(json, &reason)) << json;
    // Checking the reason as well makes sure the text was refused for the intended fault and not
    // for some other one.
    EXPECT_NE(reason.find(expected), std::string::npos) << json << ": " << reason;
  }
}

// A PNG of w × h opaque pixels, written by the texture's own encoder.
std::string PngText(int w, int h) {
  Host::Texture2D texture("t", w, h);
  texture.SetPixel(0, 0, {255, 0, 0, 255});
  auto bytes = texture.EncodeToPNG();
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::string ReadText(const fs::path& file) {
  // Binary mode keeps the bytes as they are on disk, without newline translation. A file that
  // cannot be opened reads as an empty string.
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class BundleBuilderTest : public ::testing::Test {
 protected:
  // Lays out ten assets: five covered by rules, four under Resources and one in neither. The
  // .meta, .cs and hidden files are not counted. ReportsUnsoundInputsWithoutWriting calls this
  // again to restore the files and rules, so it must stay repeatable.
  void SetUp() override {
    project.Write("UI/Common/Button.png", PngText(40, 20));
    project.Write("UI/Common/Button.png.meta", R"({"sprite": {"border": {"left": 10, "bottom": 5, "right": 20, "top": 0}}})");
    // The texture lies in the material's own bundle, so this reference adds no dependency to
    // ui/common.
    project.Write("UI/Common/Tiled.mat", R"({"shader": "UI/Tiled", "textures": {"_MainTex": "UI/Common/Button.png"}})");
    // The references sit at different depths: a plain field, a list, and an object inside a
    // child's component. Tiled.mat lies in another bundle and makes a dependency, Logo.png lies in
    // the same one, and Loose.mat is in none and gives a warning.
    project.Write("UI/Login/Login.prefab", R"({"name": "Login", "components": [{"type": "Game.LoginPanel",
        "fields": {"background": "UI/Common/Tiled.mat", "title": "Welcome", "icons": ["UI/Login/Logo.png"]}}],
        "children": [{"name": "Tip", "components": [{"type": "Game.Tip", "fields": {"style": {"mat": "Other/Loose.mat"}}}]}]})");
    project.Write("UI/Login/Logo.png", PngText(8, 8));
    project.Write("UI/Login/Login.cs", "class LoginPanel {}");
    // Exactly 300 bytes, which the progress line for dll is later expected to state.
    project.Write("RawResources/Dll/Game.dll.bytes", std::string(300, '\x01'));
    project.Write("Resources/App.prefab", R"({"name": "App"})");
    project.Write("Resources/Configs/GameLogicConfig.asset", R"({"Product": "Game", "EntryClass": "Game.Entry"})");
    project.Write("Resources/Prefab/UI/HotFixCtrl.prefab", R"({"name": "HotFixCtrl"})");
    project.Write("Resources/.hidden", "skipped");
    project.Write("Resources/UI/Icon.png", PngText(16, 16));
    project.Write("Resources/UI/Icon.png.meta", R"({"sprite": {"pixelsPerUnit": 32}})");
    // Neither a rule nor the resource folder covers this file, so it is the one asset that is not
    // shipped.
    project.Write("Other/Loose.mat", R"({"shader": "S"})");
    rules = R"({"bundles": [
        {"match": "UI/Login", "bundle": "ui/login"},
        {"match": "UI/Common/**", "bundle": "ui/common"},
        {"match": "RawResources/Dll", "bundle": "dll", "compress": false}]})";
  }
  // Bundles opened through Open would otherwise stay loaded in the process and be seen by the next
  // test.
  void TearDown() override { Host::AssetBundle::UnloadAllAssetBundles(true); }

  // Parses the current rule text and builds for Android. An empty previous path means there is no
  // earlier file list to compare with.
  BundleBuildReport Run(const std::string& version = "1.0.0", const std::string& previous = {}) {
    std::string error;
    auto parsed = BuildRules::Parse(rules, &error);
    // An ASSERT cannot be used here, because it needs a function that returns void.
    EXPECT_TRUE(parsed) << error;
    BundleBuildOptions options{project.str(), *parsed, "Android", out.str(), version, previous};
    options.progressInterval = progressInterval;
    progress.clear();
    BundleBuilder builder(options, [this](const std::string& line) { progress.push_back(line); });
    return builder.Build();
  }
  fs::path Bundles() const { return out.path() / "StreamingAssets" / "Android"; }
  fs::path Resources() const { return out.path() / "Resources"; }
  // The name may contain slashes: ui/common opens StreamingAssets/Android/ui/common below the
  // output folder.
  std::shared_ptr<Host::AssetBundle> Open(const std::string& name) {
    return Host::AssetBundle::LoadFromFile((Bundles() / name).string(), 0, 96);
  }

  DzTest::TempDir project;
  // A separate folder from the project, since the builder refuses an output inside it.
  DzTest::TempDir out;
  // Kept as text and parsed only in Run, so a test can replace it before building.
  std::string rules;
  std::vector<std::string> progress;
  // How often a large bundle reports; a test of the reports makes it short.
  std::chrono::milliseconds progressInterval{1000};
};

TEST_F(BundleBuilderTest, BuildsBundlesTablesAndVersionFilesThatLoad) {
  BundleBuildReport report = Run();
  ASSERT_TRUE(report.ok) << (report.errors.empty() ? "" : report.errors.front());
  // Counts only the bundles made by rules. The configuration and manifest bundles are extra, which
  // is why the progress lines below count to 5.
  EXPECT_EQ(report.bundles, 3);
  EXPECT_EQ(report.assets, 5);
  EXPECT_EQ(report.resources, 4);
  EXPECT_EQ(report.unshipped, 1);
  ASSERT_EQ(report.warnings.size(), 1u);
  EXPECT_EQ(report.warnings[0], "UI/Login/Login.prefab names Other/Loose.mat, which is in no bundle and not a built-in resource");
  // Version 1.0.2 draws a warning that 1.0.0 did not, and it comes ahead of the one about
  // Loose.mat.
  EXPECT_NE(Run("1.0.2").warnings.front().find("not a package version"), std::string::npos);
  // Builds 1.0.0 again, because the call above replaced the progress lines and the output that the
  // remaining checks read.
  ASSERT_TRUE(Run().ok);
  EXPECT_EQ(progress.front(), "Found 10 assets: 5 in 3 bundles, 4 built-in resources, 1 in neither");
  EXPECT_EQ(progress[1], "[1/5] dll: 1 asset, 300 B");
  EXPECT_EQ(progress.back(), "Built 3 bundles with 5 assets and 4 resources for Android, version 1.0.0");

  // The bundles hold their assets under "Assets/" + asset path, sprite settings applied.
  auto common = Open("ui/common");
  ASSERT_TRUE(common);
  EXPECT_EQ(common->name(), "ui/common");
  auto sprite = common->LoadAsset<Host::Sprite>("Assets/UI/Common/Button.png");
  ASSERT_TRUE(sprite);
  EXPECT_EQ(sprite->border(), (Host::Vector4{10, 5, 20, 0}));
  EXPECT_EQ(common->GetAssetType("Assets/UI/Common/Tiled.mat"), "Material");
  auto login = Open("ui/login");
  ASSERT_TRUE(login);
  EXPECT_EQ(login->GetAssetType("Assets/UI/Login/Login.prefab"), "GameObject");
  // Logo.png has no sprite settings beside it and so stays a texture, while Button.png above loads
  // as a sprite.
  EXPECT_EQ(login->GetAssetType("Assets/UI/Login/Logo.png"), "Texture2D");
  // The rule for UI/Login covers this file too, yet source code is left out of the bundle.
  EXPECT_FALSE(login->Contains("Assets/UI/Login/Login.cs"));

  // The manifest: the template's material lives in ui/common, so ui/login needs it.
  auto manifestBundle = Open("android");
  // The manifest bundle is named after the platform in lower case, although the folder it lies in
  // keeps the spelling Android.
  ASSERT_TRUE(manifestBundle);
  auto manifest = manifestBundle->LoadAsset<Host::AssetBundleManifest>("AssetBundleManifest");
  ASSERT_TRUE(manifest);
  // The configuration bundle is listed, the manifest bundle itself is not.
  EXPECT_EQ(manifest->GetAllAssetBundles(), (std::vector<std::string>{"219901533", "dll", "ui/common", "ui/login"}));
  EXPECT_EQ(manifest->GetDirectDependencies("ui/login"), std::vector<std::string>{"ui/common"});
  EXPECT_TRUE(manifest->GetDirectDependencies("ui/common").empty());
  // The hash is the MD5 of the whole file as it lies on disk.
  EXPECT_EQ(manifest->GetAssetBundleHash("dll"), MD5Utility::GetFileMD5((Bundles() / "dll").string()));

  // The configuration bundle's table, read as the bundle loader reads it.
  EXPECT_EQ(BundleBuilder::ConfigBundleName(), std::to_string(CRC32::GetCRC32("asset2AbConfig")));
  auto config = Open(BundleBuilder::ConfigBundleName());
  ASSERT_TRUE(config);
  auto tableAsset = config->LoadAsset<Host::TextAsset>("asset2AbConfig");
  ASSERT_TRUE(tableAsset);
  auto table = BinaryUtility::Read<Asset2AbConfig>(tableAsset->bytes());
  ASSERT_TRUE(table && table->Asset2AbList);
  // Collected into a map so the order of the table does not matter. The keys are project paths
  // without the "Assets/" prefix that the bundles use inside.
  std::map<std::string, std::string> entries;
  for (const auto& entry : *table->Asset2AbList) entries[entry->AssetName] = entry->ABName;
  EXPECT_EQ(entries, (std::map<std::string, std::string>{{"RawResources/Dll/Game.dll.bytes", "dll"},
                                                          {"UI/Common/Button.png", "ui/common"},
                                                          {"UI/Common/Tiled.mat", "ui/common"},
                                                          {"UI/Login/Login.prefab", "ui/login"},
                                                          {"UI/Login/Logo.png", "ui/login"}}));

  // Resources: copied, listed by the CRC of their path inside the resource folder.
  EXPECT_EQ(ReadText(Resources() / "Prefab/UI/HotFixCtrl.prefab"), R"({"name": "HotFixCtrl"})");
  EXPECT_FALSE(fs::exists(Resources() / ".hidden"));
  EXPECT_FALSE(fs::exists(Resources() / "UI/Icon.png.meta"));
  std::vector<std::byte> icon;
  for (char c : ReadText(Resources() / "UI/Icon.png")) icon.push_back(static_cast<std::byte>(c));
  // The .meta file is not shipped and no settings are passed here, so the 32 checked below can
  // only come from inside the copied PNG.
  auto builtInSprite = std::dynamic_pointer_cast<Host::Sprite>(Host::Sprite::ImportPng(icon, "Icon", nullptr));
  ASSERT_TRUE(builtInSprite) << "built-in sprites carry their settings too";
  EXPECT_EQ(builtInSprite->pixelsPerUnit(), 32);
  auto list = BinaryUtility::Read<ResFileConfig>((Resources() / "FileList.bytes").string());
  ASSERT_TRUE(list && list->FileList);
  std::map<std::uint32_t, std::string> listed;
  // The CRC is taken over the path with its extension, while the stored path has none: App.prefab
  // is the key for App. The two version files are listed beside the four resources, but the list
  // does not name itself.
  for (const auto& item : *list->FileList) listed[item->Crc] = item->FilePath;
  EXPECT_EQ(listed, (std::map<std::uint32_t, std::string>{{CRC32::GetCRC32("App.prefab"), "App"},
                                                          {CRC32::GetCRC32("Prefab/UI/HotFixCtrl.prefab"), "Prefab/UI/HotFixCtrl"},
                                                          {CRC32::GetCRC32("Configs/GameLogicConfig.asset"), "Configs/GameLogicConfig"},
                                                          {CRC32::GetCRC32("UI/Icon.png"), "UI/Icon"},
                                                          {CRC32::GetCRC32("Version.txt"), "Version"},
                                                          {CRC32::GetCRC32("VersionFile.bytes"), "VersionFile"}}));

  // The file list names every bundle file with its size and MD5.
  EXPECT_EQ(ReadText(Resources() / "Version.txt"), "1.0.0");
  auto files = BinaryUtility::Read<FileVersionConf>((Resources() / "VersionFile.bytes").string());
  ASSERT_TRUE(files && files->DataList);
  // Three bundles from rules, the configuration bundle and the manifest bundle.
  ASSERT_EQ(files->DataList->size(), 5u);
  for (const auto& entry : *files->DataList) {
    SCOPED_TRACE(entry->Name);
    EXPECT_EQ(entry->Size, static_cast<std::int32_t>(fs::file_size(Bundles() / entry->Name)));
    EXPECT_EQ(entry->MD5, MD5Utility::GetFileMD5((Bundles() / entry->Name).string()));
    ASSERT_TRUE(entry->Version);
    // Folds the three parts into one number so a single check covers them: 1.0.0 gives 1000000,
    // while 1.0.1 would give 1000001.
    EXPECT_EQ(entry->Version->MaxVer * 1000000 + entry->Version->MidVer * 1000 + entry->Version->MinVer, 1000000);
  }
}

TEST_F(BundleBuilderTest, ARebuildKeepsTheVersionOfUnchangedFilesAndDropsStaleBundles) {
  ASSERT_TRUE(Run().ok);
  // Taken now, because the second build writes to the same place.
  const std::string firstLogin = MD5Utility::GetFileMD5((Bundles() / "ui/login").string());
  // The next build writes its own VersionFile.bytes, so the earlier one is copied beside the
  // project folder, under a name derived from that folder's name.
  const fs::path earlier = project.path().parent_path() / (project.path().filename().string() + "-previous.bytes");
  fs::copy_file(Resources() / "VersionFile.bytes", earlier);
  // Changes the bytes of ui/common only. The bundle ui/login depends on it but holds none of its
  // content.
  project.Write("UI/Common/Tiled.mat", R"({"shader": "UI/Tiled2", "textures": {"_MainTex": "UI/Common/Button.png"}})");
  // The rule for dll is gone, so the file from the first build becomes stale.
  rules = R"({"bundles": [{"match": "UI/Login", "bundle": "ui/login"}, {"match": "UI/Common/**", "bundle": "ui/common"}]})";
  BundleBuildReport report = Run("1.0.1", earlier.string());
  // Removed before the assertion, which could leave the test early and the file behind.
  fs::remove(earlier);
  ASSERT_TRUE(report.ok) << (report.errors.empty() ? "" : report.errors.front());
  EXPECT_EQ(MD5Utility::GetFileMD5((Bundles() / "ui/login").string()), firstLogin) << "the same assets give the same file";
  EXPECT_FALSE(fs::exists(Bundles() / "dll")) << "a bundle no rule makes any more is removed";
  EXPECT_NE(std::find(progress.begin(), progress.end(), "Removed the stale bundle dll"), progress.end());
  auto files = BinaryUtility::Read<FileVersionConf>((Resources() / "VersionFile.bytes").string());
  ASSERT_TRUE(files && files->DataList);
  std::map<std::string, int> minor;
  for (const auto& entry : *files->DataList) minor[entry->Name] = entry->Version->MinVer;
  // Only the unchanged ui/login keeps 1.0.0 and so a last part of 0. The configuration table lost
  // its dll entry and the manifest lists other bundles and hashes, so both move to 1.0.1 with
  // ui/common.
  EXPECT_EQ(minor, (std::map<std::string, int>{{"219901533", 1}, {"android", 1}, {"ui/common", 1}, {"ui/login", 0}}));
}

TEST_F(BundleBuilderTest, RefusesDependencyCyclesNamingThem) {
  // Closes a circle: this template in ui/common names one in ui/login, which in turn names a
  // material in ui/common.
  project.Write("UI/Common/Back.prefab", R"({"components": [{"type": "Game.Link", "fields": {"target": "UI/Login/Login.prefab"}}]})");
  BundleBuildReport report = Run();
  EXPECT_FALSE(report.ok);
  ASSERT_EQ(report.errors.size(), 1u);
  EXPECT_EQ(report.errors[0],
            "dependency cycle: ui/common -> ui/login (UI/Common/Back.prefab names UI/Login/Login.prefab); "
            "ui/login -> ui/common (UI/Login/Login.prefab names UI/Common/Tiled.mat)");
  // This is the test's first build, so a missing folder shows that cycles are found before any
  // bundle is written.
  EXPECT_FALSE(fs::exists(Bundles())) << "nothing is written";
}

// A large bundle says so before the seconds its packing takes; the project's own copy of a file the
// build writes is replaced without a warning.
TEST_F(BundleBuilderTest, ALargeBundleAnnouncesItsPackingAndTheProjectsOwnListIsNoWarning) {
  // 17 shifted left by 20 is 17825792 bytes, or 17.0 MiB. The 300 bytes of Game.dll in the same
  // bundle do not change the rounded figure.
  project.Write("RawResources/Dll/Big.dll.bytes", std::string(std::size_t{17} << 20, '\x02'));
  project.Write("Resources/FileList.bytes", "the project's own list");
  // Bytes that do not compress keep the compressor busy for a while.
  std::string noise(std::size_t{17} << 20, '\0');
  std::uint32_t state = 1;
  // The state wraps at 32 bits, which is well defined for unsigned numbers, and the top byte is
  // used because the low bits of such a generator repeat quickly. From state 1 the next state is
  // 1015568748, whose top byte is 60. The fixed start gives the same bytes in every run.
  for (char& c : noise) c = static_cast<char>((state = state * 1664525u + 1013904223u) >> 24);
  project.Write("UI/Login/Big.bytes", noise);
  // Short enough that reports appear on a fast machine too, where the usual second might pass
  // without one.
  progressInterval = std::chrono::milliseconds(1);
  const BundleBuildReport report = Run();
  ASSERT_TRUE(report.ok) << (report.errors.empty() ? "" : report.errors.front());
  EXPECT_NE(std::find(progress.begin(), progress.end(), "[1/5] dll: packing 2 assets, 17.0 MiB"), progress.end())
      << testing::PrintToString(progress);
  // One large asset alone keeps the build busy for a while: it reports while it is compressed, and the
  // archive while it is written.
  const auto said = [&](const std::string& part) {
    // Looks for a part of a line, since the figures in these reports depend on timing.
    return std::any_of(progress.begin(), progress.end(), [&](const std::string& line) { return line.find(part) != std::string::npos; });
  };
  EXPECT_TRUE(said(" of 17.0 MiB packed, compressing UI/Login/Big.bytes (")) << testing::PrintToString(progress);
  EXPECT_TRUE(said("dll: writing the bundle file (")) << testing::PrintToString(progress);
  // Other warnings are allowed, and the one about Loose.mat is still expected; just none may
  // mention the replaced list.
  for (const auto& warning : report.warnings) EXPECT_EQ(warning.find("FileList.bytes"), std::string::npos) << warning;
  EXPECT_NE(ReadText(Resources() / "FileList.bytes"), "the project's own list");
}

TEST_F(BundleBuilderTest, ReportsUnsoundInputsWithoutWriting) {
  // One unsound input: a label for failure output, a function that causes the fault and builds,
  // and a fragment of the expected first error.
  struct Case {
    std::string what;
    std::function<BundleBuildReport()> run;
    std::string expected;
  };
  // The functions run only in the loop below, after the project has been restored, so each starts
  // from sound input. Button.png is 40 pixels wide, which is why a left border of 50 cannot fit,
  // and the name android is taken because the manifest bundle for this platform uses it.
  const std::vector<Case> cases = {
      {"a damaged image", [&] { project.Write("UI/Login/Bad.png", "not a png"); return Run(); }, "UI/Login/Bad.png: not a PNG image"},
      {"a damaged material", [&] { project.Write("UI/Login/Bad.mat", "{"); return Run(); }, "UI/Login/Bad.mat: Material 'Bad'"},
      {"a damaged template", [&] { project.Write("UI/Login/Bad.prefab", "[1]"); return Run(); }, "a template must be a JSON object"},
      {"sprite settings that do not fit",
       [&] { project.Write("UI/Common/Button.png.meta", R"({"sprite": {"border": {"left": 50}}})"); return Run(); },
       "borders are negative or wider"},
      {"a reserved bundle name", [&] { rules = R"({"bundles": [{"match": "UI", "bundle": "android"}]})"; return Run(); },
       "reserved for the manifest bundle"},
      {"names that clash by case",
       [&] { project.Write("UI/Login/logo.PNG", PngText(2, 2)); return Run(); }, "UI/Login/logo.PNG clashes with UI/Login/Logo.png"},
      {"an unknown platform",
       [&] {
         // Sets up the builder directly, because Run always builds for Android.
         BundleBuildOptions options{project.str(), *BuildRules::Parse(rules, nullptr), "Switch", out.str(), "1.0.0", {}};
         return BundleBuilder(options, nullptr).Build();
       },
       "unknown platform 'Switch'"},
      {"a bad version", [&] { return Run("1.0"); }, "not of the form 1.2.3"},
      {"an earlier file list that is missing", [&] { return Run("1.0.1", (out.path() / "nope.bytes").string()); },
       "cannot read the earlier file list"},
      {"an earlier file list that is no list",
       [&] { return Run("1.0.1", project.Write("../notalist.bytes", "not a list")); }, "cannot read the earlier file list"},
      {"a configuration that is no JSON object",
       [&] { project.Write("Resources/Configs/GameLogicConfig.asset", "[1]"); return Run(); },
       "Resources/Configs/GameLogicConfig.asset is not a JSON object"},
      {"a configuration without an entry class",
       [&] { project.Write("Resources/Configs/GameLogicConfig.asset", R"({"Product": "Game"})"); return Run(); },
       "Resources/Configs/GameLogicConfig.asset: EntryClass is empty"},
      {"a configuration field of the wrong kind",
       [&] { project.Write("Resources/Configs/GameLogicConfig.asset", R"({"Product": 7, "EntryClass": "E"})"); return Run(); },
       "Resources/Configs/GameLogicConfig.asset: Product must be a text"},
      {"an output inside the project",
       [&] {
         // Run cannot be used here either, since it always writes to the separate output folder.
         BundleBuildOptions options{project.str(), *BuildRules::Parse(rules, nullptr), "Android",
                                    (project.path() / "Build").string(), "1.0.0", {}};
         return BundleBuilder(options, nullptr).Build();
       },
       "outside the project folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Called by hand to rewrite the base files and the rules, which undoes changes that earlier
    // cases made to them. It does not delete files that a case added.
    SetUp();
    BundleBuildReport report = c.run();
    EXPECT_FALSE(report.ok);
    // Stops before the first error is read if there is none.
    ASSERT_FALSE(report.errors.empty());
    EXPECT_NE(report.errors[0].find(c.expected), std::string::npos) << report.errors[0];
    // These files are additions that SetUp does not overwrite. Left in place, they would make
    // later cases fail for the wrong reason. Removing one that does not exist merely returns
    // false.
    fs::remove(project.path() / "UI/Login/Bad.png");
    fs::remove(project.path() / "UI/Login/Bad.mat");
    fs::remove(project.path() / "UI/Login/Bad.prefab");
    fs::remove(project.path() / "UI/Login/logo.PNG");
  }
  // Checked once after all cases: no refused build may have left a resource list in the output.
  EXPECT_FALSE(fs::exists(Resources() / "FileList.bytes"));
}

}  // namespace
