// Documents our writer makes read back through our reader with the same content, for every member
// shape records use and for the record forms the document model can hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "hotupdate/VersionCode.h"
#include "util/NrbfBinder.h"
#include "util/NrbfJson.h"
#include "util/NrbfReader.h"
#include "util/NrbfWriter.h"

namespace {

using namespace DarozEzud;

// A record with one member of each shape under test. The binder and the JSON code learn its layout
// from ClassName, LibraryName and Fields, so a new member has to be added to Fields as well or the
// tests never see it.
struct Sample {
  static constexpr std::string_view ClassName = "DzTest.Sample";
  static constexpr std::string_view LibraryName = "DzTest, Version=1.2.3.4, Culture=neutral, PublicKeyToken=null";

  bool Flag = false;
  std::int8_t Small = 0;
  std::uint8_t Byte = 0;
  std::int16_t Short = 0;
  std::uint16_t UShort = 0;
  std::int32_t Int = 0;
  std::uint32_t UInt = 0;
  std::int64_t Long = 0;
  std::uint64_t ULong = 0;
  float Float = 0;
  double Double = 0;
  std::string Text;
  Array<std::int32_t> Numbers;
  Array<std::string> Words;
  Array<std::uint8_t> Blob;
  Array<std::string> Names;
  std::optional<List<std::shared_ptr<VersionCode>>> Versions;
  // MakeSample leaves this one unset, so it covers a null array beside the filled list above.
  std::optional<Array<std::shared_ptr<VersionCode>>> NoVersions;
  std::shared_ptr<VersionCode> Current;

