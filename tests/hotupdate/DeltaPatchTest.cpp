// Deltas and their index on their own: a delta applied to its base gives the target byte for byte, and
// what a hostile server could send instead (a damaged or truncated delta, one that writes too much, one
// that asks for a window above the cap, an index naming paths outside the patch folder) is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TestHttpServer.h"
#include "TestSupport.h"
#include "hotupdate/DeltaIndex.h"
#include "hotupdate/ZstdDelta.h"

namespace DarozEzud {
namespace {

namespace fs = std::filesystem;
using DzTest::TestHttpServer;

// Copies by length, not up to a NUL, so binary strings survive and an empty string gives an empty
// vector.
std::vector<std::byte> Bytes(const std::string& text) {
  const auto* begin = reinterpret_cast<const std::byte*>(text.data());
  return {begin, begin + text.size()};
}

// Truncates, so a later call in the same test replaces the earlier base or delta. The stream
// closes on return, so the next reader of the path sees all the bytes.
void Write(const fs::path& file, const std::vector<std::byte>& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// ZstdDelta::Apply works on files, so the fixture keeps "base", "delta" and "out" side by side in
// its own temporary folder. The strings `base` and `target` are the same data in memory, used to
// make deltas and to judge the output.
class ZstdDeltaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base = TestHttpServer::RandomBytes(400000, 7);
    target = base;
    // One entry of a bundle rewritten, and a block moved far from where it was.
    target.replace(200000, 8000, TestHttpServer::RandomBytes(8000, 8));
    // The replacement above is as long as what it replaces, so the target is 400000 + 30000 =
    // 430000 bytes. This tail already exists at the start of the base.
    target += base.substr(0, 30000);
    Write(dir.path() / "base", Bytes(base));
  }
  // `size` is the listed size of the target, not of the delta. Whatever lies at "base" at the time
  // of the call is the base, so a test that wants another one writes it first. The default cap is
  // 256 MiB.
  ZstdDelta::Applied Apply(const std::vector<std::byte>& delta, std::int64_t size, std::int64_t cap = 256LL << 20) {
    Write(dir.path() / "delta", delta);
    return ZstdDelta::Apply((dir.path() / "base").string(), (dir.path() / "delta").string(), (dir.path() / "out").string(),
                            size, cap);
  }

