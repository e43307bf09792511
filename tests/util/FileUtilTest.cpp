/*
 * Checks the file helpers and the file stream on real files in temporary directories. The tests
 * cover sharing and position rules of streams, replacement of whole files, text decoding, searches
 * and renaming. Results are read back through the local Slurp and Names, independent of the
 * functions under test. Two tests need more than one actor: a second thread writes while the test
 * reads, and a forked child is killed in the middle of writing, which ties this code to a POSIX
 * system.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "diagnostics/ConsoleLog.h"
#include "diagnostics/Log.h"
#include "util/DirectoryUtil.h"
#include "util/Exceptions.h"
#include "util/FileStream.h"
#include "util/FileUtil.h"
#include "util/ProjectFileUtil.h"

namespace DarozEzud {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, so a comparison with non-empty text also
// proves that the file exists.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// Lists one level only, without descending, and sorts because the iterator's order is unspecified.
// Comparing the full list also exposes stray temporary files.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The span only points at the text and owns nothing, so the text must outlive the call that uses
// it. String literals do. Their terminating zero is not part of the span.
std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(FileUtilTest, ExistsAnswersForFilesOnlyAndDeleteIsGuarded) {
  DzTest::TempDir dir;
  const std::string file = dir.Write("a.txt", "x");
  EXPECT_TRUE(FileUtil::Exists(file));
  // A directory is not a file, so the answer is false even though the path exists.
  EXPECT_FALSE(FileUtil::Exists(dir.str()));
  EXPECT_FALSE(FileUtil::Exists(dir.str() + "/missing"));
  EXPECT_FALSE(FileUtil::Exists(""));

  EXPECT_NO_THROW(FileUtil::Delete(dir.str() + "/missing"));
  // Even the parent directories are missing here, and Delete still treats it as nothing to do.
  EXPECT_NO_THROW(FileUtil::Delete(dir.str() + "/no/such/dir/file"));
  FileUtil::Delete(file);
  EXPECT_FALSE(fs::exists(file));
}

TEST(FileUtilTest, MoveFileReplacesTheDestinationAndIgnoresAMissingSource) {
  DzTest::TempDir dir;
  const std::string source = dir.Write("new.txt", "new");
  const std::string dest = dir.Write("old.txt", "old");
  FileUtil::MoveFile(source, dest);
  EXPECT_FALSE(fs::exists(source));
  EXPECT_EQ(Slurp(dest), "new");

  // Without a source the call returns early enough that the destination keeps its content; it must
  // not be removed in preparation for the move.
  FileUtil::MoveFile(dir.str() + "/missing.txt", dest);
  EXPECT_EQ(Slurp(dest), "new");

  const std::string another = dir.Write("another.txt", "a");
  EXPECT_THROW(FileUtil::MoveFile(another, dir.str() + "/no/such/dir/x.txt"), DirectoryNotFoundException);
  // A failed move must not cost the source file.
  EXPECT_TRUE(fs::exists(another));
}

TEST(FileUtilTest, OpenWriteKeepsContentStartsAtZeroAndSharesWithNobody) {
  DzTest::TempDir dir;
  const std::string file = dir.Write("temp.bin", "0123456789");
  {
    auto stream = FileUtil::OpenWrite(file);
    EXPECT_EQ(stream->Position(), 0);
    EXPECT_EQ(stream->Length(), 10);
    // The stream opened above is still alive and excludes both a second writer and a plain reader,
    // even within the same process.
    EXPECT_THROW(FileUtil::OpenWrite(file), IOException);
    EXPECT_THROW(FileStream(file, FileMode::Open, FileAccess::Read), IOException);
    // Writing starts at 0, so appending needs an explicit seek. "ab" extends the file from 10 to
    // 12 bytes, and the "X" written at 0 overwrites the "0" alone, leaving the position at 1.
    stream->Seek(0, SeekOrigin::End);
    stream->Write(AsBytes("ab"));
    stream->SetPosition(0);
    stream->Write(AsBytes("X"));
    EXPECT_EQ(stream->Position(), 1);
  }
  // Read only after the block has closed the stream, so the writes have reached the file.
  EXPECT_EQ(Slurp(file), "X123456789ab");

  const std::string fresh = dir.str() + "/fresh.bin";
  // The stream is a temporary and is destroyed at the end of this statement, which closes the file
  // before it is read back.
  FileUtil::OpenWrite(fresh)->Write(AsBytes("new"));
  EXPECT_EQ(Slurp(fresh), "new");
  EXPECT_THROW(FileUtil::OpenWrite(dir.str() + "/no/dir/x.bin"), DirectoryNotFoundException);
  // Opening a directory for writing reports missing access, not a missing file.
  EXPECT_THROW(FileUtil::OpenWrite(dir.str()), UnauthorizedAccessException);
}

TEST(FileStreamTest, ModesFollowThePlatform) {
  DzTest::TempDir dir;
  const std::string file = dir.Write("f.bin", "abcdef");
  // CreateNew insists on a new file and refuses the existing one. Append further down insists on
  // pure write access and rejects ReadWrite as a bad argument.
  EXPECT_THROW(FileStream(file, FileMode::CreateNew, FileAccess::Write), IOException);
  EXPECT_THROW(FileStream(dir.str() + "/missing", FileMode::Open, FileAccess::Read), FileNotFoundException);
  EXPECT_THROW(FileStream(file, FileMode::Append, FileAccess::ReadWrite), ArgumentException);
  {
    FileStream reader(file, FileMode::Open, FileAccess::Read);
    FileStream second(file, FileMode::Open, FileAccess::Read);  // shared readers coexist
    // Six bytes through a buffer of four: the first read gives 4, the second the remaining 2, and
    // the third 0, which marks the end of the file.
    std::uint8_t buffer[4];
    EXPECT_EQ(reader.Read(buffer), 4u);
    EXPECT_EQ(reader.Position(), 4);
    EXPECT_EQ(reader.Read(buffer), 2u);
    EXPECT_EQ(reader.Read(buffer), 0u);
    EXPECT_THROW(reader.Write(AsBytes("x")), NotSupportedException);
    // A position before the start of the file is refused.
    EXPECT_THROW(reader.Seek(-1, SeekOrigin::Begin), IOException);
  }
  {
    FileStream append(file, FileMode::Append, FileAccess::Write);
    // Append begins at the old end, 6. Seeking to 0 would reach content that was there before the
    // stream opened, and is refused.
    EXPECT_EQ(append.Position(), 6);
    EXPECT_THROW(append.Seek(0, SeekOrigin::Begin), IOException);
    append.Write(AsBytes("gh"));
  }
  EXPECT_EQ(Slurp(file), "abcdefgh");
  {
    // Create on an existing file empties it first, hence the length of 0.
    FileStream truncating(file, FileMode::Create, FileAccess::ReadWrite);
    EXPECT_EQ(truncating.Length(), 0);
    truncating.Write(AsBytes("12345"));
    // Five bytes were written, so the position is 5. Cutting the file to 2 pulls the position back
    // to the new end.
    truncating.SetLength(2);
    EXPECT_EQ(truncating.Position(), 2);
    truncating.Close();
    // After Close the stream cannot be queried any more, but closing it again does nothing.
    EXPECT_THROW(truncating.Length(), InvalidOperationException);
    EXPECT_NO_THROW(truncating.Close());
  }
  EXPECT_EQ(Slurp(file), "12");
}

TEST(FileUtilTest, WriteFileReplacesTheWholeContent) {
  DzTest::TempDir dir;
  const std::string text = dir.str() + "/made/on/demand/a.txt";
  // The text overload creates the missing directories made/on/demand. The byte overload does not
  // and throws for a missing parent, as checked below.
  FileUtil::WriteFile(text, std::string_view("a much longer first content"));
  // The second text is much shorter than the first, so leftovers of the old content would show at
  // the end.
  FileUtil::WriteFile(text, std::string_view("short \xE4\xB8\xAD"));
  EXPECT_EQ(Slurp(text), "short \xE4\xB8\xAD");
  EXPECT_EQ(Names(fs::path(text).parent_path()), std::vector<std::string>{"a.txt"}) << "no temporary file is left";

  const std::string bytes = dir.str() + "/b.bin";
  const std::vector<std::uint8_t> data = {0, 1, 2, 0, 255};
  FileUtil::WriteFile(bytes, std::span<const std::uint8_t>(data));
  // The length is given explicitly because the text contains zero bytes and would otherwise end at
  // the first one.
  EXPECT_EQ(Slurp(bytes), std::string("\0\1\2\0\xFF", 5));
  // An empty span is a valid content and leaves a file of zero bytes.
  FileUtil::WriteFile(bytes, std::span<const std::uint8_t>());
  EXPECT_EQ(fs::file_size(bytes), 0u);
  EXPECT_THROW(FileUtil::WriteFile(dir.str() + "/missing/b.bin", std::span<const std::uint8_t>(data)),
               DirectoryNotFoundException);
  EXPECT_THROW(FileUtil::WriteFile(dir.str() + "/made", std::string_view("x")), UnauthorizedAccessException);
}

// The write replaces the file a link points at and leaves the link, and a replaced file keeps its mode.
TEST(FileUtilTest, WriteFileWritesThroughLinksAndKeepsTheMode) {
  DzTest::TempDir dir;
  const std::string target = dir.Write("real/settings.json", "old");
  // Owner-only access differs from the usual default for new files, so a replacement that forgot
  // to carry the mode over would be noticed.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directory(dir.path() / "links");
  // This target is relative and counts from the directory of the link, not from the working
  // directory. The second link leads to the first, so the write has to go through two links, one
  // relative and one absolute.
  fs::create_symlink("../real/settings.json", dir.path() / "links" / "settings.json");
  fs::create_symlink(dir.path() / "links" / "settings.json", dir.path() / "chained.json");
  FileUtil::WriteFile(dir.str() + "/chained.json", std::string_view("new"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "chained.json"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "links" / "settings.json"));
  EXPECT_EQ(Slurp(target), "new");
  EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  // Looks in the directory of the real file rather than in that of the links, since that is where
  // the content is replaced.
  EXPECT_EQ(Names(dir.path() / "real"), std::vector<std::string>{"settings.json"}) << "no temporary file is left";

  const std::string script = dir.Write("run.sh", "#!/bin/sh\n");
  // The execute bits must survive too, or a rewritten script could no longer be started. This time
  // the byte overload is used.
  fs::permissions(script, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  const std::vector<std::uint8_t> body = {'#', '!'};
  FileUtil::WriteFile(script, std::span<const std::uint8_t>(body));
  EXPECT_EQ(fs::status(script).permissions(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);

  // A dangling link: the file it names is created and the link then resolves to it.
  fs::create_symlink("made.txt", dir.path() / "dangling.txt");
  FileUtil::WriteFile(dir.str() + "/dangling.txt", std::string_view("made"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "dangling.txt"));
  EXPECT_EQ(Slurp(dir.str() + "/made.txt"), "made");

  // The link names itself, so no file can ever be reached. The call has to give up with an error
  // instead of following it forever.
  fs::create_symlink("loop.txt", dir.path() / "loop.txt");
  EXPECT_THROW(FileUtil::WriteFile(dir.str() + "/loop.txt", std::string_view("x")), IOException);
}

TEST(FileUtilTest, ReadersNeverSeeAHalfWrittenFile) {
  DzTest::TempDir dir;
  const std::string file = dir.str() + "/state.txt";
  // The two contents differ in both letter and length, so a shortened file or a mixture of both
  // equals neither of them.
  const std::string first(256 * 1024, 'a');
  const std::string second(128 * 1024, 'b');
  FileUtil::WriteFile(file, std::string_view(first));
  std::atomic<bool> done{false};
  std::thread writer([&] {
    // Starts with the shorter text, since 0 is even, and then alternates, so each write changes
    // what a reader gets.
    for (int i = 0; i < 40; ++i) FileUtil::WriteFile(file, std::string_view(i % 2 ? first : second));
    done = true;
  });
  int reads = 0;
  // Reads without pause until the writer has finished, so that reads fall at many different
  // moments of a write.
  while (!done) {
    const std::string seen = Slurp(file);
    ASSERT_TRUE(seen == first || seen == second) << "read " << seen.size() << " bytes";
    ++reads;
  }
  writer.join();
  // Guards against an empty success: had the writer finished before the first read, the loop would
  // have checked nothing.
  EXPECT_GT(reads, 0);
}

// A process killed while it writes a file leaves the old file and nothing else: no temporary file
// piles up in a folder such as the patch folder, kill after kill.
TEST(FileUtilTest, AWriterKilledMidWriteLeavesNoTemporaryFile) {
  DzTest::TempDir dir;
  const std::string file = dir.str() + "/state.bin";
  FileUtil::WriteFile(file, std::string_view("old"));
  // The child process does nothing but rewrite the file and never leaves its loop; only the parent
  // goes on to the checks.
  const pid_t child = fork();
  if (child == 0) {
    // 8 MiB makes a single write long enough for the kill to be likely to land within one.
    const std::string big(8 << 20, 'x');
    while (true) FileUtil::WriteFile(file, std::string_view(big));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // SIGKILL cannot be caught, so no destructor or clean-up code runs in the child.
  kill(child, SIGKILL);
  int status = 0;
  // Waits until the child is really gone before looking at the directory, and collects it so that
  // no zombie process remains.
  waitpid(child, &status, 0);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"state.bin"});
  const std::string kept = Slurp(file);
  // The kill may come before the first replacement is complete or after one, so the old and the
  // full new content are both right. Anything in between is not.
  EXPECT_TRUE(kept == "old" || kept == std::string(8 << 20, 'x')) << kept.size() << " bytes";
}

TEST(FileUtilTest, ReadingMissingFiles) {
  DzTest::TempDir dir;
  const std::string missing = dir.str() + "/missing.txt";
  // The functions differ for a missing file: bytes and lines come back as an empty optional,
  // ReadAllText throws, and ReadFile returns an empty text and creates the file. ReadFile has to
  // come last, because after it the file is no longer missing.
  EXPECT_FALSE(FileUtil::ReadAllBytes(missing).has_value());
  EXPECT_FALSE(FileUtil::ReadAllLines(missing).has_value());
  EXPECT_THROW(FileUtil::ReadAllText(missing), FileNotFoundException);
  EXPECT_THROW(FileUtil::ReadAllText(dir.str() + "/no/dir/x.txt"), DirectoryNotFoundException);
  EXPECT_EQ(FileUtil::ReadFile(missing), "");
  EXPECT_TRUE(fs::exists(missing));
  EXPECT_EQ(fs::file_size(missing), 0u);
}

TEST(FileUtilTest, ReadAllBytesGivesEveryByte) {
  DzTest::TempDir dir;
  std::string content(300000, '\0');
  // Multiplying by 7 and cutting to a byte runs through all 256 values before repeating, zero and
  // the high ones included. Stopping at a zero or changing a byte would therefore show.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  const auto bytes = FileUtil::ReadAllBytes(dir.Write("big.bin", content));
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), content);
}

// The input has its own size next to the pointer so that the byte count does not rest on a
// terminator. text is the decoded whole, and lines the same content split up.
struct TextCase {
  const char* bytes;
  std::size_t size;
  const char* text;
  std::vector<std::string> lines;
};

class ReadTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(ReadTextTest, DecodesUtf8AndSplitsLines) {
  DzTest::TempDir dir;
  const TextCase& c = GetParam();
  const std::string file = dir.Write("t.txt", std::string(c.bytes, c.size));
  EXPECT_EQ(FileUtil::ReadAllText(file), c.text);
  EXPECT_EQ(FileUtil::ReadAllLines(file).value(), c.lines);
}

// Expands to two initialisers, the literal and its length without the closing zero. It works on
// literals only, because sizeof on a pointer would give the size of the pointer.
#define TEXT(literal) literal, sizeof(literal) - 1
// The leading mark EF BB BF is dropped. CR LF counts as one line break, a lone CR or LF as one
// each, so "\r\r\n" gives two empty lines. A break at the very end adds no further line: "a\n" is
// just "a". Literals such as "a\xFF" "b" are split because b would otherwise be read as part of
// the hex number.
INSTANTIATE_TEST_SUITE_P(Cases, ReadTextTest, ::testing::Values(
    TextCase{TEXT(""), "", {}},
    TextCase{TEXT("\xEF\xBB\xBFhello"), "hello", {"hello"}},
    TextCase{TEXT("a\r\nb\nc\rd"), "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
    TextCase{TEXT("a\n"), "a\n", {"a"}},
    TextCase{TEXT("\n\n"), "\n\n", {"", ""}},
    TextCase{TEXT("\r\r\n"), "\r\r\n", {"", ""}},
    TextCase{TEXT("\xE4\xB8\xAD\xE6\x96\x87"), "\xE4\xB8\xAD\xE6\x96\x87", {"\xE4\xB8\xAD\xE6\x96\x87"}},
    // Invalid sequences become U+FFFD, one per broken unit.
    TextCase{TEXT("a\xFF" "b"), "a\xEF\xBF\xBD" "b", {"a\xEF\xBF\xBD" "b"}},
    TextCase{TEXT("\xE4\xB8" "x"), "\xEF\xBF\xBD" "x", {"\xEF\xBF\xBD" "x"}},
    TextCase{TEXT("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", {"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}}));
#undef TEXT

TEST(FileUtilTest, SearchAllFileReportsMatchesOwnFilesFirst) {
  DzTest::TempDir dir;
  dir.Write("b/deep.bytes", "12");
  dir.Write("a.bytes", "1");
  dir.Write("c.txt", "123");
  dir.Write("a.tar.bytes", "");

  std::vector<std::pair<std::string, std::string>> found;
  FileUtil::SearchAllFile(dir.str(), ".bytes", [&](const std::string& name, const std::string& path) {
    found.emplace_back(name, path);
  });
  // The callback gets the name without its last extension, so a.tar.bytes is reported as a.tar.
  // c.txt does not match. Files of the directory itself come before those of b.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"a", dir.str() + "/a.bytes"}, {"a.tar", dir.str() + "/a.tar.bytes"}, {"deep", dir.str() + "/b/deep.bytes"}};
  EXPECT_EQ(found, expected);

  std::vector<FileEntry> entries;
  FileUtil::SearchAllFile(dir.str(), "", [&](const FileEntry& file) { entries.push_back(file); });
  // All four files are found this time. deep.bytes is last, at index 3, because it is the only one
  // in a subdirectory.
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[3].Name, "deep.bytes");
  EXPECT_EQ(entries[3].Length, 2);
  // Compared with the canonical path, since the temporary directory may itself be reached through
  // a link.
  EXPECT_EQ(entries[3].DirectoryName, fs::canonical(dir.path() / "b").string());
  EXPECT_EQ(entries[3].FullName, fs::canonical(dir.path() / "b" / "deep.bytes").string());

  // A null callback is tolerated, but a missing directory still throws.
  EXPECT_NO_THROW(FileUtil::SearchAllFile(dir.str(), "", FileUtil::NameAction()));
  EXPECT_THROW(FileUtil::SearchAllFile(dir.str() + "/missing", "", FileUtil::NameAction()), DirectoryNotFoundException);
}

TEST(FileUtilTest, WalksDoNotFollowLinkedDirectoriesAndSaySo) {
  DzTest::TempDir dir;
  dir.Write("inner/a.txt", "a");
  dir.Write("inner/B.TXT", "b");
  // The link leads back to the top of the tree, so a walk that followed it would meet itself again
  // and again.
  fs::create_directory_symlink(dir.path(), dir.path() / "inner" / "loop");
  Log::SetSink(std::make_shared<ConsoleLog>());
  DzTest::ConsoleCapture console;
  const std::string warning = "[Warn] Skipped the linked directory " + dir.str() + "/inner/loop";
  int count = 0;
  FileUtil::SearchAllFile(dir.str(), "", [&](const std::string&, const std::string&) { ++count; });
  // Each of the two files is reported exactly once.
  EXPECT_EQ(count, 2);
  EXPECT_EQ(console.Contains(warning), DZ_LOG_HAS_WARN == 1);
  console.Clear();
  FileUtil::FileName2Lower(dir.str());
  // Skipping the link must not stop the renaming of the real files beside it.
  EXPECT_TRUE(fs::exists(dir.path() / "inner" / "b.txt"));
  EXPECT_EQ(console.Contains(warning), DZ_LOG_HAS_WARN == 1);
  Log::SetSink(nullptr);
}

TEST(FileUtilTest, FileName2LowerRenamesFilesButNotDirectories) {
  DzTest::TempDir dir;
  const std::string single = dir.Write("One.TXT", "1");
  // The path may name a single file, as here, or a directory whose whole tree is renamed, as
  // below.
  FileUtil::FileName2Lower(single);
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"one.txt"});

  dir.Write("Tree/Sub/Deep.PNG", "d");
  dir.Write("Tree/Top.Bytes", "t");
  // The name begins with a capital letter outside ASCII, so lower-casing has to work on characters
  // and not on single bytes.
  dir.Write("Tree/\xC3\x84pfel.TXT", "u");
  FileUtil::FileName2Lower(dir.str() + "/Tree");
  // "Sub" keeps its capital because directories are left alone. It sorts first as capitals come
  // before small letters, and the non-ASCII name sorts last.
  EXPECT_EQ(Names(dir.path() / "Tree"), (std::vector<std::string>{"Sub", "top.bytes", "\xC3\xA4pfel.txt"}));
  EXPECT_EQ(Names(dir.path() / "Tree" / "Sub"), std::vector<std::string>{"deep.png"});

  // A lower-case twin is never overwritten.
  dir.Write("Clash/A.txt", "upper");
  // The two files can exist side by side only on a file system that tells upper from lower case.
  dir.Write("Clash/a.txt", "lower");
  EXPECT_THROW(FileUtil::FileName2Lower(dir.str() + "/Clash/A.txt"), IOException);
  EXPECT_EQ(Slurp(dir.str() + "/Clash/A.txt"), "upper");
  EXPECT_EQ(Slurp(dir.str() + "/Clash/a.txt"), "lower");

  testing::internal::CaptureStdout();
  FileUtil::FileName2Lower(dir.str() + "/missing");
  // For a path that is neither file nor directory the function prints this word to standard output
  // and does not throw.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "wrong");
}

TEST(ProjectFileUtilTest, PathsHangFromTheWorkingDirectory) {
  const std::string cwd = fs::current_path().string();
  EXPECT_EQ(DirectoryUtil::ProjectDirectory(), cwd);
  EXPECT_EQ(ProjectFileUtil::GetFile("x/y.txt"), cwd + "/x/y.txt");

  // The process id in the name keeps test runs apart that share a working directory.
  const std::string name = "dz-project-test-" + std::to_string(::getpid());
  EXPECT_FALSE(ProjectFileUtil::Exists(name + "/f.txt"));
  EXPECT_FALSE(DirectoryUtil::ExistInProject(name));
  DirectoryUtil::CreateInProject(name + "/sub");
  // The stream is a temporary, closed at the end of the statement, so the file is in place before
  // it is looked for.
  std::ofstream(cwd + "/" + name + "/f.txt") << "x";
  EXPECT_TRUE(DirectoryUtil::ExistInProject(name + "/sub"));
  EXPECT_TRUE(ProjectFileUtil::Exists(name + "/f.txt"));
  // These entries lie in the working directory itself, where no TempDir removes them.
  fs::remove_all(cwd + "/" + name);
}

}  // namespace
}  // namespace DarozEzud
