/*
 * Checks how a file list becomes the set of files to download and the map that decides where a
 * file is opened from. UpdateFiles takes the downloaded list if there is one, else the last
 * completed one, else the package's; it returns the entries newer than the given version and fills
 * PatchMap, which GetFilePath then consults. A list that is refused throws and leaves the earlier
 * map in place, so many tests first load a good list with the entry "kept" and look for it
 * afterwards. Lists come from stored fixtures or are written through BinaryUtility. The module is
 * a single shared instance, and some tests rely on it starting without a map.
 */
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "HotUpdateTestSupport.h"
#include "assets/AssetModule.h"
#include "assets/ResFileConfig.h"
#include "assets/ResourceModule.h"
#include "hotupdate/FileVersionConf.h"
#include "hotupdate/FileVersionModule.h"
#include "hotupdate/PatchFilePath.h"
#include "hotupdate/VersionCodeOps.h"
#include "util/BinaryUtility.h"
#include "util/CRC32.h"
#include "util/Exceptions.h"
#include "util/StringFormat.h"

namespace DarozEzud {
namespace {

namespace fs = std::filesystem;

// Size and digest are the same for all entries, as these tests judge only names and versions and
// download nothing. Each entry gets a version object of its own.
std::shared_ptr<FileVersionData> Entry(std::string name, VersionCode version, int size = 10) {
  auto entry = std::make_shared<FileVersionData>();
  entry->Size = size;
  entry->MD5 = "0123456789abcdef0123456789abcdef";
  entry->Name = std::move(name);
  entry->Version = std::make_shared<VersionCode>(version);
  return entry;
}

// Keeps the order, so comparisons against it also check the order of the result. The entries must
// not be null.
std::vector<std::string> Names(const std::vector<std::shared_ptr<FileVersionData>>& entries) {
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry->Name);
  return names;
}

class FileVersionModuleTest : public HotUpdateTest {
 protected:
  void SetUp() override {
    HotUpdateTest::SetUp();
    // WriteList creates no folders itself, unlike CopyFixture.
    fs::create_directories(Patches());
  }

  static void WriteList(const std::string& path, std::vector<std::shared_ptr<FileVersionData>> entries) {
    FileVersionConf conf;
    conf.DataList = List<std::shared_ptr<FileVersionData>>(entries.begin(), entries.end());
    BinaryUtility::Write(path, conf);
  }
  static void CopyFixture(const std::string& name, const std::string& to) {
    fs::create_directories(fs::path(to).parent_path());
    fs::copy_file(DzTest::FixturePath("nrbf/" + name), to, fs::copy_options::overwrite_existing);
  }
  // A package whose built-in resources list "VersionFile.bytes" and hold the fixture `name` as it.
  void PackageList(const std::string& name) {
    // The resource is found by the CRC of its name with the extension, while the path stored for
    // it has none. The resource list must be written before Init, which is why that call comes
    // last.
    CopyFixture(name, Resources() + "/VersionFile.bytes");
    ResFileConfig config;
    auto item = std::make_shared<ResFileItem>();
    item->Crc = CRC32::GetCRC32("VersionFile.bytes");
    item->FilePath = "VersionFile";
    config.FileList->push_back(item);
    BinaryUtility::Write(Resources() + "/FileList.bytes", config);
    ResourceModule::Inst().Init();
  }

