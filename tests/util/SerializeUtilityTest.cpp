// The serialisation utilities: files in and out, the neutral result and the log line of each failure.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "assets/ResFileConfig.h"
#include "diagnostics/ConsoleLog.h"
#include "diagnostics/Log.h"
#include "hotupdate/FileVersionConf.h"
#include "util/BinaryUtility.h"
#include "util/NrbfJson.h"
#include "util/SerializeUtility.h"

namespace {

using namespace DarozEzud;
using Bytes = std::vector<std::uint8_t>;

// Stream buffer iterators take the bytes as they are, without skipping white space. A file that
// cannot be opened gives an empty vector, so callers check size or content.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

FileVersionConf Sample() {
  // The list is used without being created first, so a default FileVersionConf must already hold
  // one.
  FileVersionConf conf;
  conf.DataList->push_back(std::make_shared<FileVersionData>(
      FileVersionData{42, "0123456789abcdef0123456789abcdef", "ui_login", std::make_shared<VersionCode>(VersionCode{1, 0, 2})}));
  return conf;
}

// Log lines go to the console only, where the tests read them; text assets come from a map.
class SerializeUtilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetSink(std::make_shared<ConsoleLog>());
    // The loader captures this fixture and is held by SerializeUtility outside it, so TearDown has
    // to remove it before the fixture goes away. No value means there is no such asset, which
    // differs from an asset with no bytes.
    SerializeUtility::SetTextAssetLoader([this](const std::string& path) -> std::optional<Bytes> {
      const auto it = assets.find(path);
      if (it == assets.end()) return std::nullopt;
      return it->second;
    });
  }
  // Sink and loader are shared by the whole process; leaving them set would carry this fixture's
  // state into later tests.
  void TearDown() override {
    SerializeUtility::SetTextAssetLoader(nullptr);
    Log::SetSink(nullptr);
  }

  std::map<std::string, Bytes> assets;
  DzTest::TempDir dir;
  DzTest::ConsoleCapture console;
};

TEST_F(SerializeUtilityTest, BinaryFilesRoundTripAndReplaceWhatWasThere) {
  // The old content is far longer than the new document, so a write that did not truncate would
  // leave a tail of 'x'. The size check below, under 1000 bytes against 100000, catches that.
  const std::string path = dir.Write("list.bytes", std::string(100000, 'x'));
  BinaryUtility::Write(path, Sample());
  const auto back = BinaryUtility::Read<FileVersionConf>(path);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(NrbfJson::FromRecord(*back), NrbfJson::FromRecord(Sample()));
  EXPECT_LT(ReadFile(path).size(), 1000u);

  ASSERT_TRUE(SerializeUtility::BinarySerialize(path, Sample()));
  // This reads through the overload that takes bytes, while the check above used the one that
  // takes a path.
  EXPECT_NE(BinaryUtility::Read<FileVersionConf>(ReadFile(path)), nullptr);
  EXPECT_TRUE(console.Lines().empty());
}

// BinaryUtility::Read returns null without a log line in both cases, so a caller cannot tell a
// missing file from a document of another class.
TEST_F(SerializeUtilityTest, QuietNoneForAMissingFileOrARootOfAnotherClass) {
  EXPECT_EQ(BinaryUtility::Read<FileVersionConf>(dir.str() + "/missing.bytes"), nullptr);
  EXPECT_EQ(BinaryUtility::Read<FileVersionConf>(ReadFile(DzTest::FixturePath("nrbf/resfilelist.bytes"))), nullptr);
  EXPECT_TRUE(console.Lines().empty());
}

// An empty file counts as damaged and is logged, unlike a missing one. Bytes and file must give
// the same message.
TEST_F(SerializeUtilityTest, EmptyOrDamagedBytesLogTheFaultOnly) {
  EXPECT_EQ(BinaryUtility::Read<FileVersionConf>(Bytes{}), nullptr);
  EXPECT_EQ(BinaryUtility::Read<FileVersionConf>(dir.Write("empty.bytes", "")), nullptr);
  const auto texts = console.Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "[Error] BinaryUtility error : Attempting to deserialize an empty stream.");
  EXPECT_EQ(texts[1], texts[0]);
}

