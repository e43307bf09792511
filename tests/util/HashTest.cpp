/*
 * Compares the checksum, digest and cipher helpers with published values and with independent
 * calculations. CRC results are checked against a slow bitwise version, and a large MD5 input
 * against the system's md5sum command. Random input comes from fixed seeds, so a failure can be
 * repeated with the same bytes. The MD5 tests also cover files that cannot be read, parallel calls
 * and the digest file written to disk, and a last short test covers the text form of a key object.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "TestSupport.h"
#include "util/CRC32.h"
#include "util/Exceptions.h"
#include "util/MD5Utility.h"
#include "util/NodeKey.h"
#include "util/RC4.h"
#include "util/StringFormat.h"

namespace DarozEzud {
namespace {

namespace fs = std::filesystem;

// The CRC exactly as defined: one table lookup per byte, table entries computed bit by bit.
std::uint32_t BitwiseCrc(std::span<const std::uint8_t> bytes) {
  // Builds one table entry, highest bit first. For n = 1 the register starts as 0x01000000, seven
  // shifts bring it to 0x80000000, and the eighth shifts that bit out and applies the polynomial,
  // so entry 1 is 0x04C11DB7.
  auto entry = [](std::uint32_t n) {
    std::uint32_t reg = n << 24;
    for (int bit = 0; bit < 8; ++bit) reg = (reg & 0x80000000u) ? (reg << 1) ^ 0x04C11DB7u : reg << 1;
    return reg;
  };
  // The register starts with all bits set and is returned without a final inversion, unlike the
  // common zip CRC.
  std::uint32_t reg = 0xFFFFFFFFu;
  for (std::uint8_t b : bytes) reg = entry((reg >> 24) ^ b) ^ (reg << 8);
  return reg;
}

// The standard fixes the output of mt19937 for a given seed, so these bytes are the same on every
// platform.
std::vector<std::uint8_t> RandomBytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

TEST(CRC32Test, CheckValues) {
  EXPECT_EQ(CRC32::GetCRC32("123456789"), 0x0376E6E7u);
  EXPECT_EQ(CRC32::GetCRC32(""), 0xFFFFFFFFu);
  EXPECT_EQ(CRC32::GetCRC32("abc"), 0x9B73448Cu);
  // The configuration bundle is named by this value.
  EXPECT_EQ(CRC32::GetCRC32("asset2AbConfig"), 219901533u);
  // A single byte b yields table[0xFF ^ b] ^ 0xFFFFFF00: table entries 1 and 255.
  EXPECT_EQ(CRC32::GetCRC32(std::vector<std::uint8_t>{0xFE}), 0x04C11DB7u ^ 0xFFFFFF00u);
  // 0xFFFFFF00 is the starting value shifted left by one byte, the part of the register that the
  // table lookup does not replace.
  EXPECT_EQ(CRC32::GetCRC32(std::vector<std::uint8_t>{0x00}), 0xB1F740B4u ^ 0xFFFFFF00u);
  // Text is hashed as its UTF-8 bytes.
  const std::vector<std::uint8_t> utf8 = {0xE4, 0xB8, 0xAD};
  EXPECT_EQ(CRC32::GetCRC32("\xE4\xB8\xAD"), CRC32::GetCRC32(utf8));
}

TEST(CRC32Test, TableLayoutMatchesTheBitwiseDefinition) {
  const std::vector<std::uint8_t> data = RandomBytes(70000, 12345);
  // Every length around the 16-byte stride and every alignment of the start.
  for (std::size_t offset = 0; offset < 16; ++offset) {
    // Lengths up to 99 cover zero to six full strides with every possible remainder. The furthest
    // piece ends at 15 + 99 = 114, well inside the data.
    for (std::size_t length = 0; length < 100; ++length) {
      const std::span<const std::uint8_t> piece(data.data() + offset, length);
      ASSERT_EQ(CRC32::GetCRC32(piece), BitwiseCrc(piece)) << "offset " << offset << " length " << length;
    }
  }
  for (std::uint32_t seed = 0; seed < 20; ++seed) {
    const std::vector<std::uint8_t> block = RandomBytes(1000 + seed * 997, seed);
    ASSERT_EQ(CRC32::GetCRC32(block), BitwiseCrc(block)) << "seed " << seed;
  }
  EXPECT_EQ(CRC32::GetCRC32(data), BitwiseCrc(data));
}

// The digest as the system's md5sum computes it, an implementation independent of ours.
std::string SystemMd5(const std::string& path) {
  // md5sum prints the digest first, so the first 32 characters are enough. If the command yields
  // nothing, the text comes back empty and the comparison fails.
  std::FILE* pipe = ::popen(("md5sum '" + path + "'").c_str(), "r");
  if (pipe == nullptr) return {};
  char digest[33] = {};
  const std::size_t got = std::fread(digest, 1, 32, pipe);
  ::pclose(pipe);
  return std::string(digest, got);
}

TEST(MD5UtilityTest, DigestsOfFiles) {
  DzTest::TempDir dir;
  EXPECT_EQ(MD5Utility::GetFileMD5(dir.Write("empty", "")), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(MD5Utility::GetFileMD5(dir.Write("abc", "abc")), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(MD5Utility::GetFileMD5(dir.Write("million", std::string(1000000, 'a'))),
            "7707d6ae4e027c70eea2a935c2296f21");
  // Larger than one read block, with a ragged end.
  const std::vector<std::uint8_t> big = RandomBytes((3 << 20) + 7, 99);
  const std::string bigPath = dir.Write("big", std::string(big.begin(), big.end()));
  EXPECT_EQ(MD5Utility::GetFileMD5(bigPath), SystemMd5(bigPath));
}

TEST(MD5UtilityTest, FailureGivesEmptyTextAndAFatalLine) {
  DzTest::TempDir dir;
  DzTest::ConsoleCapture console;
  const std::string missing = dir.str() + "/missing.bin";
  // The error does not reach the caller as an exception: an empty digest is the only sign in the
  // return value, and the reason goes to the console.
  EXPECT_EQ(MD5Utility::GetFileMD5(missing), "");
  EXPECT_TRUE(console.Contains("GetMD5HashFromFile() fail,error:Could not find file '" + missing + "'."));
  console.Clear();
  EXPECT_EQ(MD5Utility::GetFileMD5(dir.str()), "");
  EXPECT_TRUE(console.Contains("GetMD5HashFromFile() fail,error:"));
}

TEST(MD5UtilityTest, ConcurrentCallsKeepTheirOwnState) {
  DzTest::TempDir dir;
  std::vector<std::string> paths;
  std::vector<std::string> expected;
  for (std::uint32_t i = 0; i < 8; ++i) {
    const std::vector<std::uint8_t> bytes = RandomBytes(200000 + i * 4099, i);
    paths.push_back(dir.Write("f" + std::to_string(i), std::string(bytes.begin(), bytes.end())));
    // Computed before any thread starts, so these digests cannot be disturbed by parallel calls.
    expected.push_back(MD5Utility::GetFileMD5(paths.back()));
  }
  std::vector<std::string> results(paths.size());
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < paths.size(); ++t) {
    // t is captured by value because the loop goes on changing it. Each thread writes only its own
    // slot in results, so no lock is needed, and a slot stays empty unless a digest differs.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; ++round) {
        const std::string digest = MD5Utility::GetFileMD5(paths[t]);
        if (digest != expected[t]) results[t] = digest;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (const std::string& result : results) EXPECT_EQ(result, "");
}

TEST(MD5UtilityTest, SaveMd5WritesTheDigestBesideTheFile) {
  DzTest::TempDir dir;
  const std::string file = dir.Write("a.bin", "abc");
  // The old content is 42 bytes and the new one 3 + 32 = 35, so a write that did not truncate
  // would leave a visible tail.
  dir.Write("a.bin_md5.dat", "stale content that is longer than a digest");
  MD5Utility::SaveMd5(file);
  EXPECT_EQ(Slurp(dir.str() + "/a.bin_md5.dat"), "\xEF\xBB\xBF" "900150983cd24fb0d6963f7d28e17f72");

  // The second argument replaces the base path, and "_md5.dat" is still appended to it.
  MD5Utility::SaveMd5(file, dir.str() + "/other");
  EXPECT_EQ(Slurp(dir.str() + "/other_md5.dat"), "\xEF\xBB\xBF" "900150983cd24fb0d6963f7d28e17f72");

  DzTest::ConsoleCapture console;
  MD5Utility::SaveMd5(dir.str() + "/missing");
  // An unreadable source still produces a digest file, holding just the byte order mark, so the
  // file's presence does not prove that hashing worked.
  EXPECT_EQ(Slurp(dir.str() + "/missing_md5.dat"), "\xEF\xBB\xBF");
}

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Two digits per byte keep leading zeros: 0x0A becomes "0A", which the expected strings rely on.
std::string Hex(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  for (std::uint8_t b : bytes) text += Format("{0:X2}", b);
  return text;
}

TEST(RC4Test, StandardKeystream) {
  using Velk::NoHotFix::RC4;
  EXPECT_EQ(Hex(RC4::Apply(Bytes("Plaintext"), Bytes("Key"))), "BBF316E8D940AF0AD3");
  EXPECT_EQ(Hex(RC4::Apply(Bytes("pedia"), Bytes("Wiki"))), "1021BF0420");
  EXPECT_EQ(Hex(RC4::Apply(Bytes("Attack at dawn"), Bytes("Secret"))), "459448701A190F4FA514250A38D4");
}

TEST(RC4Test, ApplyingTwiceRestoresEveryByte) {
  using Velk::NoHotFix::RC4;
  std::vector<std::uint8_t> data = RandomBytes(5000, 7);
  // Zero bytes are planted because RC4 combines data and keystream by XOR, so a zero turns into
  // the keystream byte itself and must still be restored.
  for (std::size_t i = 0; i < data.size(); i += 10) data[i] = 0;
  const std::vector<std::uint8_t> original = data;
  const std::vector<std::uint8_t> key = Bytes("k3y");
  const std::vector<std::uint8_t> cipher = RC4::Apply(data, key);
  EXPECT_EQ(data, original) << "the input is not changed";
  EXPECT_NE(cipher, data);
  EXPECT_EQ(RC4::Apply(cipher, key), original);
  EXPECT_TRUE(RC4::Apply({}, key).empty());

  // Keys longer than the state table contribute their first 256 bytes.
  const std::vector<std::uint8_t> longKey = RandomBytes(300, 3);
  // The first 256 of the 300 key bytes must give the same cipher text as the full key, so the last
  // 44 have no effect.
  const std::vector<std::uint8_t> head(longKey.begin(), longKey.begin() + 256);
  EXPECT_EQ(RC4::Apply(data, longKey), RC4::Apply(data, head));
}

TEST(RC4Test, EmptyKeyIsRejected) {
  // RC4 repeats the key to fill its state, which is impossible with no key bytes, so the call
  // throws.
  EXPECT_THROW(Velk::NoHotFix::RC4::Apply(Bytes("data"), {}), ArgumentException);
}

TEST(NodeKeyTest, TextFormIsTheKey) {
  const NodeKey node("key-1", "UI/Login/Background.png");
  EXPECT_EQ(node.AssetPath(), "UI/Login/Background.png");
  EXPECT_EQ(node.ToString(), "key-1");
  // Format must use the object's own text form, which is the key and not the asset path.
  EXPECT_EQ(Format("[{0}]", node), "[key-1]");
}

}  // namespace
}  // namespace DarozEzud
