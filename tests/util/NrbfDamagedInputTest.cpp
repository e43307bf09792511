// Empty, truncated, damaged and hostile documents: each gives an error line and no record, never a
// crash or an allocation the document's size does not justify.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "diagnostics/ConsoleLog.h"
#include "diagnostics/Log.h"
#include "assets/Crc2ABConf.h"
#include "assets/ResFileConfig.h"
#include "hotupdate/FileVersionConf.h"
#include "util/BinaryUtility.h"
#include "util/NrbfBinder.h"
#include "util/NrbfReader.h"
#include "util/NrbfStreamBinder.h"
#include "util/NrbfWriter.h"

namespace {

using namespace DarozEzud;
using Bytes = std::vector<std::uint8_t>;

// Held as std::string so that the concatenation below compiles. It must stay above kDataListClass,
// since namespace-scope objects of one source file are initialised in the order they are defined.
const std::string kLibrary(kFrameworkLibrary);
// The element's library is spelled inside the generic type name, which is why FileList can give
// the list class itself an empty library name.
const std::string kDataListClass =
    "System.Collections.Generic.List`1[[DarozEzud.FileVersionData, " + kLibrary + "]]";

// A document spelled record by record.
struct Doc {
  // Grows only at the end, in the order of the calls. Nothing checks one record against another,
  // so a case can stop in mid-record or break a rule on purpose.
  Bytes bytes;
  Doc& U8(int value) {
    bytes.push_back(static_cast<std::uint8_t>(value));
    return *this;
  }
  // Writes the low byte first. The cast to unsigned keeps the shift free of sign, so -1 becomes
  // four 0xFF bytes.
  Doc& I32(std::int32_t value) {
    for (int i = 0; i < 4; ++i) U8((static_cast<std::uint32_t>(value) >> (8 * i)) & 0xFF);
    return *this;
  }
  // The length goes out seven bits at a time, lowest first, and the high bit marks that another
  // byte follows: 200 becomes 0xC8 0x01. The do-while still writes a single zero byte for an empty
  // text.
  Doc& Str(const std::string& text) {
    auto length = static_cast<std::uint32_t>(text.size());
    do {
      U8((length & 0x7F) | (length > 0x7F ? 0x80 : 0));
      length >>= 7;
    } while (length != 0);
    bytes.insert(bytes.end(), text.begin(), text.end());
    return *this;
  }
  // Seventeen bytes: record type 0, the id of the root object, a header id of -1 and format
  // version 1.0. Records that follow must define `root`, or the document has no root object, as
  // the "missing root" case wants.
  Doc& Header(std::int32_t root = 1) { return U8(0).I32(root).I32(-1).I32(1).I32(0); }
  Doc& Library(std::int32_t id = 2) { return U8(12).I32(id).Str(kLibrary); }
  // A system class "Node" with one member "next" of kind Object.
  Doc& Node(std::int32_t id) { return U8(4).I32(id).Str("Node").I32(1).Str("next").U8(2); }
  Doc& End() { return U8(11); }
};

NrbfMemberType Kind(NrbfBinaryType type, NrbfPrimitiveType primitive = NrbfPrimitiveType::None, std::string className = {},
                    std::string library = {}) {
  return {type, primitive, std::move(className), std::move(library)};
}

// Holds the hand-made graphs the cases write.
NrbfDocument& Scratch() {
  // One document serves every case and lives until the program ends, so the references and
  // pointers handed out by the helpers below outlast the calls that made them.
  static NrbfDocument document;
  return document;
}

// Callers keep the returned reference while they create further classes, as FileList does with
// `list`, so the document must not move earlier classes when it adds one.
const NrbfClass& Class(std::string name, std::string library, std::vector<std::string> names, std::vector<NrbfMemberType> types) {
  NrbfClass& type = Scratch().NewClass();
  type.Name = std::move(name);
  type.LibraryName = std::move(library);
  type.MemberNames = std::move(names);
  type.MemberTypes = std::move(types);
  return type;
}

// std::copy checks no bounds, so `values` must not hold more entries than the object has slots,
// and they must follow the order of the class's MemberNames.
NrbfValue Object(const NrbfClass& type, const std::vector<NrbfValue>& values) {
  NrbfObject& object = Scratch().NewObject(type);
  std::copy(values.begin(), values.end(), object.Values().begin());
  return NrbfValue::Object(&object);
}

// Going through uint32_t passes a negative number as its 32-bit pattern, without sign extension:
// -1 is handed over as 4294967295.
NrbfValue Int32(std::int32_t value) { return NrbfValue::Integer(NrbfPrimitiveType::Int32, static_cast<std::uint32_t>(value)); }

// A file list whose list object has the given _items array and _size.
Bytes FileList(NrbfArray* items, std::int32_t size) {
  const NrbfClass& list = Class(kDataListClass, "", {"_items", "_size", "_version"},
                    {Kind(NrbfBinaryType::Class, {}, "DarozEzud.FileVersionData[]", kLibrary),
                     Kind(NrbfBinaryType::Primitive, NrbfPrimitiveType::Int32), Kind(NrbfBinaryType::Primitive, NrbfPrimitiveType::Int32)});
  const NrbfClass& conf = Class("DarozEzud.FileVersionConf", kLibrary, {"DataList"}, {Kind(NrbfBinaryType::SystemClass, {}, kDataListClass)});
  return NrbfWriter::Write(Object(conf, {Object(list, {NrbfValue::Array(items), Int32(size), Int32(size)})}));
}

// `length` is stated apart from `elements`, so an array can claim 0x7FFFFFFF slots while holding
// no element in memory. It must fit a signed 32-bit integer, because Lengths stores it as one.
NrbfArray* DataItems(std::size_t length, std::vector<NrbfValue> elements) {
  NrbfArray* array = &Scratch().NewArray();
  array->ElementType = Kind(NrbfBinaryType::Class, {}, "DarozEzud.FileVersionData", kLibrary);
  array->Length = length;
  array->Lengths = {static_cast<std::int32_t>(length)};
  array->Elements = std::move(elements);
  return array;
}

// A file list with one entry of class `entryClass` holding `values`.
Bytes OneEntry(const NrbfClass& entryClass, const std::vector<NrbfValue>& values) {
  return FileList(DataItems(1, {Object(entryClass, values)}), 1);
}

// Only the kind of Size and the class of Version vary; the other members keep the kinds a sound
// entry has. A case can thus go wrong in just one member.
const NrbfClass& EntryClass(NrbfMemberType sizeType, std::string versionClass = "DarozEzud.VersionCode") {
  return Class("DarozEzud.FileVersionData", kLibrary, {"Size", "MD5", "Name", "Version"},
               {sizeType, Kind(NrbfBinaryType::String), Kind(NrbfBinaryType::String),
                Kind(NrbfBinaryType::Class, {}, std::move(versionClass), kLibrary)});
}

struct DamagedCase {
  const char* name;
  Bytes bytes;
  // Kept to a fragment so that the rest of the message can change without breaking the case.
  const char* fault;  // a fragment of the logged message
};

std::vector<DamagedCase> DamagedCases() {
  // Each node is written where the previous node's member value belongs, so 600 objects lie inside
  // one another and the reader meets the depth while it parses.
  Doc deepInline;
  deepInline.Header();
  for (int i = 1; i <= 600; ++i) deepInline.Node(i);
  // A null fills the innermost node's member, so the document is complete and depth is its only
  // fault.
  deepInline.U8(10);
  deepInline.End();

  // The same kind of depth without inline nesting: every node is a top-level record whose member
  // refers to the next id. The last reference, to 601, is met by the final node, which holds a
  // null, so nothing dangles.
  Doc deepChain;
  deepChain.Header();
  for (int i = 1; i <= 600; ++i) deepChain.Node(i).U8(9).I32(i + 1);
  deepChain.Node(601).U8(10).End();

  const auto int32 = Kind(NrbfBinaryType::Primitive, NrbfPrimitiveType::Int32);
  const auto text = Scratch().StringValue("x");
  // Cases spelled with Doc break the record format itself; those built with FileList or OneEntry
  // go through the writer and are wrong in what their objects say. Several numbers sit on a limit.
  // The length bytes FF FF FF FF 07 give 2147483647, the largest 31-bit value, so the fault is the
  // missing text, while a last byte of 0F sets all 32 bits. The rectangular array has 0x10000 *
  // 0x10000 elements, which would wrap to 0 in 32 bits. The budget case claims 2000000 slots in 39
  // bytes.
  return {
      {"empty", {}, "empty stream"},
      {"not a document", Doc().U8('h').U8('i').bytes, "stream header"},
      {"other format version", Doc().U8(0).I32(1).I32(-1).I32(2).I32(0).End().bytes, "format version 2.0"},
      {"header only", Doc().Header().bytes, "End of Stream"},
      {"truncated header", Doc().U8(0).I32(1).bytes, "End of Stream"},
      {"null at the top level", Doc().Header().U8(10).End().bytes, "Unexpected record type 10 at the top level"},
      {"unknown record type", Doc().Header().U8(99).bytes, "Unexpected record type 99"},
      {"huge member count", Doc().Header().U8(4).I32(1).Str("Node").I32(0x7FFFFFFF).bytes, "member count 2147483647"},
      {"huge string", Doc().Header().U8(6).I32(1).U8(0xFF).U8(0xFF).U8(0xFF).U8(0xFF).U8(0x07).bytes, "End of Stream"},
      {"string length over 31 bits", Doc().Header().U8(6).I32(1).U8(0xFF).U8(0xFF).U8(0xFF).U8(0xFF).U8(0x0F).bytes, "31 bits"},
      {"class reuse without a class", Doc().Header().U8(1).I32(1).I32(7).End().bytes, "no earlier class record"},
      {"undeclared library", Doc().Header().U8(3).I32(1).Str("A").I32(0).I32(7).End().bytes, "library id 7"},
      {"dangling reference", Doc().Header().Node(1).U8(9).I32(99).End().bytes, "object id 99"},
      {"cycle", Doc().Header().Node(1).U8(9).I32(2).Node(2).U8(9).I32(1).End().bytes, "cycle"},
      {"deep inline nesting", deepInline.bytes, "nested deeper"},
      {"deep reference chain", deepChain.bytes, "nested deeper"},
      {"duplicate id", Doc().Header().U8(6).I32(1).Str("a").U8(6).I32(1).Str("b").End().bytes, "occurs twice"},
      {"invalid primitive type", Doc().Header().U8(4).I32(1).Str("A").I32(1).Str("v").U8(0).U8(4).bytes, "Invalid primitive type 4"},
      {"invalid member kind", Doc().Header().U8(4).I32(1).Str("A").I32(1).Str("v").U8(9).bytes, "Invalid member kind 9"},
      {"missing root", Doc().Header(5).U8(6).I32(1).Str("a").End().bytes, "root object 5"},
      {"null run past the array", Doc().Header().U8(16).I32(1).I32(3).U8(13).U8(4).End().bytes, "does not fit"},
      {"empty null run", Doc().Header().U8(16).I32(1).I32(3).U8(14).I32(0).End().bytes, "does not fit"},
      {"primitive array beyond the data", Doc().Header().U8(15).I32(1).I32(1000000000).U8(8).bytes, "exceeds"},
      {"array rank zero", Doc().Header().U8(7).I32(1).U8(0).I32(0).bytes, "rank 0"},
      {"negative array length", Doc().Header().U8(16).I32(1).I32(-1).bytes, "Negative array length"},
      {"rectangular array too large", Doc().Header().U8(7).I32(1).U8(2).I32(2).I32(0x10000).I32(0x10000).bytes, "more elements"},
      {"null run as a member", Doc().Header().Node(1).U8(13).U8(2).End().bytes, "as a member value"},
      {"empty slots before an element beyond the budget",
       Doc().Header().U8(16).I32(1).I32(2000000).U8(14).I32(1999999).U8(6).I32(2).Str("x").End().bytes, "can account for"},
      {"list counts more than its items", FileList(DataItems(2, {}), 3), "outside its _items"},
      {"list counts a huge run of empty slots", FileList(DataItems(0x7FFFFFFF, {}), 0x7FFFFFFF), "can account for"},
      {"member of another kind", OneEntry(EntryClass(Kind(NrbfBinaryType::Primitive, NrbfPrimitiveType::Int64)),
                                          {NrbfValue::Integer(NrbfPrimitiveType::Int64, 5), text, text, NrbfValue()}),
       "holds a value of Int64 where Int32 is expected"},
      {"missing member", OneEntry(Class("DarozEzud.FileVersionData", kLibrary, {"Size"}, {int32}), {Int32(1)}),
       "Member 'MD5' was not found"},
      {"nested object of another class",
       OneEntry(EntryClass(int32, "DarozEzud.Other"),
                {Int32(1), text, text, Object(Class("DarozEzud.Other", kLibrary, {}, {}), {})}),
       "where DarozEzud.VersionCode is expected"},
  };
}

// Log lines go to the console only, where the tests read them.
class NrbfDamagedInput : public ::testing::Test {
 protected:
  void SetUp() override { Log::SetSink(std::make_shared<ConsoleLog>()); }
  void TearDown() override { Log::SetSink(nullptr); }
};

TEST_F(NrbfDamagedInput, EachFaultLogsAnErrorAndGivesNoRecord) {
  for (const DamagedCase& damaged : DamagedCases()) {
    SCOPED_TRACE(damaged.name);
    // Opened anew for each case, so the line count below does not include earlier cases.
    DzTest::ConsoleCapture console;
    EXPECT_EQ(BinaryUtility::Read<FileVersionConf>(damaged.bytes), nullptr);
    // Runs under the same capture as the call above, so the single line expected below covers
    // both: the two readers must not each report the fault.
    EXPECT_EQ(NrbfStreamBinder::Bind<FileVersionConf>(damaged.bytes), nullptr);
    const auto lines = console.Texts();
    // ASSERT rather than EXPECT, because the checks after it index the first line.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("BinaryUtility error : "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(damaged.fault), std::string::npos) << lines[0];
    EXPECT_EQ(console.Lines()[0].severity, Host::LogSeverity::Error);
  }
}

Bytes Fixture(const std::string& name) {
  // Binary mode keeps line-ending bytes as they are, and the streambuf iterators, unlike
  // istream_iterator, skip no whitespace.
  std::ifstream in(DzTest::FixturePath("nrbf/" + name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(NrbfDamagedInput, EveryTruncationOfADocumentIsAnError) {
  for (const char* name : {"filelist_small.bytes", "filelist_sharedrefs.bytes", "asset2abconfig.bytes"}) {
    const Bytes whole = Fixture(name);
    // Runs from the empty document to the one lacking only its last byte; the whole document is
    // left out because it is sound.
    for (std::size_t length = 0; length < whole.size(); ++length) {
      const Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
      // Calls the reader directly, since BinaryUtility::Read would give a log line and a null
      // instead of the exception.
      EXPECT_THROW(NrbfReader::Read(part), SerializationException) << name << " cut at " << length;
    }
  }
}

// Reads `bytes` as a T. Either a record comes out, or none with error lines only; none without a word
// is right only for a sound document whose root is of another class. True when a record came out.
template <class T>
bool ReadsAsOrReports(const Bytes& bytes) {
  // A record bound straight from the bytes is the record the document model binds.
  if (const auto streamed = NrbfStreamBinder::Bind<T>(bytes)) {
    std::shared_ptr<T> bound;
    // Once the stream binder has accepted the bytes, the document model must accept them too, so
    // an exception here counts as a failure. The temporary document lives to the end of the
    // statement, which covers the binding.
    EXPECT_NO_THROW(bound = NrbfBinder::Bind<T>(NrbfReader::Read(bytes).Root(), bytes.size()));
    EXPECT_NE(bound, nullptr);
    if (bound) {
      // Comparing the written bytes covers whatever the writer puts out for T, with no
      // field-by-field comparison for each record class.
      EXPECT_EQ(NrbfWriter::Write(NrbfBinder::ToDocument(*streamed).Root()), NrbfWriter::Write(NrbfBinder::ToDocument(*bound).Root()));
    }
  }
  // Opened after the comparison above, so that only lines from the following Read are judged.
  DzTest::ConsoleCapture console;
  if (BinaryUtility::Read<T>(bytes)) return true;
  const auto lines = console.Texts();
  if (lines.empty()) {
    bool otherClass = false;
    try {
      // Reads the bytes again to see which class the root has. If that throws, otherClass stays
      // false and the expectation below fails, because an unreadable document should have left an
      // error line.
      otherClass = !NrbfBinder::IsRecord<T>(NrbfReader::Read(bytes).Root());
    } catch (const std::exception&) {
    }
    EXPECT_TRUE(otherClass) << "no record and no error, yet the root is of the class asked for";
  }
  for (const auto& line : lines) EXPECT_NE(line.find("BinaryUtility error : "), std::string::npos) << line;
  return false;
}

TEST_F(NrbfDamagedInput, CorruptedBytesNeverCrash) {
  struct Source {
    const char* name;
    // Points at one instantiation of ReadsAsOrReports, which lets documents of different classes
    // share one table.
    bool (*read)(const Bytes&);
  };
  // Each document is read as its own class, so that a damaged one can still give a record, and the
  // documents of other classes also as the file list, which they never give.
  const Source sources[] = {{"filelist_small.bytes", &ReadsAsOrReports<FileVersionConf>},
                            {"filelist_sharedrefs.bytes", &ReadsAsOrReports<FileVersionConf>},
                            {"crc2abconf.bytes", &ReadsAsOrReports<Crc2ABConf>},
                            {"resfilelist.bytes", &ReadsAsOrReports<ResFileConfig>}};
  // A fixed seed, used through % rather than a standard distribution, gives the same damage on
  // every platform, so a failing round can be repeated from its traced name and number.
  std::mt19937 random(20261222);
  for (const Source& source : sources) {
    SCOPED_TRACE(source.name);
    const Bytes whole = Fixture(source.name);
    // Shows that the fixture is sound before it is damaged; otherwise the rounds could pass
    // without ever testing a record that binds.
    ASSERT_TRUE(source.read(whole));
    // Comparing function addresses tells whether the source is already read as the file list, in
    // which case the second reading would only repeat the first.
    const bool fileList = source.read == &ReadsAsOrReports<FileVersionConf>;
    if (!fileList) {
      ASSERT_FALSE(ReadsAsOrReports<FileVersionConf>(whole));
    }
    for (int round = 0; round < 400; ++round) {
      SCOPED_TRACE(round);
      Bytes damaged = whole;
      const int flips = 1 + static_cast<int>(random() % 4);
      // Replaces one to four bytes. A position can come up twice and a new value can equal the old
      // one, so a round may change fewer bytes than `flips`, or none.
      for (int i = 0; i < flips; ++i) damaged[random() % damaged.size()] = static_cast<std::uint8_t>(random());
      // The result is ignored because damage may leave a readable record; the expectations inside
      // the function do the checking.
      source.read(damaged);
      if (!fileList) {
        EXPECT_FALSE(ReadsAsOrReports<FileVersionConf>(damaged));
      }
    }
  }
}

}  // namespace
