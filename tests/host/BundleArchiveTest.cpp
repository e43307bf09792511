// The bundle container over hand-made ZIP archives: the forms the direct reader takes and those it leaves
// to libzip read the same bytes, inconsistent archives are refused, and entries read on several workers at
// once come out whole.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "BundleTestData.h"
#include "TestSupport.h"
#include "host/assets/AssetBundle.h"
#include "host/assets/BundleArchive.h"
#include "host/assets/BundleWriter.h"
#include "host/assets/AsyncOperation.h"
#include "host/platform/Clock.h"
#include "host/Player.h"
#include "host/assets/TextAsset.h"

namespace {

using namespace BundleTestData;
using Host::AssetBundle;

// ZIP fields are little-endian, so the low byte goes first; bits above the sixteenth are dropped.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(v & 0xFF);
  out.push_back((v >> 8) & 0xFF);
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void Append(std::vector<std::uint8_t>& out, const std::string& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

// One entry of a hand-made archive, with the ways a writer may differ from the bundle writer and the ways
// an archive may be damaged.
struct ZipEntry {
  std::string name;
  std::string content;        // the entry's bytes once read
  bool deflated = false;      // stored as a deflate stream of one stored block
  bool descriptor = false;    // CRC and sizes after the data, zeros in the local header
  std::uint16_t flags = 0;    // further general-purpose flags
  std::string localExtra;     // raw extra-field bytes of the local header
  std::string centralExtra;   // and of the directory entry
  std::string comment;        // the directory entry's comment
  std::string localName;      // when set, the local header names this instead
  std::uint32_t localCrcFlip = 0;  // XORed into the local header's CRC
};

// An entry as the bundle writer makes it.
ZipEntry Plain(std::string name, std::string content) { return {.name = std::move(name), .content = std::move(content)}; }

// Wraps the content in a single final stored block: the byte 0x01, the length, its complement,
// then the bytes unchanged. The 12 bytes of "hello bundle" become 17, starting 01 0C 00 F3 FF. The
// length field has 16 bits, so content must not exceed 65535 bytes.
std::string Deflated(const std::string& content) {
  std::vector<std::uint8_t> block{0x01};
  Put16(block, static_cast<std::uint32_t>(content.size()));
  Put16(block, static_cast<std::uint32_t>(~content.size() & 0xFFFF));
  Append(block, content);
  return std::string(block.begin(), block.end());
}

// Writes each local header and its data to out while collecting the matching directory entries
// separately, then appends the directory and the end record. Offsets count from the start of the
// archive, so a prefix added afterwards leaves them unchanged. Nothing checks that names, flags or
// sizes agree, which lets the tests build damaged archives.
std::vector<std::uint8_t> BuildZip(const std::vector<ZipEntry>& entries, const std::string& archiveComment = "") {
  std::vector<std::uint8_t> out, directory;
  for (const ZipEntry& e : entries) {
    const std::string stored = e.deflated ? Deflated(e.content) : e.content;
    // The CRC covers the content as read back, not the deflate stream, so it is the same for
    // stored and deflated entries.
    const std::uint32_t crc = Crc32(reinterpret_cast<const std::uint8_t*>(e.content.data()), e.content.size());
    const std::uint16_t flags = static_cast<std::uint16_t>(e.flags | (e.descriptor ? 0x0008 : 0));
    const auto offset = static_cast<std::uint32_t>(out.size());
    // One lambda writes both header kinds because most of their fields run in the same order; the
    // directory form adds the version made by, the comment length, disk and attribute fields, and
    // the local header's offset.
    auto header = [&](std::vector<std::uint8_t>& to, bool central) {
      // Only the local header is zeroed for a descriptor entry; the directory still carries the
      // real CRC and sizes.
      const bool zeros = !central && e.descriptor;
      const std::string& name = !central && !e.localName.empty() ? e.localName : e.name;
      const std::string& extra = central ? e.centralExtra : e.localExtra;
      Put32(to, central ? 0x02014b50 : 0x04034b50);
      if (central) Put16(to, 20);
      Put16(to, 20);
      Put16(to, flags);
      Put16(to, e.deflated ? 8 : 0);
      Put16(to, 0x6000);  // 12:00
      Put16(to, 0x5821);  // 2024-01-01
      // The flip touches the local header alone, so a non-zero value makes it disagree with the
      // directory about the CRC.
      Put32(to, zeros ? 0 : crc ^ (central ? 0 : e.localCrcFlip));
      Put32(to, zeros ? 0 : static_cast<std::uint32_t>(stored.size()));
      Put32(to, zeros ? 0 : static_cast<std::uint32_t>(e.content.size()));
      Put16(to, static_cast<std::uint32_t>(name.size()));
      Put16(to, static_cast<std::uint32_t>(extra.size()));
      if (central) {
        Put16(to, static_cast<std::uint32_t>(e.comment.size()));
        Put16(to, 0);
        Put16(to, 0);
        Put32(to, 0);
        Put32(to, offset);
      }
      Append(to, name);
      Append(to, extra);
      if (central) Append(to, e.comment);
    };
    header(out, false);
    Append(out, stored);
    // The descriptor follows the data directly and supplies the values the local header left at
    // zero.
    if (e.descriptor) {
      Put32(out, 0x08074b50);
      Put32(out, crc);
      Put32(out, static_cast<std::uint32_t>(stored.size()));
      Put32(out, static_cast<std::uint32_t>(e.content.size()));
    }
    header(directory, true);
  }
  // Must be taken before the directory is appended, while the size of out is still the directory's
  // start.
  const auto directoryOffset = static_cast<std::uint32_t>(out.size());
  out.insert(out.end(), directory.begin(), directory.end());
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<std::uint32_t>(entries.size()));
  Put16(out, static_cast<std::uint32_t>(entries.size()));
  Put32(out, static_cast<std::uint32_t>(directory.size()));
  Put32(out, directoryOffset);
  Put16(out, static_cast<std::uint32_t>(archiveComment.size()));
  Append(out, archiveComment);
  return out;
}

// A bundle archive holding `asset` under its name, with the index first.
std::vector<std::uint8_t> BundleOf(const ZipEntry& asset, const std::string& archiveComment = "") {
  // The index records the content's size, not the stored size, so a deflated asset is listed with
  // the size it has after inflating.
  const ZipEntry index = Plain("BundleIndex.json", Index("x", {{asset.name, "TextAsset", asset.content.size()}}));
  return WithReserved(BuildZip({index, asset}, archiveComment));
}

class BundleArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    player.SetClock(std::make_unique<Host::ManualClock>());
    player.Boot("BundleArchiveTest");
  }
  void TearDown() override {
    // Bundles are unloaded while the player is still running, and none is left over for the next
    // test.
    AssetBundle::UnloadAllAssetBundles(true);
    player.Shutdown();
  }
  // Steps frames until the condition holds, giving up after 2000. The manual clock does not wait
  // for real time, so the one-millisecond sleep is what gives the workers time to finish. The
  // ASSERT returns only from this helper; a caller carries on after a failure.
  void StepUntil(const std::function<bool()>& done) {
    for (int frame = 0; frame < 2000 && !done(); ++frame) {
      player.Step(0.016f);
      if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(done());
  }

  // Declared before player, so it is destroyed after it and the directory outlives the player.
  DzTest::TempDir dir;
  Host::Player player;
};

