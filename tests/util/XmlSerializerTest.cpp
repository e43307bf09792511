// The XML form of records: its shape, and what reading accepts and refuses.
#include <gtest/gtest.h>

#include <string>

#include "assets/Crc2ABConf.h"
#include "hotupdate/FileVersionConf.h"
#include "util/NrbfJson.h"
#include "util/XmlSerializer.h"

namespace {

using namespace DarozEzud;

// The span only views the string. A temporary passed here lives until the end of the full
// expression, which is long enough for the parsing call around it but not for a span kept in a
// variable.
std::span<const std::uint8_t> Bytes(const std::string& text) {
  return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Three entries chosen for their edge cases: one complete with an empty string and markup
// characters, one null in the middle, and one with a negative number, a three-byte UTF-8 character
// and no version.
FileVersionConf Sample() {
  FileVersionConf conf;
  auto version = std::make_shared<VersionCode>(VersionCode{1, 2, 3});
  conf.DataList->push_back(std::make_shared<FileVersionData>(FileVersionData{7, "", "a<b>&c", version}));
  conf.DataList->push_back(nullptr);
  conf.DataList->push_back(std::make_shared<FileVersionData>(FileVersionData{-1, "ff", "\xE8\xA7\x92", nullptr}));
  return conf;
}

TEST(XmlSerializer, WritesThePlatformsShape) {
  const std::string xml = XmlSerializer::ToXml(Sample());
  // Three kinds of nothing are written differently. An empty string becomes an empty element, a
  // null list entry becomes an xsi:nil element so that it keeps its place, and a null Version
  // member is left out entirely. The text starts with the UTF-8 byte order mark.
  EXPECT_EQ(xml,
            "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<FileVersionConf>\n"
            "  <DataList>\n"
            "    <FileVersionData>\n"
            "      <Size>7</Size>\n"
            "      <MD5 />\n"
            "      <Name>a&lt;b&gt;&amp;c</Name>\n"
            "      <Version>\n"
            "        <MaxVer>1</MaxVer>\n"
            "        <MidVer>2</MidVer>\n"
            "        <MinVer>3</MinVer>\n"
            "      </Version>\n"
            "    </FileVersionData>\n"
            "    <FileVersionData xsi:nil=\"true\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" />\n"
            "    <FileVersionData>\n"
            "      <Size>-1</Size>\n"
            "      <MD5>ff</MD5>\n"
            "      <Name>\xE8\xA7\x92</Name>\n"
            "    </FileVersionData>\n"
            "  </DataList>\n"
            "</FileVersionConf>\n");
}

TEST(XmlSerializer, ReadsBackWhatItWrites) {
  const FileVersionConf conf = Sample();
  const auto back = XmlSerializer::FromXml<FileVersionConf>(Bytes(XmlSerializer::ToXml(conf)));
  // The records hold shared pointers, which compare by address, so both sides are converted first
  // and compared by content.
  EXPECT_EQ(NrbfJson::FromRecord(*back), NrbfJson::FromRecord(conf));

  Crc2ABConf crcs;
  // The largest unsigned 32-bit value shows that the number is not forced through a signed 32-bit
  // type on its way.
  crcs.Crc2ABList->push_back(std::make_shared<Crc2ABBase>(Crc2ABBase{4294967295u, "x"}));
  const auto crcBack = XmlSerializer::FromXml<Crc2ABConf>(Bytes(XmlSerializer::ToXml(crcs)));
  EXPECT_EQ((*crcBack->Crc2ABList)[0]->Crc, 4294967295u);
}

TEST(XmlSerializer, ToleratesUnknownAndMissingElements) {
  // Unknown elements appear at three levels: in the root, in a record and in the list. The one in
  // the list must not add an entry, and the blanks around 5 must not spoil the number.
  const auto conf = XmlSerializer::FromXml<FileVersionConf>(Bytes(
      "<FileVersionConf><Extra>1</Extra><DataList><FileVersionData><Size> 5 </Size><Other/></FileVersionData>"
      "<Unrelated/></DataList></FileVersionConf>"));
  // Stops the test here on a wrong size, because the lines below index the first entry.
  ASSERT_EQ(conf->DataList->size(), 1u);
  EXPECT_EQ((*conf->DataList)[0]->Size, 5);
  EXPECT_EQ((*conf->DataList)[0]->Name, "");
  EXPECT_EQ((*conf->DataList)[0]->Version, nullptr);
  // A record keeps its defaults for what the document leaves out.
  EXPECT_TRUE(XmlSerializer::FromXml<FileVersionConf>(Bytes("<FileVersionConf/>"))->DataList.has_value());
}

TEST(XmlSerializer, RefusesMalformedDocumentsAndValues) {
  const struct {
    const char* xml;
    // A part of the message to look for, since the full message may carry more, such as a byte
    // position.
    const char* fault;
  } cases[] = {
      {"", "No document element found"},
      {"<FileVersionConf>", "error in the XML document at byte"},
      {"<Other/>", "<Other> was not expected"},
      {"<FileVersionConf><DataList><FileVersionData><Size>12x</Size></FileVersionData></DataList></FileVersionConf>",
       "'12x' is not a valid value for <Size>"},
      {"<FileVersionConf><DataList><FileVersionData><Size>4294967296</Size></FileVersionData></DataList></FileVersionConf>",
       "'4294967296' is not a valid value for <Size>"},
  };
  // The number 4294967296 is 2 to the power of 32 and would wrap to 0 in 32 bits, so it has to be
  // refused like the text "12x".
  for (const auto& bad : cases) {
    try {
      XmlSerializer::FromXml<FileVersionConf>(Bytes(bad.xml));
      // Records the failure without leaving the function, so the remaining documents are still
      // tried.
      ADD_FAILURE() << bad.xml;
    } catch (const SerializationException& error) {
      EXPECT_NE(std::string(error.what()).find(bad.fault), std::string::npos) << error.what();
    }
  }
}

TEST(XmlSerializer, AnErasedSerializerReadsItsType) {
  const XmlSerializer serializer = XmlSerializer::For<FileVersionConf>();
  EXPECT_EQ(serializer.TypeName(), "DarozEzud.FileVersionConf");
  const std::any result = serializer.Deserialize(Bytes(XmlSerializer::ToXml(Sample())));
  // The cast needs the exact stored type, a shared pointer to the record; with another type it
  // throws and the test fails.
  const auto conf = std::any_cast<std::shared_ptr<FileVersionConf>>(result);
  // Three, because the null entry survives the round trip.
  EXPECT_EQ(conf->DataList->size(), 3u);
}

}  // namespace