  FileVersionModule& module = FileVersionModule::Inst();
};

TEST_F(FileVersionModuleTest, ListsNewerEntriesAndMapsPatchedFiles) {
  CopyFixture("filelist_small.bytes", PatchFilePath::LocalFilePath());
  // The argument filters only the returned entries. RawResources_Dll is not newer than 1.0.2 and
  // is left out here, yet the map below still holds it, because it comes from the patch folder
  // whatever the device's version is.
  const auto newer = module.UpdateFiles(VersionCode{1, 0, 2});
  EXPECT_EQ(Names(newer), (std::vector<std::string>{"角色/英雄"}));
  ASSERT_NE(module.PatchMap(), nullptr);
  EXPECT_EQ(*module.PatchMap(), (std::unordered_set<std::string>{"RawResources_Dll", "角色/英雄"}));

  EXPECT_EQ(Names(module.UpdateFiles(VersionCode{0, 9, 0})),
            (std::vector<std::string>{"ui_login", "RawResources_Dll", "角色/英雄"}));
  // Newer is meant strictly: the newest entry is at 1.0.3 and is not returned for 1.0.3.
  EXPECT_TRUE(module.UpdateFiles(VersionCode{1, 0, 3}).empty());
}

TEST_F(FileVersionModuleTest, PackageFilesOpenFromThePackageAndPatchedOnesFromThePatchFolder) {
  EXPECT_EQ(module.GetFilePath("RawResources_Dll"), PatchFilePath::GetStreamFile("RawResources_Dll"))
      << "no patch map before the first list";
  EXPECT_EQ(module.PatchMap(), nullptr);

  CopyFixture("filelist_small.bytes", PatchFilePath::LocalFilePath());
  // The stray copy shows that the map decides and not the presence of a file: ui_login is not in
  // the map, so the package's file is opened.
  dir.Write("persistent/Patches/ui_login", "an old patched copy");
  module.UpdateFiles(VersionCode{1, 0, 0});
  EXPECT_EQ(module.GetFilePath("ui_login"), PatchFilePath::GetStreamFile("ui_login"));
  // The lookup uses the name as listed, but the path on disk is lower-cased. Asking by the
  // lower-case name therefore misses the map and leads to the package.
  EXPECT_EQ(module.GetFilePath("RawResources_Dll"), Patches() + "/rawresources_dll");
  EXPECT_EQ(module.GetFilePath("rawresources_dll"), PatchFilePath::GetStreamFile("rawresources_dll"))
      << "the map holds names exactly as listed";
}

TEST_F(FileVersionModuleTest, TheDownloadedListWinsOverTheLastCompletedOne) {
  WriteList(PatchFilePath::LocalFilePath(), {Entry("old", {1, 0, 1})});
  // The lists are not merged: "old" appears in neither result. "base" at 1.0.0 is neither newer
  // than the argument nor in the map, so it stays a package file.
  WriteList(PatchFilePath::ServerVersionFilePath(), {Entry("new", {1, 0, 2}), Entry("base", {1, 0, 0})});
  EXPECT_EQ(Names(module.UpdateFiles(VersionCode{1, 0, 0})), (std::vector<std::string>{"new"}));
  EXPECT_EQ(*module.PatchMap(), (std::unordered_set<std::string>{"new"}));
}

TEST_F(FileVersionModuleTest, WithoutAListInThePatchFolderThePackagedListIsReadAndReleased) {
  PackageList("filelist_small.bytes");
  EXPECT_EQ(Names(module.UpdateFiles(VersionCode{1, 0, 1})), (std::vector<std::string>{"RawResources_Dll", "角色/英雄"}));
  // The record is still there with no references left, so the list was released but not yet
  // unloaded.
  const auto record = AssetModule::Inst().Find(PatchFilePath::VersionFile);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->RefCount, 0) << "the packaged list goes back to the asset module's delayed unloading";
  EXPECT_EQ(Host::Resources::CachedCount(), 1u) << "the resource list is released at once";
}

TEST_F(FileVersionModuleTest, MissingOrUnreadableListsFailAndKeepThePatchMap) {
  // No list exists anywhere at this point, neither in the patch folder nor in the package.
  EXPECT_THROW(module.UpdateFiles(VersionCode{}), FileNotFoundException);
  EXPECT_EQ(module.PatchMap(), nullptr);

  WriteList(PatchFilePath::LocalFilePath(), {Entry("kept", {1, 0, 1})});
  module.UpdateFiles(VersionCode{});
  // The good list is still in place beside this one. The damaged downloaded list must raise an
  // error and not fall back to it.
  dir.Write("persistent/Patches/serverversionfile.txt", "not a list");
  console.Clear();
  // Caught by hand to look at the message, which has to name the file at fault. An exception of an
  // unrelated type would escape and fail the test.
  try {
    module.UpdateFiles(VersionCode{});
    ADD_FAILURE() << "a damaged list was accepted";
  } catch (const IOException& error) {
    EXPECT_NE(std::string(error.what()).find(PatchFilePath::ServerVersionFilePath()), std::string::npos) << error.what();
  }
  EXPECT_TRUE(console.Contains("BinaryUtility error : ")) << "the reader names the fault";
  EXPECT_EQ(*module.PatchMap(), (std::unordered_set<std::string>{"kept"}));

  // Both must go, as either one would be read ahead of the packaged list.
  fs::remove(PatchFilePath::ServerVersionFilePath());
  fs::remove(PatchFilePath::LocalFilePath());
  PackageList("filelist_nulllist.bytes");
  EXPECT_THROW(module.UpdateFiles(VersionCode{}), FormatException) << "a list without entries is no list";
}

TEST_F(FileVersionModuleTest, NullEntriesAreSkippedWithAnErrorLine) {
  CopyFixture("filelist_sharedrefs.bytes", PatchFilePath::LocalFilePath());
  const auto newer = module.UpdateFiles(VersionCode{2, 3, 3});
  EXPECT_EQ(newer.size(), 5u);
  // Compares the pointers, not the version numbers: both entries must refer to one object after
  // reading.
  EXPECT_EQ(newer[0]->Version, newer[4]->Version) << "shared version objects stay shared";
  EXPECT_EQ(module.PatchMap()->size(), 5u);
  // Positions count from 0 and include the null entry, so the five others are still found around
  // it.
  EXPECT_TRUE(console.Contains("[Error] UpdateFiles: file list entry 5 is null and names no file"));
}