// A file streams into its records in steps; one cut short, or in a layout the stream leaves to the
// document model, reads as its bytes read.
TEST_F(SerializeUtilityTest, AFileReadsAsItsBytes) {
  // The large fixture makes the file path read in several steps; its result must equal the one
  // from reading the same bytes in memory.
  const Bytes whole = ReadFile(DzTest::FixturePath("nrbf/filelist_20000.bytes"));
  const std::string path = dir.Write("list.bytes", std::string(whole.begin(), whole.end()));
  const auto fromFile = BinaryUtility::Read<FileVersionConf>(path);
  ASSERT_NE(fromFile, nullptr);
  EXPECT_EQ(NrbfJson::FromRecord(*fromFile), NrbfJson::FromRecord(*BinaryUtility::Read<FileVersionConf>(whole)));

  // Takes off the end record, adds a string record nothing refers to, and puts the end back. The
  // content is unchanged, but the stream path gives up on such a layout.
  Bytes unreferenced(whole.begin(), whole.end() - 1);
  for (int byte : {6, 0x7F, 0x7F, 0x7F, 0, 1, int{'x'}, 11}) unreferenced.push_back(static_cast<std::uint8_t>(byte));
  const auto later = BinaryUtility::Read<FileVersionConf>(dir.Write("later.bytes", std::string(unreferenced.begin(), unreferenced.end())));
  ASSERT_NE(later, nullptr);
  // The extra record comes after the whole list, so the stream gives up late. All 20000 entries,
  // no more and no fewer, show that the fallback starts over from the beginning and keeps nothing
  // twice.
  EXPECT_EQ(later->DataList->size(), 20000u);
  EXPECT_TRUE(console.Lines().empty());

  // The prefix of 1500000 bytes must be shorter than the fixture, or nothing would be cut. Just
  // one error line may come out, even though a file can be tried by the stream and then by the
  // model.
  EXPECT_EQ(BinaryUtility::Read<FileVersionConf>(dir.Write("cut.bytes", std::string(whole.begin(), whole.begin() + 1500000))), nullptr);
  const auto texts = console.Texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "[Error] BinaryUtility error : End of Stream encountered before parsing was completed.");
}

// The parent directories do not exist and none of the writers creates them. BinaryUtility::Write
// reports the failure only in the log, while the two SerializeUtility calls also return false.
TEST_F(SerializeUtilityTest, WriteFailuresAreLoggedNotRaised) {
  const std::string path = dir.str() + "/no/such/dir/list.bytes";
  BinaryUtility::Write(path, Sample());
  EXPECT_FALSE(SerializeUtility::BinarySerialize(path, Sample()));
  EXPECT_FALSE(SerializeUtility::XmlSerialize(path, Sample()));
  const auto texts = console.Texts();
  // Asserted before indexing, so a missing line fails the test and does not read past the end. The
  // lines stand in the order of the three calls.
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_TRUE(texts[0].starts_with("[Error]  [Exception] DarozEzud::DirectoryNotFoundException: Could not find a part of the path"))
      << texts[0];
  EXPECT_TRUE(texts[1].starts_with("[Error] 此类无法转换成二进制 DarozEzud.FileVersionConf,DarozEzud::DirectoryNotFoundException"))
      << texts[1];
  EXPECT_TRUE(texts[2].starts_with("[Error] 此类无法转换成xml DarozEzud.FileVersionConf,DarozEzud::DirectoryNotFoundException"))
      << texts[2];
}

TEST_F(SerializeUtilityTest, XmlFilesRoundTripWithAByteOrderMarkAndNoNamespaces) {
  const std::string path = dir.str() + "/conf.xml";
  ASSERT_TRUE(SerializeUtility::XmlSerialize(path, Sample()));
  const Bytes bytes = ReadFile(path);
  ASSERT_GE(bytes.size(), 3u);
  // The file must begin with the three bytes of the UTF-8 byte order mark.
  EXPECT_EQ((Bytes{bytes[0], bytes[1], bytes[2]}), (Bytes{0xEF, 0xBB, 0xBF}));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("xmlns"), std::string::npos);

  const auto back = SerializeUtility::XmlDeserialize<FileVersionConf>(path);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(NrbfJson::FromRecord(*back), NrbfJson::FromRecord(Sample()));
  // The overload without a type returns the record in a std::any. It holds a shared_ptr to the
  // record, so the cast must name exactly that type; another one would throw std::bad_any_cast.
  const std::any erased = SerializeUtility::XmlDeserialize(path, XmlSerializer::For<FileVersionConf>());
  EXPECT_EQ(std::any_cast<std::shared_ptr<FileVersionConf>>(erased)->DataList->size(), 1u);
  // These bytes still carry the byte order mark, so ReadXml has to accept it.
  EXPECT_NE(SerializeUtility::ReadXml<FileVersionConf>(bytes), nullptr);
  EXPECT_TRUE(console.Lines().empty());
}