  DzTest::TempDir dir;
  std::string base, target;
};

TEST_F(ZstdDeltaTest, ADeltaAppliedToItsBaseGivesTheTargetExactly) {
  const auto delta = ZstdDelta::Make(Bytes(base), Bytes(target));
  // The 8000 new random bytes hardly compress, so the delta is a little over 8000 bytes. The limit
  // of 12000 leaves room for the frame's overhead but not for the moved block of 30000 bytes,
  // which therefore has to be found in the base.
  EXPECT_LT(delta.size(), 12000u) << "only the rewritten entry travels";
  const auto applied = Apply(delta, static_cast<std::int64_t>(target.size()));
  ASSERT_TRUE(applied.ok) << applied.error;
  // Apply reports the digest of what it wrote; the next line compares the file itself, so a right
  // digest over a wrong file would still show.
  EXPECT_EQ(applied.md5, TestHttpServer::Md5Hex(target));
  EXPECT_TRUE(Read(dir.path() / "out") == target);

  // An empty base and an empty target are deltas like any other.
  Write(dir.path() / "base", {});
  // Made against an empty base, so it only fits the base file just emptied above.
  const auto fromNothing = ZstdDelta::Make({}, Bytes(target));
  ASSERT_TRUE(Apply(fromNothing, static_cast<std::int64_t>(target.size())).ok);
  EXPECT_TRUE(Read(dir.path() / "out") == target);
  // Even for nothing to nothing, Make gives a real frame. That sets it apart from the delta of
  // zero bytes in the hostile table, which is refused as no frame at all.
  const auto toNothing = ZstdDelta::Make({}, {});
  const auto empty = Apply(toNothing, 0);
  ASSERT_TRUE(empty.ok) << empty.error;
  EXPECT_EQ(empty.md5, TestHttpServer::Md5Hex(""));
}

TEST_F(ZstdDeltaTest, HostileDeltasAreRefusedAndLeaveNoOutput) {
  const auto good = ZstdDelta::Make(Bytes(base), Bytes(target));
  const auto size = static_cast<std::int64_t>(target.size());
  auto flipped = good;
  // XOR with a non-zero value is sure to change the byte, whatever it was.
  flipped[flipped.size() / 2] ^= std::byte{0x5a};
  auto truncated = good;
  truncated.resize(truncated.size() - 10);
  auto trailing = good;
  // A second whole frame follows the first. The zstd format allows frames in a row, so a decoder
  // that simply read on would accept this; a delta has to be exactly one frame.
  trailing.insert(trailing.end(), good.begin(), good.end());
  // A frame that declares a 1 GiB window (window descriptor: exponent 20), as a server could send to make
  // a device reserve it, followed by one raw block of one byte.
  const std::vector<std::byte> wide = {std::byte{0x28}, std::byte{0xb5}, std::byte{0x2f}, std::byte{0xfd}, std::byte{0x00},
                                       std::byte{0xa0}, std::byte{0x09}, std::byte{0x00}, std::byte{0x00}, std::byte{'x'}};
  // The window is 1 KiB shifted by the exponent: 2^(10 + 20) = 2^30. Checking this first shows
  // that the header is readable, so the refusal below is due to the window and not to a malformed
  // frame.
  ASSERT_EQ(ZstdDelta::DeclaredWindow(wide), 1LL << 30);

  struct Case {
    const char* name;
    std::vector<std::byte> delta;
    std::int64_t size;
    std::int64_t cap;
    // A piece of the expected error text, so that a case cannot pass by being refused for another
    // reason.
    const char* why;
  };
  // Each row spoils one thing. The rows with size - 1 and size + 1 use the good delta and move
  // only the listed size, 430000, by one byte. The wide frame is listed with its true size of 1,
  // so only its 2^30 window exceeds the 2^28 cap. In the last row the 400000-byte base is larger
  // than the cap of 300000.
  const std::vector<Case> cases = {
      {"damaged", flipped, size, 256LL << 20, ""},
      {"truncated", truncated, size, 256LL << 20, ""},
      {"bytes after the frame", trailing, size, 256LL << 20, "after its frame"},
      {"not zstd", Bytes("plain text, not a delta at all"), size, 256LL << 20, "no zstd frame"},
      {"empty", {}, size, 256LL << 20, "no zstd frame"},
      {"writes more than listed", good, size - 1, 256LL << 20, "more than the listed size"},
      {"writes less than listed", good, size + 1, 256LL << 20, "fewer bytes"},
      {"window above the cap", wide, 1, 256LL << 20, "window"},
      {"base above the cap", good, size, 300000, "larger than the delta window"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto applied = Apply(c.delta, c.size, c.cap);
    EXPECT_FALSE(applied.ok);
    EXPECT_NE(applied.error.find(c.why), std::string::npos) << applied.error;
    // Output left by one case would also fail the later ones, as the folder is shared by the whole
    // table.
    EXPECT_FALSE(fs::exists(dir.path() / "out"));
  }
  // The delta file on disk is still the last case's, which is the good one, so the missing base is
  // the only thing wrong here. A new last row with another delta would change that.
  EXPECT_FALSE(ZstdDelta::Apply((dir.path() / "no base").string(), (dir.path() / "delta").string(),
                                (dir.path() / "out").string(), size, 256LL << 20)
                   .ok);
}

TEST(DeltaIndexTest, AnIndexReadsBackAndHostileIndexesAreRefusedWhole) {
  const std::string md5a(32, 'a'), md5b(32, 'b'), md5c(32, 'c');
  // The fields are the name, the base's digest, the delta's size, the delta's own digest and the
  // target's digest. The first name holds a space and non-ASCII letters, which must survive the
  // text form.
  const DeltaIndex index({{"ui/背包 bag", md5a, 812, md5b, md5c}, {"dll", md5b, 423, md5c, md5a}});
  std::string error;
  const auto back = DeltaIndex::Parse(index.ToText(), &error);
  ASSERT_TRUE(back) << error;
  ASSERT_EQ(back->Entries().size(), 2u);
  // Name, base digest and target digest must all match; the two lookups further down change one
  // digest at a time.
  const DeltaEntry* found = back->Find("ui/背包 bag", md5a, md5c);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->deltaSize, 812);
  // The base's digest is part of the path, so deltas of one file from several bases can lie side
  // by side.
  EXPECT_EQ(DeltaIndex::RelativePath(*found), "Deltas/" + md5a + "/ui/背包 bag");
  EXPECT_EQ(back->Find("ui/背包 bag", md5b, md5c), nullptr) << "another base has no delta";
  EXPECT_EQ(back->Find("ui/背包 bag", md5a, md5a), nullptr) << "a delta to another target is not this file's";

  const std::string head = std::string(DeltaIndex::Header) + "\n";
  // Builds a line that is right except for the size or name passed in. The name comes last, which
  // lets it contain spaces.
  const auto line = [&](const std::string& size, const std::string& name) {
    return head + md5a + " " + size + " " + md5b + " " + md5c + " " + name + "\n";
  };
  // Each text has one fault. The large size, 4294967296, is 2^32: it fits a 64-bit number, so it
  // has to be refused by a range check and not by a failed conversion.
  const std::vector<std::pair<const char*, std::string>> hostile = {
      {"no header", md5a + " 10 " + md5b + " " + md5c + " a\n"},
      {"empty", ""},
      {"a traversal name", line("10", "../../etc/passwd")},
      {"a traversal inside the name", line("10", "ui/../../outside")},
      {"an absolute name", line("10", "/etc/passwd")},
      {"a backslash", line("10", "ui\\bag")},
      {"no name", line("10", "")},
      {"a negative size", line("-10", "a")},
      {"a size beyond a listed file", line("4294967296", "a")},
      {"a size that is no number", line("12x", "a")},
      {"an upper-case digest", head + std::string(32, 'A') + " 10 " + md5b + " " + md5c + " a\n"},
      {"a short digest", head + "abc 10 " + md5b + " " + md5c + " a\n"},
      {"a missing field", head + md5a + " 10 " + md5b + "\n"},
  };
  for (const auto& [name, text] : hostile) {
    SCOPED_TRACE(name);
    // Cleared so that the message of the case before cannot satisfy the check below.
    error.clear();
    EXPECT_FALSE(DeltaIndex::Parse(text, &error));
    EXPECT_FALSE(error.empty());
  }
  // The version is part of what is signed, so a signature made for the index of 1.0.1 does not fit
  // the same index offered as 1.0.2.
  EXPECT_NE(DeltaIndex::SignedMessage({}, "1.0.1", "Android"), DeltaIndex::SignedMessage({}, "1.0.2", "Android"));
}

}  // namespace
}  // namespace DarozEzud
