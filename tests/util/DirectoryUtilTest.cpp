/*
 * Runs the directory helpers on real temporary trees and compares what is left on disk, what was
 * thrown and what was logged. Most tests write a small tree, make one call and read the result
 * back through Tree and Slurp, which use the standard library so the code under test does not
 * check itself. Failures come in two kinds: some calls throw, while the copy functions log a
 * message and return. Tests that expect log text hold a console capture around the call.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "TestSupport.h"
#include "diagnostics/ConsoleLog.h"
#include "diagnostics/Log.h"
#include "util/DirectoryUtil.h"
#include "util/Exceptions.h"

namespace DarozEzud {
namespace {

namespace fs = std::filesystem;

// Every file and directory below `root`, as sorted relative paths (directories end with "/").
std::vector<std::string> Tree(const fs::path& root) {
  // The directory iterator gives entries in no fixed order, so they are sorted to make the result
  // comparable with a literal list. "/" sorts before letters, which puts "sub/" ahead of
  // "sub/a.txt".
  std::vector<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string relative = fs::relative(entry.path(), root).string();
    if (entry.is_directory()) relative += '/';
    entries.push_back(relative);
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Opens in binary mode so the bytes are compared without any line-end translation. A file that
// cannot be opened yields an empty string, not an error.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

TEST(DirectoryUtilTest, ExistsCreateAndDelete) {
  DzTest::TempDir dir;
  const std::string nested = dir.str() + "/a/b/c";
  EXPECT_FALSE(DirectoryUtil::Exists(nested));
  // Creates all three missing levels in one call. A second call on the existing directory is
  // accepted further down.
  DirectoryUtil::Create(nested);
  EXPECT_TRUE(DirectoryUtil::Exists(nested));
  EXPECT_NO_THROW(DirectoryUtil::Create(nested));
  // A regular file stands where the parent directory would have to be, so nothing can be created
  // below it. The same path also shows that Exists answers false for a file.
  EXPECT_THROW(DirectoryUtil::Create(dir.Write("file", "x") + "/sub"), IOException);
  EXPECT_FALSE(DirectoryUtil::Exists(dir.str() + "/file"));

  // Delete takes only a directory without entries: "a" still holds "b" and is refused, while the
  // innermost "c" goes. Deleting it a second time is quietly accepted.
  EXPECT_THROW(DirectoryUtil::Delete(dir.str() + "/a"), IOException);
  EXPECT_TRUE(DirectoryUtil::Exists(nested)) << "a directory with entries is kept";
  DirectoryUtil::Delete(nested);
  EXPECT_FALSE(DirectoryUtil::Exists(nested));
  EXPECT_NO_THROW(DirectoryUtil::Delete(nested));
}

TEST(DirectoryUtilTest, IsEmptyMeansNoFileDirectlyInside) {
  DzTest::TempDir dir;
  fs::create_directories(dir.path() / "empty");
  dir.Write("withFile/a.txt", "a");
  dir.Write("onlySub/sub/deep.txt", "d");
  EXPECT_TRUE(DirectoryUtil::IsEmpty(dir.str() + "/empty"));
  EXPECT_FALSE(DirectoryUtil::IsEmpty(dir.str() + "/withFile"));
  // deep.txt lies one level further down and does not count, so a directory can be reported as
  // empty although its tree still holds files.
  EXPECT_TRUE(DirectoryUtil::IsEmpty(dir.str() + "/onlySub"));
  EXPECT_THROW(DirectoryUtil::IsEmpty(dir.str() + "/missing"), DirectoryNotFoundException);
}

// The filter is optional, so "no filter" and "a filter" are distinct inputs. The expected list is
// in the form Tree returns, sorted and with "/" after directories.
struct DeleteDeepCase {
  std::optional<std::string_view> filter;
  std::vector<std::string> remaining;
};

class DeleteDeepTest : public ::testing::TestWithParam<DeleteDeepCase> {};

// The same four files serve each case: a.txt and keep_a.txt at the top, and one of each name
// further down. Both levels are thus checked against one filter.
TEST_P(DeleteDeepTest, DeletesFilesByFilterAndKeepsDirectories) {
  DzTest::TempDir dir;
  dir.Write("a.txt", "");
  dir.Write("keep_a.txt", "");
  dir.Write("sub/a.txt", "");
  dir.Write("sub/deeper/keep_a.txt", "");
  DirectoryUtil::DeleteDeep(dir.str(), GetParam().filter);
  EXPECT_EQ(Tree(dir.path()), GetParam().remaining);
}

// A filter names what to spare, not what to delete: "keep" removes both a.txt files and leaves
// both keep_a.txt files. Without a filter no file is spared. The directories remain in all three
// cases, even when emptied.
INSTANTIATE_TEST_SUITE_P(Filters, DeleteDeepTest, ::testing::Values(
    DeleteDeepCase{std::nullopt, {"sub/", "sub/deeper/"}},
    DeleteDeepCase{std::string_view(""), {"a.txt", "keep_a.txt", "sub/", "sub/a.txt", "sub/deeper/", "sub/deeper/keep_a.txt"}},
    DeleteDeepCase{std::string_view("keep"), {"keep_a.txt", "sub/", "sub/deeper/", "sub/deeper/keep_a.txt"}}));

TEST(DirectoryUtilTest, DeleteDeepOfAMissingDirectoryDoesNothing) {
  // Files beside the missing directory, at its level and in a sibling whose name it begins with, stay,
  // and the directory is not created.
  DzTest::TempDir dir;
  dir.Write("a.txt", "a");
  dir.Write("missing_not/b.txt", "b");
  const std::vector<std::string> before = Tree(dir.path());
  for (const std::optional<std::string_view> filter : {std::optional<std::string_view>(), std::optional<std::string_view>("keep")}) {
    EXPECT_NO_THROW(DirectoryUtil::DeleteDeep(dir.str() + "/missing", filter));
    // The trailing slash is tried as well, since the two spellings of the path could be taken
    // apart differently.
    EXPECT_NO_THROW(DirectoryUtil::DeleteDeep(dir.str() + "/missing/", filter));
    EXPECT_EQ(Tree(dir.path()), before);
  }
}

// A walk that leaves a linked directory out says so at Warn, where the build has that level.
TEST(DirectoryUtilTest, CopiesAndWalksLogEachLinkedDirectoryTheySkip) {
  DzTest::TempDir dir;
  dir.Write("from/a.txt", "a");
  dir.Write("elsewhere/b.txt", "b");
  // The link sits inside the walked directory but leads to a sibling outside it. Following it
  // would reach b.txt.
  fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "from" / "linked");
  Log::SetSink(std::make_shared<ConsoleLog>());
  DzTest::ConsoleCapture console;
  const std::string warning = "[Warn] Skipped the linked directory " + dir.str() + "/from/linked";
  // Each walk runs on the same source. The size is expected to be 1, the single byte of a.txt; a
  // walk that followed the link would count b.txt too and give 2.
  const std::vector<std::pair<std::string, std::function<void()>>> walks = {
      {"CopyAllFiles", [&] { DirectoryUtil::CopyAllFiles(dir.str() + "/from", dir.str() + "/all", ""); }},
      {"Copy", [&] { DirectoryUtil::Copy(dir.str() + "/from", dir.str() + "/copy"); }},
      {"TraverseFileOnFolder", [&] { DirectoryUtil::TraverseFileOnFolder(dir.str() + "/from", {}); }},
      {"GetDirectorySize", [&] { EXPECT_EQ(DirectoryUtil::GetDirectorySize(dir.str() + "/from"), 1); }},
      {"DeleteDeep", [&] { DirectoryUtil::DeleteDeep(dir.str() + "/from", ""); }},
      {"KillEmptyDirectory", [&] { DirectoryUtil::KillEmptyDirectory(dir.str() + "/from"); }},
  };
  for (const auto& [name, walk] : walks) {
    // Drops the previous walk's lines, otherwise one warning would satisfy the check for all the
    // walks after it.
    console.Clear();
    walk();
    // In a build without the Warn level the same check demands that the message is absent, so the
    // test is valid in both kinds of build.
    EXPECT_EQ(console.Contains(warning), DZ_LOG_HAS_WARN == 1) << name;
  }
  // After the deleting walks the file behind the link must still be there, and the copy must hold
  // no entry for the link.
  EXPECT_TRUE(fs::exists(dir.path() / "elsewhere" / "b.txt"));
  EXPECT_FALSE(fs::exists(dir.path() / "all" / "linked"));
  // There is no fixture here to do it, so the test takes its own sink away again.
  Log::SetSink(nullptr);
}

TEST(DirectoryUtilTest, CopyAllFilesFiltersOnlyTheTopLevelAndOverwrites) {
  DzTest::TempDir dir;
  dir.Write("from/x.meta", "m");
  dir.Write("from/x.png", "new");
  dir.Write("from/sub/y.meta", "y");
  dir.Write("from/sub/inner/z.txt", "z");
  dir.Write("to/x.png", "old");
  DzTest::ConsoleCapture console;
  // x.meta at the top is left out while sub/y.meta is copied, which shows where the filter stops
  // applying. The old x.png in the destination is replaced.
  DirectoryUtil::CopyAllFiles(dir.str() + "/from", dir.str() + "/to", ".meta");
  EXPECT_TRUE(console.Lines().empty());
  EXPECT_EQ(Tree(dir.path() / "to"),
            (std::vector<std::string>{"sub/", "sub/inner/", "sub/inner/z.txt", "sub/y.meta", "x.png"}));
  EXPECT_EQ(Slurp(dir.path() / "to" / "x.png"), "new");
}

TEST(DirectoryUtilTest, CopyAllFilesLogsAFailure) {
  DzTest::TempDir dir;
  DzTest::ConsoleCapture console;
  DirectoryUtil::CopyAllFiles(dir.str() + "/missing", dir.str() + "/to");
  // Exactly one line at Error and no exception: callers of CopyAllFiles learn of a failure only
  // through the log.
  ASSERT_EQ(console.Lines().size(), 1u);
  EXPECT_EQ(console.Lines()[0].severity, Host::LogSeverity::Error);
  EXPECT_EQ(console.Lines()[0].text, "复制文件出现异常 : Could not find a part of the path '" + dir.str() + "/missing'.");

  // A destination inside the source would grow without end; it is refused like any other failure.
  console.Clear();
  dir.Write("src/a.txt", "a");
  DirectoryUtil::CopyAllFiles(dir.str() + "/src", dir.str() + "/src/copy");
  EXPECT_TRUE(console.Contains("复制文件出现异常 : Cannot copy the directory"));
  // The refusal comes before anything is written, so not even an empty "copy" directory appears in
  // the source.
  EXPECT_EQ(Tree(dir.path() / "src"), std::vector<std::string>{"a.txt"});
}

TEST(DirectoryUtilTest, CopyCopiesTheDirectoryItself) {
  DzTest::TempDir dir;
  dir.Write("Assets/a.txt", "a");
  dir.Write("Assets/Sub/b.txt", "b");
  DzTest::ConsoleCapture console;
  // Unlike CopyAllFiles, which puts the contents into the destination, this creates a directory
  // named after the source there: Assets becomes out/target/Assets. The missing levels of the
  // destination are made on the way.
  DirectoryUtil::Copy(dir.str() + "/Assets", dir.str() + "/out/target");
  EXPECT_TRUE(console.Lines().empty());
  EXPECT_EQ(Tree(dir.path() / "out"), (std::vector<std::string>{"target/", "target/Assets/", "target/Assets/Sub/",
                                                               "target/Assets/Sub/b.txt", "target/Assets/a.txt"}));
  EXPECT_EQ(Slurp(dir.path() / "out/target/Assets/Sub/b.txt"), "b");

  const std::string source = dir.str() + "/missing";
  const std::string target = dir.str() + "/t2";
  DirectoryUtil::Copy(source, target);
  EXPECT_EQ(console.Texts(), std::vector<std::string>{"无法复制:" + source + "到" + target});

  console.Clear();
  // Source and destination are the same, so the result would have to be Assets/Assets. It is
  // refused with one message, and the tree stays as it was.
  DirectoryUtil::Copy(dir.str() + "/Assets", dir.str() + "/Assets");
  EXPECT_EQ(console.Texts().size(), 1u);
  EXPECT_EQ(Tree(dir.path() / "Assets"), (std::vector<std::string>{"Sub/", "Sub/b.txt", "a.txt"}));
}

TEST(DirectoryUtilTest, TraverseFileOnFolderVisitsOwnFilesBeforeSubDirectories) {
  DzTest::TempDir dir;
  dir.Write("a/inner.txt", "12");
  dir.Write("z.txt", "1");
  dir.Write("b/c/deep.txt", "123");
  std::vector<std::string> seen;
  std::int64_t bytes = 0;
  DirectoryUtil::TraverseFileOnFolder(dir.str(), [&](const FileEntry& file) {
    seen.push_back(file.Name);
    bytes += file.Length;
  });
  // z.txt comes first although it sorts last, because a directory's own files precede its
  // subdirectories. Then follow a and b/c. The lengths 1, 2 and 3 add up to 6.
  EXPECT_EQ(seen, (std::vector<std::string>{"z.txt", "inner.txt", "deep.txt"}));
  EXPECT_EQ(bytes, 6);
  // A null callback is accepted and simply not called, but the directory is still checked, as the
  // next line shows.
  EXPECT_NO_THROW(DirectoryUtil::TraverseFileOnFolder(dir.str(), nullptr));
  EXPECT_THROW(DirectoryUtil::TraverseFileOnFolder(dir.str() + "/missing", nullptr), DirectoryNotFoundException);
}

TEST(DirectoryUtilTest, KillEmptyDirectoryIsASinglePassFromTheTop) {
  DzTest::TempDir dir;
  fs::create_directories(dir.path() / "parent" / "child");
  fs::create_directories(dir.path() / "lonely");
  dir.Write("full/keep.txt", "k");
  DirectoryUtil::KillEmptyDirectory(dir.str());
  // parent is looked at while child is still inside and so is kept; child is removed afterwards,
  // leaving parent empty. lonely had nothing in it and is gone.
  EXPECT_EQ(Tree(dir.path()), (std::vector<std::string>{"full/", "full/keep.txt", "parent/"}));
  EXPECT_TRUE(fs::exists(dir.path())) << "the folder itself stays";
}

TEST(DirectoryUtilTest, GetDirectorySizeSumsTheTree) {
  DzTest::TempDir dir;
  dir.Write("a.bin", std::string(100, 'a'));
  dir.Write("sub/b.bin", std::string(23, 'b'));
  EXPECT_EQ(DirectoryUtil::GetDirectorySize(dir.str()), 123);
  // A missing directory counts as 0 here, where TraverseFileOnFolder throws.
  EXPECT_EQ(DirectoryUtil::GetDirectorySize(dir.str() + "/missing"), 0);
}

}  // namespace
}  // namespace DarozEzud