TEST_F(FileVersionModuleTest, HostileNamesRejectTheWholeListNamingTheEntry) {
  WriteList(PatchFilePath::LocalFilePath(), {Entry("kept", {1, 0, 1})});
  module.UpdateFiles(VersionCode{});
  // Each name is paired with the text that the message must show. The NUL needs an explicit length
  // of 3 and appears escaped. In the last row the segment of 251 plus the five characters of
  // ".temp" makes 256, one more than the 255 bytes that common Linux file systems allow for a
  // name.
  const std::pair<std::string, std::string> cases[] = {
      {"/etc/passwd", "/etc/passwd"},
      {"../outside", "../outside"},
      {"assets/../../outside", "assets/../../outside"},
      {"assets/..", "assets/.."},
      {"assets\\..\\outside", "assets\\..\\outside"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"C:outside", "C:outside"},
      {"c:/outside", "c:/outside"},
      {"", "\"\""},
      {"./", "./"},
      {"data/" + std::string(251, 'n'), std::string(251, 'n')},
  };
  for (const auto& [name, shown] : cases) {
    // The bad name comes second, so the message must say entry 1. The valid "fine" before it must
    // not reach the map, which shows that the list is refused as a whole.
    WriteList(PatchFilePath::ServerVersionFilePath(), {Entry("fine", {1, 0, 2}), Entry(name, {1, 0, 2})});
    try {
      module.UpdateFiles(VersionCode{});
      ADD_FAILURE() << "accepted " << shown;
    } catch (const FormatException& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find("entry 1"), std::string::npos) << message;
      EXPECT_NE(message.find(shown), std::string::npos) << message;
    }
    EXPECT_EQ(*module.PatchMap(), (std::unordered_set<std::string>{"kept"})) << shown;
  }

  auto versionless = Entry("versionless", {1, 0, 2});
  // The name is fine here; without a version the entry cannot be compared, which is reason enough
  // to refuse the list.
  versionless->Version.reset();
  WriteList(PatchFilePath::ServerVersionFilePath(), {versionless});
  EXPECT_THROW(module.UpdateFiles(VersionCode{}), FormatException);
}

TEST_F(FileVersionModuleTest, NamesThatWouldOverwriteEachOtherOrThePatchFolderRecordsRejectTheList) {
  WriteList(PatchFilePath::LocalFilePath(), {Entry("kept", {1, 0, 1})});
  module.UpdateFiles(VersionCode{});
  struct Case {
    std::vector<std::string> names;
    const char* reason;
  };
  // Names are compared as the patch folder would store them: lower-cased, also beyond ASCII, and
  // without empty or "." segments, so "UI//./Login" equals "ui/login". A file also claims its
  // ".temp" path for the partial download and the folders above it. Order matters for the wording,
  // so such clashes appear both ways round.
  const std::vector<Case> cases = {
      {{"dll", "DLL"}, "the same path in the patch folder as entry 0 \"dll\""},
      {{"Game/audio", "game/Audio"}, "the same path"},
      {{"ui/login", "UI//./Login"}, "the same path"},
      {{"Ärger", "ärger"}, "the same path"},
      {{"data", "Data/more"}, "lies in a folder whose path entry 0 \"data\" takes"},
      {{"data/more", "DATA"}, "a folder that entry 0 \"data/more\" lies in"},
      {{"a.bin", "A.bin.TEMP"}, "partial download of entry 0"},
      {{"a.bin.temp", "a.bin"}, "its partial download takes the path of entry 0"},
      {{"Version.txt"}, "own record \"version.txt\""},
      {{"VERSIONFILE.bytes"}, "own record \"versionfile.bytes\""},
      {{"ServerVersion.txt.temp"}, "own record \"serverversion.txt.temp\""},
      {{"./serverversionfile.txt"}, "own record \"serverversionfile.txt\""},
      {{"commit.txt"}, "own record"},
      {{"StartRecord.txt"}, "own record"},
      {{"skippedversion.txt.temp"}, "own record"},
      {{".staging/a.bin"}, "own folder \".staging\""},
      {{".Previous/version.txt"}, "own folder \".previous\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.names.back());
    std::vector<std::shared_ptr<FileVersionData>> entries;
    for (const auto& name : c.names) entries.push_back(Entry(name, {1, 0, 2}));
    WriteList(PatchFilePath::ServerVersionFilePath(), entries);
    try {
      module.UpdateFiles(VersionCode{});
      ADD_FAILURE() << "accepted";
    } catch (const FormatException& error) {
      const std::string message = error.what();
      // The later entry is the one blamed: entry 1 in the pairs, entry 0 where a single name
      // clashes with the patch folder's own records.
      EXPECT_NE(message.find(Format("entry {0}", c.names.size() - 1)), std::string::npos) << message;
      EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
    EXPECT_EQ(*module.PatchMap(), (std::unordered_set<std::string>{"kept"}));
  }
  // Names that only look alike stay apart.
  WriteList(PatchFilePath::ServerVersionFilePath(),
            {Entry("version.txt2", {1, 0, 2}), Entry("ui/version.txt", {1, 0, 2}), Entry("data.temp2", {1, 0, 2}),
             Entry("staging/a", {1, 0, 2}), Entry("a/b", {1, 0, 2}), Entry("a/c", {1, 0, 2})});
  // All six count as newer than the default version. A record's name is only reserved at the top
  // of the patch folder, ".staging" only with its dot, and two files may share the folder "a".
  EXPECT_EQ(module.UpdateFiles(VersionCode{}).size(), 6u);
}

}  // namespace
}  // namespace DarozEzud