TEST_F(BundleArchiveTest, EveryFormOfASoundArchiveReadsTheSameBytes) {
  const std::string content = "hello bundle";
  // The field is a two-byte id, a two-byte length of 2 and two data bytes. The explicit length of
  // 6 is needed because the literal contains zero bytes, at which a plain C string would stop.
  const std::string padding("\x35\xD9\x02\x00\x00\x00", 6);  // an alignment field as packaging tools add
  struct Case {
    std::string what;
    ZipEntry asset;
    std::string archiveComment;
  };
  const std::vector<Case> cases = {
      {"stored, as the bundle writer makes it", Plain("Assets/a.txt", content), ""},
      {"deflated", {.name = "Assets/a.txt", .content = content, .deflated = true}, ""},
      {"with a data descriptor", {.name = "Assets/a.txt", .content = content, .descriptor = true}, ""},
      {"behind an archive comment", Plain("Assets/a.txt", content), "written by hand"},
      {"with a local extra field the directory lacks", {.name = "Assets/a.txt", .content = content, .localExtra = padding}, ""},
      {"with an entry comment", {.name = "Assets/a.txt", .content = content, .comment = "note"}, ""},
      {"under a UTF-8 name", {.name = "Assets/\xE7\x99\xBB\xE5\xBD\x95.txt", .content = content, .flags = 0x0800}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh capture for each case, so the final emptiness check speaks for this archive alone.
    DzTest::ConsoleCapture console;
    const auto bytes = BundleOf(c.asset, c.archiveComment);
    // Every case writes to the same file name, and the 96 passed here must equal the prefix
    // WithReserved puts before the archive.
    auto bundle = AssetBundle::LoadFromFile(dir.Write("sound", std::string(bytes.begin(), bytes.end())), 0, 96);
    ASSERT_TRUE(bundle) << (console.Lines().empty() ? "" : console.Lines()[0].text);
    auto text = bundle->LoadAsset<Host::TextAsset>(c.asset.name);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), content);
    // The synchronous load above has already created the object, so this request must hand back
    // that same pointer and not a second copy.
    auto request = bundle->LoadAssetAsync<Host::TextAsset>(c.asset.name);
    StepUntil([&] { return request->isDone(); });
    EXPECT_EQ(request->asset(), text) << "the asynchronous load shares the cached object";
    EXPECT_TRUE(console.Lines().empty());
    // Unloaded before the next case rewrites the file.
    bundle->Unload(true);
  }
}