  // Passes each member by reference with its document name, so the same function can serve for
  // writing a record and for filling one. The tests look members up by these names, for example
  // "Current" and "Versions".
  template <class V>
  void Fields(V& v) {
    v("Flag", Flag);
    v("Small", Small);
    v("Byte", Byte);
    v("Short", Short);
    v("UShort", UShort);
    v("Int", Int);
    v("UInt", UInt);
    v("Long", Long);
    v("ULong", ULong);
    v("Float", Float);
    v("Double", Double);
    v("Text", Text);
    v("Numbers", Numbers);
    v("Words", Words);
    v("Blob", Blob);
    v("Names", Names);
    v("Versions", Versions);
    v("NoVersions", NoVersions);
    v("Current", Current);
  }
};

// Numbers sit at the ends of their ranges, so a wrong width or a lost sign changes the value. For
// example, -128 read as unsigned would come back as 128.
Sample MakeSample() {
  Sample sample;
  sample.Flag = true;
  sample.Small = -128;
  sample.Byte = 255;
  sample.Short = -32768;
  sample.UShort = 65535;
  sample.Int = std::numeric_limits<std::int32_t>::min();
  sample.UInt = 4294967295u;
  sample.Long = std::numeric_limits<std::int64_t>::min();
  sample.ULong = std::numeric_limits<std::uint64_t>::max();
  sample.Float = 0.1f;
  sample.Double = -2.5e-300;
  // Two characters of three UTF-8 bytes each, then ASCII, so the byte length differs from the
  // character count.
  sample.Text = "\xE8\xA7\x92\xE8\x89\xB2 role";
  sample.Numbers = {1, -2, 3, 4, 5};
  // Holds the same text twice with an empty string between, so repeated and empty strings must
  // both keep their places.
  sample.Words = {"a", "", "a", "\xC3\xA9"};
  sample.Blob = {0, 1, 254, 255};
  sample.Names = {"x", "y"};
  auto shared = std::make_shared<VersionCode>(VersionCode{1, 2, 3});
  // The first entry is the object Current also points to, and the null in the middle must not
  // shift the entry after it.
  sample.Versions = List<std::shared_ptr<VersionCode>>{shared, nullptr, std::make_shared<VersionCode>(VersionCode{4, 5, 6})};
  sample.Current = shared;
  return sample;
}

TEST(NrbfWriter, EveryMemberShapeReadsBackUnchanged) {
  const Sample sample = MakeSample();
  const auto bytes = NrbfWriter::Write(NrbfBinder::ToDocument(sample).Root());
  const auto back = NrbfBinder::Bind<Sample>(NrbfReader::Read(bytes).Root(), bytes.size());
  ASSERT_NE(back, nullptr);
  // Comparing the JSON of both records covers all the members in Fields at once. JSON shows
  // content and not identity, so sharing is checked separately below.
  EXPECT_EQ(NrbfJson::FromRecord(*back), NrbfJson::FromRecord(sample));
  EXPECT_FALSE(back->NoVersions.has_value());
  // One object named twice is one object after reading.
  EXPECT_EQ(back->Current, (*back->Versions)[0]);
  EXPECT_EQ((*back->Versions)[1], nullptr);
}

// The root belongs to the sample's own library and VersionCode to the framework library, so one
// document has to declare two. A generic list also carries its element's library inside its class
// name.
TEST(NrbfWriter, DeclaresEveryLibraryItsClassesName) {
  const Sample sample = MakeSample();
  const NrbfDocument document = NrbfReader::Read(NrbfWriter::Write(NrbfBinder::ToDocument(sample).Root()));
  const NrbfValue& root = document.Root();
  EXPECT_EQ(root.AsObject().Class().LibraryName, Sample::LibraryName);
  EXPECT_EQ(root.AsObject().Member("Current")->AsObject().Class().LibraryName, kFrameworkLibrary);
  EXPECT_EQ(root.AsObject().Member("Versions")->AsObject().Class().Name,
            "System.Collections.Generic.List`1[[DarozEzud.VersionCode, " + std::string(kFrameworkLibrary) + "]]");
}

TEST(NrbfWriter, ListsKeepTheSpareCapacityThePlatformsListHas) {
  // Capacity starts at 4 and doubles until the count fits: 5 entries need 8, and 20000 need 32768,
  // which is 4 doubled thirteen times. An empty list has capacity 0.
  for (const auto& [count, capacity] : std::vector<std::pair<std::size_t, std::size_t>>{{0, 0}, {1, 4}, {4, 4}, {5, 8}, {20000, 32768}}) {
    Sample sample;
    // All the entries point to one VersionCode, so even the list of 20000 holds a single record
    // and many references to it.
    sample.Versions.emplace(count, std::make_shared<VersionCode>());
    const NrbfDocument document = NrbfReader::Read(NrbfWriter::Write(NrbfBinder::ToDocument(sample).Root()));
    const NrbfListItems items = NrbfListItemsOf(document.Root().AsObject().Member("Versions")->AsObject());
    EXPECT_EQ(items.Count, count);
    // Count is the number of entries in use, while the length of the backing array is the
    // capacity.
    EXPECT_EQ(items.Items->Length, capacity) << count;
  }
}


// Records without member types, boxed primitives, text-valued primitives and rectangular arrays with
// lower bounds: forms the platform's writer uses for other kinds of classes.
TEST(NrbfWriter, ModelFormsBeyondOurRecordsRoundTrip) {
  NrbfDocument model;
  // MemberTypes stays empty, so the class declares no types and each value has to carry its own.
  NrbfClass& type = model.NewClass();
  type.Name = "Shapes.Untyped";
  type.LibraryName = "Shapes";
  type.MemberNames = {"letter", "amount", "when", "grid", "boxed"};
  NrbfArray* grid = &model.NewArray();
  grid->Shape = NrbfArrayType::RectangularOffset;
  grid->Lengths = {2, 3};
  grid->LowerBounds = {1, -1};
  // The model takes the total as given, so it must equal the product of Lengths, here 2 * 3.
  grid->Length = 6;
  grid->ElementType.Type = NrbfBinaryType::Primitive;
  grid->ElementType.Primitive = NrbfPrimitiveType::Int16;
  // Elements are stored row by row: 0, 7, 14 form the first row and 21, 28, 35 the second, as the
  // JSON below shows.
  for (int i = 0; i < 6; ++i) grid->Elements.push_back(NrbfValue::Integer(NrbfPrimitiveType::Int16, static_cast<std::uint64_t>(i * 7)));
  NrbfObject& object = model.NewObject(type);
  const NrbfValue values[] = {NrbfValue::PrimitiveText(NrbfPrimitiveType::Char, model.NewText("\xE2\x82\xAC")),
                              NrbfValue::PrimitiveText(NrbfPrimitiveType::Decimal, model.NewText("12.50")),
                              NrbfValue::Integer(NrbfPrimitiveType::DateTime, 637000000000000000ull), NrbfValue::Array(grid),
                              NrbfValue::Real(NrbfPrimitiveType::Single, 1.5)};
  // Values match MemberNames by position, so the five values must stand in the order of the five
  // names. The copy writes into slots that already exist, one for each member.
  std::copy(std::begin(values), std::end(values), object.Values().begin());
  const auto bytes = NrbfWriter::Write(NrbfValue::Object(&object));
  const NrbfDocument document = NrbfReader::Read(bytes);
  const NrbfValue& back = document.Root();

  EXPECT_TRUE(back.AsObject().Class().MemberTypes.empty());
  const auto json = NrbfJson::FromValue(back, bytes.size());
  // The Char comes out as an escape, the Decimal as quoted text so its trailing zero survives, and
  // the DateTime as a plain integer. The lower bounds do not appear in the JSON, which is why they
  // are checked on the array itself.
  EXPECT_EQ(NrbfJson::Dump(json),
            "{\"$type\":\"Shapes.Untyped\",\"letter\":\"\\u20ac\",\"amount\":\"12.50\",\"when\":637000000000000000,"
            "\"grid\":[[0,7,14],[21,28,35]],\"boxed\":1.5}");
  const NrbfArray& readGrid = back.AsObject().Member("grid")->AsArray();
  EXPECT_EQ(readGrid.LowerBounds, (std::vector<std::int32_t>{1, -1}));
  // Written again, the document is the same.
  EXPECT_EQ(NrbfWriter::Write(back), bytes);
}

// A Char whose bytes form no character is the replacement character, and writes back as that one
// character, so the values after it stay where they are.
TEST(NrbfWriter, ACharOfBrokenBytesWritesBackAsOneCharacter) {
  // The lead byte 0xF0 claims a character of four bytes, so the first Char takes 'a', 'b' and 'c'
  // with it and the second Char is 'd'.
  const std::vector<std::uint8_t> bytes = {0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0, 0, 0, 0,  // header
                                           15, 1, 0, 0, 0, 2, 0, 0, 0, 3,  // two Char values
                                           0xF0, 'a', 'b', 'c', 'd', 11};
  const NrbfDocument document = NrbfReader::Read(bytes);
  const NrbfArray& chars = document.Root().AsArray();
  ASSERT_EQ(chars.Elements.size(), 2u);
  EXPECT_EQ(chars.Elements[0].Text(), "\xEF\xBF\xBD");
  EXPECT_EQ(chars.Elements[1].Text(), "d");
  // The second round shows that the writer puts out the replacement character itself. Had it kept
  // the lone 0xF0, that byte would swallow what follows and the second Char would no longer be
  // "d".
  const NrbfDocument again = NrbfReader::Read(NrbfWriter::Write(document.Root()));
  EXPECT_EQ(again.Root().AsArray().Elements[0].Text(), "\xEF\xBF\xBD");
  EXPECT_EQ(again.Root().AsArray().Elements[1].Text(), "d");
}

// The model accepts the mismatched value when it is assigned; the exception has to come from
// Write, which compares the value with the declared type.
TEST(NrbfWriter, AValueThatContradictsItsDeclaredTypeIsRefused) {
  NrbfDocument model;
  NrbfClass& type = model.NewClass();
  type.Name = "Shapes.Typed";
  type.MemberNames = {"count"};
  // Declares the one member as Int32, which the text value assigned below contradicts.
  type.MemberTypes = {{NrbfBinaryType::Primitive, NrbfPrimitiveType::Int32, {}, {}}};
  NrbfObject& object = model.NewObject(type);
  object.Values()[0] = model.StringValue("seven");
  EXPECT_THROW(NrbfWriter::Write(NrbfValue::Object(&object)), SerializationException);
}

}  // namespace
