#include <filesystem>
#include <memory>
#include <string>

#include "HotUpdateTestSupport.h"
#include "core/MacroDefine.h"
#include "hotupdate/PatchFilePath.h"

namespace DarozEzud {
namespace {

using PatchFilePathTest = HotUpdateTest;

TEST_F(PatchFilePathTest, PatchFolderFilesAreLowerCasedBelowPersistentData) {
  EXPECT_EQ(PatchFilePath::AndroidPatchFolder(), Patches());
  EXPECT_EQ(PatchFilePath::GetPatchFile("UI/Login.AB"), Patches() + "/ui/login.ab");
  // Lower-casing covers letters beyond ASCII, and characters without case pass through unchanged.
  EXPECT_EQ(PatchFilePath::GetPatchFile("Ärger/ÜBER_角色"), Patches() + "/ärger/über_角色");
  EXPECT_EQ(PatchFilePath::LocalVersionPath(), Patches() + "/version.txt");
  EXPECT_EQ(PatchFilePath::ServerVersionPath(), Patches() + "/serverversion.txt");
  EXPECT_EQ(PatchFilePath::LocalFilePath(), Patches() + "/versionfile.bytes");
  EXPECT_EQ(PatchFilePath::ServerVersionFilePath(), Patches() + "/serverversionfile.txt");
  // Paths into the package's Resources folder keep their capitals, unlike those in the patch
  // folder.
  EXPECT_EQ(PatchFilePath::ResVersionPath(), (dir.path() / "Data").string() + "/Resources/Version.txt");
  EXPECT_EQ(PatchFilePath::ResVersionFilesPath(), (dir.path() / "Data").string() + "/Resources/VersionFile.bytes");
}

TEST_F(PatchFilePathTest, StreamFilesLieInThePlatformFolderOfThePackage) {
  // Editor builds look beside the data folder in AssetBundle, other builds in the streaming assets
  // folder.
  const std::string base = MacroDefine::IsEditor()
                               ? (dir.path() / "Data").string() + "/../AssetBundle/" + PatchFilePath::GetRunTimePlatform()
                               : (dir.path() / "Streaming").string() + "/" + PatchFilePath::GetRunTimePlatform();
  EXPECT_EQ(PatchFilePath::StreamPath(), base);
  EXPECT_EQ(PatchFilePath::GetStreamFile("UI_Login"), base + "/ui_login");
  if (MacroDefine::IsAndroid()) {
    EXPECT_EQ(PatchFilePath::GetRunTimePlatform(), "Android");
  }
}

TEST_F(PatchFilePathTest, FileListPathPrefersTheDownloadedList) {
  EXPECT_EQ(PatchFilePath::FileListPath(), PatchFilePath::LocalFilePath());
  // The content is no real list: the file's presence alone switches the path from the local list
  // to the downloaded one.
  dir.Write("persistent/Patches/serverversionfile.txt", "list");
  EXPECT_EQ(PatchFilePath::FileListPath(), PatchFilePath::ServerVersionFilePath());
}

TEST_F(PatchFilePathTest, ServerUrlsFollowTheConfigurationAndTheBuildFlavour) {
  // An editor build uses the Test folder even when the release flag is set.
  const std::string environment = MacroDefine::IsRelease() && !MacroDefine::IsEditor() ? "Release" : "Test";
  EXPECT_EQ(PatchFilePath::EnvironmentFolder(), environment);
  const std::string root = "http://127.0.0.1:8080/res/Demo/Resources/" + environment + "/Official/" +
                           PatchFilePath::GetRunTimePlatform() + "/";
  EXPECT_EQ(PatchFilePath::ServerVersionUrl(), root + "Version.txt");
  EXPECT_EQ(PatchFilePath::GetServerResVersionFileUrl(VersionCode{1, 2, 3}), root + "1.2.3/VersionFile.bytes");

  FileVersionData file;
  file.Name = "角色/英雄 1";
  file.Version = std::make_shared<VersionCode>(VersionCode{1, 0, 3});
  // Each UTF-8 byte is encoded on its own, so 角 becomes %E8%A7%92 and the blank %20, while the
  // slash stays a separator. The version folder comes from the file's own entry.
  EXPECT_EQ(PatchFilePath::GetServerAssetFileUrl(file), root + "1.0.3/Assets/%E8%A7%92%E8%89%B2/%E8%8B%B1%E9%9B%84%201");

  // Changing the channel after the first URLs were built shows that the configuration is read on
  // each call. The blank and # must be encoded, or the # would start a fragment and cut off the
  // rest of the path.
  GameConfigHelper::Channel = "Beta #2";
  EXPECT_EQ(PatchFilePath::ServerVersionUrl(),
            "http://127.0.0.1:8080/res/Demo/Resources/" + environment + "/Beta%20%232/" +
                PatchFilePath::GetRunTimePlatform() + "/Version.txt");
}

TEST_F(PatchFilePathTest, UrlPiecesArePercentEncodedWhereNotUrlSafe) {
  // A percent sign is itself encoded, so text that already looks encoded would be encoded again;
  // pieces must be passed in raw.
  const std::pair<std::string, std::string> cases[] = {
      {"abcXYZ019-._~", "abcXYZ019-._~"},
      {"assets/bundle_00001", "assets/bundle_00001"},
      {"a b", "a%20b"},
      {"a?b#c", "a%3Fb%23c"},
      {"100%", "100%25"},
      {"a+b&c=d;e", "a%2Bb%26c%3Dd%3Be"},
      {"q\"<>", "q%22%3C%3E"},
      {"\xE8\xA7\x92", "%E8%A7%92"},
      {std::string("\x01\x7F", 2), "%01%7F"},
  };
  for (const auto& [piece, encoded] : cases) EXPECT_EQ(PatchFilePath::EncodeUrlPath(piece), encoded) << piece;
}

TEST_F(PatchFilePathTest, NamesThatStayInsideThePatchFolderAreAccepted) {
  for (const std::string& name : {std::string("ui_login"), std::string("assets/bundle_0"), std::string("角色/英雄"),
                                 std::string("a..b"), std::string("..a"), std::string("a/./b"), std::string(".hidden"),
                                 std::string("C"), std::string(250, 'n')}) {
    EXPECT_EQ(PatchFilePath::UnsafeNameReason(name), "") << name;
  }
}

}  // namespace
}  // namespace DarozEzud
