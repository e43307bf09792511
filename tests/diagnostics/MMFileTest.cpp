/*
 * Exercises a file-backed buffer by comparing what its accessors report with the raw bytes on
 * disk. The helpers pack and decode an 8-byte header, fill level first and capacity second, which
 * leaves 56 of the 64 bytes for content. Tests seed a file through a temporary directory, open it,
 * write, and then read either through the object or straight from the file. Where console output
 * is checked, the capture is created before the buffer, because opening is what reports damage or
 * failure.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "TestSupport.h"
#include "diagnostics/MMFile.h"
#include "util/Exceptions.h"

namespace {

using DarozEzud::MMFile;
using DarozEzud::MMFileHeader;

constexpr int kCapacity = 64;

using DzTest::ReadFile;

// Packs both values in the machine's own byte order, position at offset 0 and length at offset 4,
// with no range check, so that negative and oversized values can be written as well.
std::string Header(std::int32_t position, std::int32_t length) {
  std::string bytes(8, '\0');
  std::memcpy(bytes.data(), &position, 4);
  std::memcpy(bytes.data() + 4, &length, 4);
  return bytes;
}

// The bytes stay in a named local because Decode gets a bare pointer into them. The file must
// already hold a full header.
MMFileHeader HeaderOnDisk(const std::string& path) {
  const std::string bytes = ReadFile(path);
  return MMFileHeader::Decode(reinterpret_cast<const unsigned char*>(bytes.data()));
}

void Write(MMFile& file, const std::string& text) {
  file.Write(reinterpret_cast<const std::uint8_t*>(text.data()), 0, static_cast<int>(text.size()));
}

TEST(MMFileTest, KeepsItsFillLevelAcrossReopeningAndRefusesOverflow) {
  DzTest::TempDir dir;
  const std::string path = (dir.path() / "buffer.bytes").string();
  {
    MMFile file(path, "code", kCapacity);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(std::filesystem::file_size(path), static_cast<std::uintmax_t>(kCapacity));
    EXPECT_EQ(file.ReadHeader().position, 0);
    EXPECT_EQ(file.ReadHeader().length, kCapacity);
    // The fill level goes from 0 to 6 here and to 6 + 9 = 15 with the next write. The last write
    // starts at offset 2 but has a count of 0, so it must leave 15 unchanged.
    Write(file, "first\n");
    Write(file, "xxsecond\n");
    file.Write(reinterpret_cast<const std::uint8_t*>("xxsecond\n"), 2, 0);
  }
  // The header on disk is current without any flush of the mapping.
  EXPECT_EQ(HeaderOnDisk(path).position, 15);

  MMFile file(path, "code", kCapacity);
  const auto content = file.ReadAll();
  EXPECT_EQ(std::string(content.begin(), content.end()), "first\nxxsecond\n");

  // With 15 of 56 content bytes used, 41 are free. This string has 44, so the exception must
  // report an excess of 3, and the refused write must not move the fill level.
  const std::string big(kCapacity - 8 - 15 + 3, 'b');
  try {
    Write(file, big);
    FAIL() << "an overflowing write was accepted";
  } catch (const DarozEzud::MMFileOverflowException& overflow) {
    EXPECT_EQ(overflow.Length, 3);
    EXPECT_STREQ(overflow.what(), "写入溢出！");
  }
  EXPECT_EQ(file.ReadHeader().position, 15);
  Write(file, big.substr(3));  // exactly fills the content space
  EXPECT_EQ(file.Remaining(), 0);

  // Lowering the fill level to 4 cuts "first" to "firs". A level of 64 is refused next, since it
  // exceeds the 56 content bytes even though it equals the capacity.
  file.WriteHeader({4, kCapacity});
  const auto kept = file.ReadAll();
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "firs");
  EXPECT_THROW(file.WriteHeader({kCapacity, kCapacity}), DarozEzud::ArgumentOutOfRangeException);

  file.Reset();
  EXPECT_EQ(file.ReadHeader().position, 0);
  EXPECT_EQ(file.ReadHeader().length, kCapacity);
  EXPECT_TRUE(file.ReadAll().empty());
}

TEST(MMFileTest, ADamagedHeaderIsTakenAsAnEmptyBufferAndRepaired) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Each row breaks one rule: a level of 64 or -1 lies outside 0 to 56, 4096 is not the capacity,
  // and a level of 40 needs 48 bytes where the file has 18. The last row gives its length
  // explicitly because the literal contains zero bytes.
  const Case cases[] = {
      {"position past the content space", Header(kCapacity, kCapacity) + std::string(kCapacity - 8, 'a')},
      {"negative position", Header(-1, kCapacity) + std::string(kCapacity - 8, 'a')},
      {"wrong length", Header(4, 4096) + std::string(kCapacity - 8, 'a')},
      {"content cut off by a short file", Header(40, kCapacity) + std::string(10, 'a')},
      {"shorter than the header", std::string("\x05\x00\x00", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DzTest::TempDir dir;
    const std::string path = dir.Write("buffer.bytes", c.bytes);
    DzTest::ConsoleCapture console;
    {
      MMFile file(path, "code", kCapacity);
      ASSERT_TRUE(file.IsOpen());
      EXPECT_EQ(file.ReadHeader().position, 0);
      EXPECT_EQ(file.ReadHeader().length, kCapacity);
      EXPECT_TRUE(file.ReadAll().empty());
      Write(file, "fresh\n");
    }
    // Checked after the buffer has closed: the file is back at 64 bytes, and its level is 6 for
    // "fresh\n", so the write started at the beginning of the content space.
    EXPECT_TRUE(console.Contains("damaged header")) << console.Texts().size();
    EXPECT_EQ(std::filesystem::file_size(path), static_cast<std::uintmax_t>(kCapacity));
    EXPECT_EQ(HeaderOnDisk(path).position, 6);
    EXPECT_EQ(HeaderOnDisk(path).length, kCapacity);
  }
}

// Writers place bytes past the fill level and count on zeros there: stale bytes of an earlier version or
// of an emptying cut short go when the buffer opens, and the bytes of an emptied buffer at once.
TEST(MMFileTest, BytesPastTheFillLevelAreZeroAfterOpeningAndEmptying) {
  DzTest::TempDir dir;
  // 52 stale bytes follow the 4 valid ones and fill the content space exactly. Opening must clear
  // those 52 and keep "abc\n"; Reset must clear all 56.
  const std::string stale = std::string(kCapacity - 8 - 4, 's');
  const std::string path = dir.Write("buffer.bytes", Header(4, kCapacity) + "abc\n" + stale);
  MMFile file(path, "code", kCapacity);
  EXPECT_EQ(ReadFile(path).substr(8), "abc\n" + std::string(stale.size(), '\0'));
  file.Reset();
  EXPECT_EQ(ReadFile(path).substr(8), std::string(kCapacity - 8, '\0'));
  EXPECT_EQ(HeaderOnDisk(path).position, 0);
}

// The file has 11 bytes, fewer than the capacity, yet a level of 3 is fully backed by content.
// Being short is therefore no damage in itself, and nothing is logged.
TEST(MMFileTest, ASoundHeaderInAShortFileKeepsItsContent) {
  DzTest::TempDir dir;
  const std::string path = dir.Write("buffer.bytes", Header(3, kCapacity) + "abc");
  DzTest::ConsoleCapture console;
  MMFile file(path, "code", kCapacity);
  const auto content = file.ReadAll();
  EXPECT_EQ(std::string(content.begin(), content.end()), "abc");
  EXPECT_TRUE(console.Lines().empty());
}

TEST(MMFileTest, AFileThatCannotBeMappedReportsOnceAndRefusesAccess) {
  DzTest::TempDir dir;
  // A directory at the buffer's path makes opening it as a file fail without depending on
  // permissions.
  std::filesystem::create_directory(dir.path() / "buffer.bytes");
  DzTest::ConsoleCapture console;
  MMFile file((dir.path() / "buffer.bytes").string(), "code", kCapacity);
  EXPECT_FALSE(file.IsOpen());
  ASSERT_EQ(console.Lines().size(), 1u);
  EXPECT_EQ(console.Lines()[0].severity, Host::LogSeverity::Error);
  EXPECT_THROW(file.ReadHeader(), DarozEzud::InvalidOperationException);
  EXPECT_THROW(file.ReadAll(), DarozEzud::InvalidOperationException);
  try {
    Write(file, "x");
    FAIL() << "a write without a mapping was accepted";
  } catch (const DarozEzud::InvalidOperationException& error) {
    EXPECT_STREQ(error.what(), "存取器尚未初始化");
  }
}

}  // namespace