TEST_F(BundleArchiveTest, InconsistentArchivesAreRefused) {
  const std::string content = "hello bundle";
  const ZipEntry index = Plain("BundleIndex.json", Index("x", {{"Assets/a.txt", "TextAsset", content.size()}}));
  struct Case {
    std::string what;
    std::vector<std::uint8_t> bytes;
  };
  // Both headers of the asset claim 80 bytes, which run into the directory behind its 12.
  auto grown = WithReserved(BuildZip({index, Plain("Assets/a.txt", content)}));
  const std::string name = "Assets/a.txt";
  // Searches backwards for the last occurrence of the name, which is the one in the directory,
  // since the asset is the last entry. base() points just past the name; going back over its 12
  // bytes and the 46 fixed bytes of a directory header gives the header's start.
  const auto central = std::search(grown.rbegin(), grown.rend(), name.rbegin(), name.rend()).base() -
                       static_cast<std::ptrdiff_t>(name.size() + 46);
  // Offsets 20 and 24 are the low bytes of the compressed and uncompressed sizes. Changing 12 to
  // 0x50 gives 80 without touching the upper bytes, which are already zero.
  central[20] = central[24] = 0x50;
  // Skips the reserved prefix and the whole index entry: its 30-byte local header, its name and
  // its content. This holds because the index comes first and has no extra field or descriptor.
  const size_t local = 96 + 30 + index.name.size() + index.content.size();
  // The local header gets the same sizes at its own offsets, 18 and 22, so the two headers agree
  // and the overrun is the inconsistency left to find.
  grown[local + 18] = grown[local + 22] = 0x50;
  const std::vector<Case> cases = {
      {"a local header naming another entry", BundleOf({.name = "Assets/a.txt", .content = content, .localName = "Assets/b.txt"})},
      {"a local header with another CRC", BundleOf({.name = "Assets/a.txt", .content = content, .localCrcFlip = 1})},
      {"a name listed twice", WithReserved(BuildZip({index, Plain("Assets/a.txt", content), Plain("Assets/a.txt", content)}))},
      {"an entry running into the directory", grown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DzTest::ConsoleCapture console;
    EXPECT_FALSE(AssetBundle::LoadFromMemory(c.bytes, 0, 96));
    // Each refusal must log exactly one line, so a second message for the same archive would also
    // fail the test.
    ASSERT_EQ(console.Lines().size(), 1u);
    EXPECT_TRUE(console.Contains("not a bundle archive")) << console.Lines()[0].text;
  }
}

// A large archive is read from its file as assets are asked for, so cutting the file fails the reads
// cleanly; a small one was read whole when it opened and keeps its bytes.
TEST_F(BundleArchiveTest, AFileCutAfterItOpenedFailsTheReadsOfALargeArchive) {
  for (const std::size_t size : {std::size_t{100} * 1024, std::size_t{1000}}) {
    const bool large = size > 64 * 1024;
    SCOPED_TRACE(large ? "large archive" : "small archive");
    Host::BundleWriter writer("x");
    const std::string content(size, 'a');
    writer.Add("Assets/a.txt", "TextAsset", Bytes(content), false);
    std::string error;
    const std::string path = (dir.path() / (large ? "cut-large" : "cut-small")).string();
    ASSERT_TRUE(writer.WriteFile(path, 96, &error)) << error;
    auto bundle = AssetBundle::LoadFromFile(path, 0, 96);
    ASSERT_TRUE(bundle);
    std::filesystem::resize_file(path, 200);
    DzTest::ConsoleCapture console;
    auto text = bundle->LoadAsset<Host::TextAsset>("Assets/a.txt");
    if (large) {
      EXPECT_EQ(text, nullptr);
      EXPECT_TRUE(console.Contains("fewer bytes")) << (console.Lines().empty() ? "" : console.Lines()[0].text);
    } else {
      ASSERT_TRUE(text);
      EXPECT_EQ(text->text(), content);
    }
  }
}

// Small and large assets asked for in one frame, from a file and from a stream: every request completes in a
// later frame with its own bytes, however the loads were shared out among the workers.
TEST_F(BundleArchiveTest, ABurstOfLoadsCompletesWithEveryAssetWhole) {
  Host::BundleWriter writer("burst");
  std::vector<std::string> names, contents;
  for (int i = 0; i < 40; ++i) {
    names.push_back("Assets/Burst/item" + std::to_string(i) + ".txt");
    // Every fourth asset is large, so that the waiting bytes call for more than one worker.
    contents.push_back(std::string(i % 4 == 0 ? 300 * 1024 : 40, static_cast<char>('a' + i % 26)) + std::to_string(i));
    writer.Add(names.back(), "TextAsset", Bytes(contents.back()), false);
  }
  std::string error;
  const auto bytes = writer.Build(96, &error);
  ASSERT_FALSE(bytes.empty()) << error;
  const std::string path = dir.Write("burst", std::string(bytes.begin(), bytes.end()));

  struct MemoryStream final : Host::BundleStream {
    explicit MemoryStream(std::vector<std::uint8_t> data) : bytes(std::move(data)) {}
    std::int64_t Length() override { return static_cast<std::int64_t>(bytes.size()); }
    void Seek(std::int64_t to) override { position = static_cast<std::size_t>(to); }
    std::size_t Read(std::span<std::uint8_t> buffer) override {
      const std::size_t n = std::min(buffer.size(), bytes.size() - std::min(position, bytes.size()));
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(position), n, buffer.begin());
      position += n;
      return n;
    }
    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
  };
  // Left to the workers, shared with the main thread, and with a slice so short that the main thread
  // stops after every batch and posts the rest again.
  const auto slice = Host::AsyncOperation::mainThreadTimeSlice();
  struct Restore {
    std::chrono::microseconds slice;
    ~Restore() { Host::AsyncOperation::set_mainThreadTimeSlice(slice); }
  } restore{slice};
  for (const auto help : {std::chrono::microseconds(0), std::chrono::microseconds(1), slice}) {
    // Fresh bundles each time: a bundle keeps what it loaded and would answer at once.
    const std::vector<std::pair<std::string, std::shared_ptr<AssetBundle>>> sources = {
        {"file", AssetBundle::LoadFromFile(path, 0, 96)},
        {"stream", AssetBundle::LoadFromStream(std::make_unique<MemoryStream>(bytes), 0, 96)},
    };
    for (const auto& [what, bundle] : sources) {
      SCOPED_TRACE(what + ", main thread slice " + std::to_string(help.count()) + " us");
      Host::AsyncOperation::set_mainThreadTimeSlice(help);
      ASSERT_TRUE(bundle);
      std::vector<std::shared_ptr<Host::AssetBundleRequest>> requests;
      for (const auto& name : names) requests.push_back(bundle->LoadAssetAsync<Host::TextAsset>(name));
      for (const auto& request : requests) EXPECT_FALSE(request->isDone()) << "completions come in a later frame";
      StepUntil([&] { return std::all_of(requests.begin(), requests.end(), [](const auto& r) { return r->isDone(); }); });
      for (size_t i = 0; i < requests.size(); ++i) {
        auto text = requests[i]->assetAs<Host::TextAsset>();
        ASSERT_TRUE(text) << names[i];
        EXPECT_EQ(text->text(), contents[i]) << names[i];
      }
      bundle->Unload(true);
    }
  }
}

}  // namespace
