// Documents written by the platform's own serialiser, each with the JSON rendering of its content.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "assets/Asset2AbConfig.h"
#include "assets/Crc2ABConf.h"
#include "assets/ResFileConfig.h"
#include "hotupdate/FileVersionConf.h"
#include "util/NrbfBinder.h"
#include "util/NrbfJson.h"
#include "util/NrbfReader.h"
#include "util/NrbfWriter.h"

namespace {

using namespace DarozEzud;
using Json = NrbfJson::Json;

// Binary mode keeps line-end translation away from the bytes. A file that cannot be opened gives
// an empty vector.
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Trailing line ends are dropped, carriage returns included, so that a JSON file saved with a
// final newline still equals the text Dump returns.
std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// The offset of the first byte where two documents differ, or -1 when they are the same.
std::ptrdiff_t FirstDifference(const std::vector<std::uint8_t>& actual, const std::vector<std::uint8_t>& expected) {
  const std::size_t common = std::min(actual.size(), expected.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (actual[i] != expected[i]) return static_cast<std::ptrdiff_t>(i);
  }
  // With equal common parts, the first extra byte of the longer document counts as the difference:
  // 10 and 12 bytes that agree on the first 10 give 10. An offset says more in a failure message
  // than two unequal byte vectors.
  return actual.size() == expected.size() ? -1 : static_cast<std::ptrdiff_t>(common);
}

struct Fixture {
  std::string name;
  std::vector<std::uint8_t> bytes;
  std::string json;
};

std::vector<Fixture> Fixtures() {
  std::vector<Fixture> fixtures;
  for (const auto& entry : std::filesystem::directory_iterator(DzTest::FixturePath("nrbf"))) {
    // The directory also holds the JSON files, which are picked up through their .bytes partner.
    if (entry.path().extension() != ".bytes") continue;
    auto json = entry.path();
    json.replace_extension(".json");
    fixtures.push_back({entry.path().stem().string(), ReadBytes(entry.path()), ReadText(json)});
  }
  return fixtures;
}

// Typed reading and writing of each record type that a fixture's root may have.
struct RecordKind {
  // The std::function members hide the record type, so one map can hold all the kinds. The second
  // argument is the size of the document in bytes, which Bind takes along with the root.
  std::function<Json(const NrbfValue&, std::size_t)> read;
  std::function<std::vector<std::uint8_t>(const NrbfValue&, std::size_t)> rewrite;
};

template <class R>
RecordKind KindOf() {
  return {[](const NrbfValue& root, std::size_t size) {
            auto record = NrbfBinder::Bind<R>(root, size);
            // A failed bind becomes a JSON string, so the comparison reports a mismatch where a
            // null record would be dereferenced.
            return record ? NrbfJson::FromRecord(*record) : Json("not bound");
          },
          [](const NrbfValue& root, std::size_t size) {
            // Requires a root that binds as R, since the result is dereferenced unchecked. The
            // temporary record and document both live until Write returns, which keeps the
            // reference from Root() valid.
            return NrbfWriter::Write(NrbfBinder::ToDocument(*NrbfBinder::Bind<R>(root, size)).Root());
          }};
}

// Keyed by the "$type" of the fixture's JSON. A fixture whose root is a further class needs an
// entry here, or the lookup in the test below fails.
const std::map<std::string, RecordKind>& Kinds() {
  static const std::map<std::string, RecordKind> kinds{
      {"DarozEzud.FileVersionConf", KindOf<FileVersionConf>()},
      {"DarozEzud.Asset2AbConfig", KindOf<Asset2AbConfig>()},
      {"DarozEzud.Crc2ABConf", KindOf<Crc2ABConf>()},
      {"DarozEzud.ResFileConfig", KindOf<ResFileConfig>()},
  };
  return kinds;
}

TEST(NrbfFixtures, EveryDocumentReadsToItsJsonAndWritesBackByteForByte) {
  const auto fixtures = Fixtures();
  // Without this, an empty fixture directory would let the loop run zero times and the test pass.
  ASSERT_GE(fixtures.size(), 8u);
  for (const Fixture& fixture : fixtures) {
    SCOPED_TRACE(fixture.name);
    const Json expected = Json::parse(fixture.json);
    const NrbfDocument document = NrbfReader::Read(fixture.bytes);
    const NrbfValue& root = document.Root();

    // The document model renders exactly as the JSON beside the document, text included.
    EXPECT_EQ(NrbfJson::Dump(NrbfJson::FromValue(root, fixture.bytes.size())), fixture.json);

    // The kind comes from the expected JSON and not from the document, so a wrongly read root
    // class cannot select its own check.
    const auto kind = Kinds().find(expected["$type"].get<std::string>());
    ASSERT_NE(kind, Kinds().end());
    EXPECT_EQ(kind->second.read(root, fixture.bytes.size()), expected);

    // Our writer makes the platform's record choices: the same content gives the same bytes, from the
    // document model and from our records.
    EXPECT_EQ(FirstDifference(NrbfWriter::Write(root), fixture.bytes), -1);
    EXPECT_EQ(FirstDifference(kind->second.rewrite(root, fixture.bytes.size()), fixture.bytes), -1);
  }
}

TEST(NrbfFixtures, SharedObjectsAndStringsStayShared) {
  const auto bytes = ReadBytes(DzTest::FixturePath("nrbf/filelist_sharedrefs.bytes"));
  // The document is a temporary that is gone after this statement, so the record must not depend
  // on it.
  const auto conf = NrbfBinder::Bind<FileVersionConf>(NrbfReader::Read(bytes).Root(), bytes.size());
  ASSERT_TRUE(conf && conf->DataList);
  const auto& list = *conf->DataList;
  ASSERT_EQ(list.size(), 6u);
  EXPECT_EQ(list[5], nullptr);
  // Stops before index 5, the null entry checked above.
  for (std::size_t i = 1; i < 5; ++i) {
    // Compares the pointers, so equal but separate version objects would fail.
    EXPECT_EQ(list[i]->Version, list[0]->Version) << "entry " << i;
    EXPECT_EQ(list[i]->MD5, list[0]->MD5);
  }

  // Read again into a named document, because the items and identities below refer into it.
  // Identity tells one shared string from two strings with equal text.
  const NrbfDocument document = NrbfReader::Read(bytes);
  const NrbfListItems items = NrbfListItemsOf(document.Root().AsObject().Member("DataList")->AsObject());
  const auto md5 = [&](std::size_t i) { return items.Items->At(i).AsObject().Member("MD5")->Identity(); };
  EXPECT_EQ(md5(0), md5(4));
  EXPECT_TRUE(items.Items->At(0).AsObject().Member("Version")->AsObject().Shared());
}

TEST(NrbfFixtures, ListSlotsPastTheCountAreNotElements) {
  const auto bytes = ReadBytes(DzTest::FixturePath("nrbf/filelist_small.bytes"));
  const NrbfDocument document = NrbfReader::Read(bytes);
  const NrbfValue& root = document.Root();
  const NrbfListItems items = NrbfListItemsOf(root.AsObject().Member("DataList")->AsObject());
  // Four slots hold three elements; the spare slot must not turn up in the bound record as a null
  // entry.
  EXPECT_EQ(items.Items->Length, 4u);
  EXPECT_EQ(items.Count, 3u);
  EXPECT_EQ(NrbfBinder::Bind<FileVersionConf>(root, bytes.size())->DataList->size(), 3u);
}

TEST(NrbfFixtures, ARootOfAnotherClassBindsToNothing) {
  const auto bytes = ReadBytes(DzTest::FixturePath("nrbf/resfilelist.bytes"));
  const NrbfDocument document = NrbfReader::Read(bytes);
  const NrbfValue& root = document.Root();
  EXPECT_EQ(NrbfBinder::Bind<FileVersionConf>(root, bytes.size()), nullptr);
  // The same root binds as its own class, which shows that the null above comes from the class and
  // not from an unreadable document.
  EXPECT_NE(NrbfBinder::Bind<ResFileConfig>(root, bytes.size()), nullptr);
}

}  // namespace
