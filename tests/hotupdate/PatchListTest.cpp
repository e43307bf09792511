// The server patch list records: their classes and members as the binary object-graph format carries
// them, and a damaged list read back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "diagnostics/ConsoleLog.h"
#include "diagnostics/Log.h"
#include "hotupdate/FileVersionConf.h"
#include "hotupdate/NewPatch.h"
#include "hotupdate/Version.h"
#include "util/BinaryUtility.h"
#include "util/NrbfBinder.h"
#include "util/NrbfReader.h"
#include "util/NrbfWriter.h"

namespace DarozEzud {
namespace {

std::shared_ptr<NewPatch> Patch(std::string name, int size, std::string md5, std::string version) {
  auto patch = std::make_shared<NewPatch>();
  patch->Name = std::move(name);
  patch->Size = size;
  patch->MD5 = std::move(md5);
  patch->Version = std::move(version);
  return patch;
}

TEST(PatchListTest, APatchListKeepsItsClassesMembersAndEntries) {
  Version list;
  list.Patches->push_back(Patch("ui_login", 1234, "0123456789abcdef0123456789abcdef", "1.0.2"));
  list.Patches->push_back(nullptr);
  list.Patches->push_back(Patch("dll", 0, "", "1.0.3"));
  const std::vector<std::uint8_t> bytes = NrbfWriter::Write(NrbfBinder::ToDocument(list).Root());

  const NrbfDocument document = NrbfReader::Read(bytes);
  ASSERT_TRUE(document.Root().IsObject());
  EXPECT_EQ(document.Root().AsObject().Class().Name, "DarozEzud.Version");
  EXPECT_EQ(document.Root().AsObject().Class().MemberNames, std::vector<std::string>{"Patches"});

  const auto back = BinaryUtility::Read<Version>(bytes);
  ASSERT_TRUE(back && back->Patches);
  ASSERT_EQ(back->Patches->size(), 3u);
  const NewPatch& first = *(*back->Patches)[0];
  EXPECT_EQ(first.Name, "ui_login");
  EXPECT_EQ(first.Size, 1234);
  EXPECT_EQ(first.MD5, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(first.Version, "1.0.2");
  EXPECT_EQ((*back->Patches)[1], nullptr);
  EXPECT_EQ((*back->Patches)[2]->Version, "1.0.3");
  EXPECT_EQ(NrbfWriter::Write(NrbfBinder::ToDocument(*back).Root()), bytes) << "written back byte for byte";
}

TEST(PatchListTest, ADamagedOrForeignListGivesNoRecord) {
  Log::SetSink(std::make_shared<ConsoleLog>());
  DzTest::ConsoleCapture console;
  Version list;
  list.Patches->push_back(Patch("a", 1, "b", "1.0.1"));
  std::vector<std::uint8_t> bytes = NrbfWriter::Write(NrbfBinder::ToDocument(list).Root());
  // A file list is not a patch list, and the other way round; neither is a cut document.
  EXPECT_FALSE(BinaryUtility::Read<FileVersionConf>(bytes));
  EXPECT_FALSE(BinaryUtility::Read<Version>(NrbfWriter::Write(NrbfBinder::ToDocument(FileVersionConf{}).Root())));
  EXPECT_TRUE(console.Texts().empty());
  bytes.resize(bytes.size() / 2);
  EXPECT_FALSE(BinaryUtility::Read<Version>(bytes));
  EXPECT_TRUE(console.Contains("[Error] BinaryUtility error : "));
  Log::SetSink(nullptr);
}

}  // namespace
}  // namespace DarozEzud