TEST_F(SerializeUtilityTest, XmlReadFailuresLogTheirPlace) {
  const std::string missing = dir.str() + "/missing.xml";
  EXPECT_EQ(SerializeUtility::XmlDeserialize<FileVersionConf>(missing), nullptr);
  // In the type-erased form a failure is an empty any, not an any that holds a null pointer.
  EXPECT_FALSE(SerializeUtility::XmlDeserialize(missing, XmlSerializer::For<FileVersionConf>()).has_value());
  EXPECT_EQ(SerializeUtility::ReadXml<FileVersionConf>(Bytes{'<', 'x'}), nullptr);
  // Well-formed XML with another root element is a logged failure, whereas BinaryUtility::Read
  // stays quiet about a root of another class.
  const std::string other = dir.Write("other.xml", "<ResFileConfig/>");
  EXPECT_EQ(SerializeUtility::XmlDeserialize<FileVersionConf>(other), nullptr);
  const auto texts = console.Texts();
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_TRUE(texts[0].starts_with("[Error] 此xml无法转成二进制: " + missing + ",DarozEzud::FileNotFoundException")) << texts[0];
  EXPECT_TRUE(texts[1].starts_with("[Error] 此xml无法转成二进制: " + missing + ",")) << texts[1];
  EXPECT_TRUE(texts[2].starts_with("[Error] ReadXml exception : DarozEzud::SerializationException: There is an error")) << texts[2];
  EXPECT_NE(texts[3].find("<ResFileConfig> was not expected"), std::string::npos) << texts[3];
}

TEST_F(SerializeUtilityTest, TextAssetsReadAsXmlOrBinary) {
  const std::string xml = XmlSerializer::ToXml(Sample());
  // The map is searched with the exact path given to SerializeUtility, so a key works with a
  // directory, with an extension or with neither.
  assets["Configs/conf.xml"] = Bytes(xml.begin(), xml.end());
  assets["VersionFile.bytes"] = ReadFile(DzTest::FixturePath("nrbf/filelist_small.bytes"));
  assets["FileList"] = ReadFile(DzTest::FixturePath("nrbf/resfilelist.bytes"));
  // Three bytes that are neither XML nor a complete binary document, so both readers must fail on
  // them.
  assets["Broken"] = Bytes{0, 1, 2};

  EXPECT_EQ(SerializeUtility::XmlDeserializeRun<FileVersionConf>("Configs/conf.xml")->DataList->size(), 1u);
  EXPECT_EQ(SerializeUtility::BinaryDeserialize<FileVersionConf>("VersionFile.bytes")->DataList->size(), 3u);
  EXPECT_EQ(SerializeUtility::BinaryDeserialize<ResFileConfig>("FileList")->FileList->size(), 3u);
  EXPECT_TRUE(console.Lines().empty());

  EXPECT_EQ(SerializeUtility::XmlDeserializeRun<FileVersionConf>("Missing"), nullptr);
  EXPECT_EQ(SerializeUtility::BinaryDeserialize<FileVersionConf>("FileList"), nullptr);
  EXPECT_EQ(SerializeUtility::BinaryDeserialize<FileVersionConf>("Broken"), nullptr);
  EXPECT_EQ(SerializeUtility::XmlDeserializeRun<FileVersionConf>("Broken"), nullptr);
  // Four failing calls give four lines in call order: the missing asset, the root of another
  // class, then the broken bytes read as binary and as XML.
  const auto texts = console.Texts();
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[0], "[Error] cant load TextAsset: Missing");
  // Unlike BinaryUtility.Read, a root of another class is a failure here.
  EXPECT_TRUE(texts[1].starts_with("[Error] load TextAsset exception: FileList,DarozEzud::InvalidCastException: Unable to cast "
                                   "object of type 'DarozEzud.ResFileConfig' to type 'DarozEzud.FileVersionConf'."))
      << texts[1];
  EXPECT_TRUE(texts[2].starts_with("[Error] load TextAsset exception: Broken,DarozEzud::SerializationException")) << texts[2];
  EXPECT_TRUE(texts[3].starts_with("[Error] load TextAsset exception: Broken,DarozEzud::SerializationException")) << texts[3];
}

}  // namespace
