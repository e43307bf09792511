// Binding straight from a document's bytes: it gives the record the document model gives, or gives up
// and leaves the document to the model, never a different record.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "assets/Asset2AbConfig.h"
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

Bytes Fixture(const std::string& name) {
  std::ifstream in(DzTest::FixturePath("nrbf/" + name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <class R>
Bytes Rewritten(const R& record) {
  return NrbfWriter::Write(NrbfBinder::ToDocument(record).Root());
}

// The streamed record, when there is one, writes the same document as the model's record.
template <class R>
bool StreamsAsTheModelBinds(const Bytes& bytes) {
  const auto streamed = NrbfStreamBinder::Bind<R>(bytes);
  if (!streamed) return false;
  const auto bound = NrbfBinder::Bind<R>(NrbfReader::Read(bytes).Root(), bytes.size());
  EXPECT_NE(bound, nullptr);
  if (bound) {
    EXPECT_EQ(Rewritten(*streamed), Rewritten(*bound));
  }
  return true;
}

TEST(NrbfStreamBinder, FileListsStreamToTheRecordsTheModelBinds) {
  for (const char* name : {"filelist_small.bytes", "filelist_sharedrefs.bytes", "filelist_empty.bytes",
                           "filelist_nulllist.bytes", "filelist_20000.bytes"}) {
    SCOPED_TRACE(name);
    const Bytes bytes = Fixture(name);
    EXPECT_TRUE(StreamsAsTheModelBinds<FileVersionConf>(bytes)) << "the platform's layout of a file list must not need the model";
    // The platform's writer and ours lay a file list out alike, so the stream path reads our files too.
    EXPECT_EQ(Rewritten(*NrbfStreamBinder::Bind<FileVersionConf>(bytes)), bytes);
  }
  for (const char* name : {"resfilelist.bytes", "crc2abconf.bytes", "asset2abconfig.bytes"}) {
    SCOPED_TRACE(name);
    const Bytes bytes = Fixture(name);
    StreamsAsTheModelBinds<ResFileConfig>(bytes);
    StreamsAsTheModelBinds<Crc2ABConf>(bytes);
    StreamsAsTheModelBinds<Asset2AbConfig>(bytes);
    EXPECT_EQ(NrbfStreamBinder::Bind<FileVersionConf>(bytes), nullptr);
  }
}

TEST(NrbfStreamBinder, SharedObjectsAndStringsStayShared) {
  const auto conf = NrbfStreamBinder::Bind<FileVersionConf>(Fixture("filelist_sharedrefs.bytes"));
  ASSERT_TRUE(conf && conf->DataList);
  const auto& list = *conf->DataList;
  ASSERT_EQ(list.size(), 6u);
  EXPECT_EQ(list[5], nullptr);
  for (std::size_t i = 1; i < 5; ++i) {
    EXPECT_EQ(list[i]->Version, list[0]->Version) << "entry " << i;
    EXPECT_EQ(list[i]->MD5, list[0]->MD5);
  }
}

// Layouts the stream path leaves to the model still read, through the model.
TEST(NrbfStreamBinder, WhatItGivesUpOnStillReads) {
  const Bytes whole = Fixture("filelist_small.bytes");
  ASSERT_EQ(whole.back(), 11);
  const auto expected = Rewritten(*BinaryUtility::Read<FileVersionConf>(whole));

  // A string record nothing refers to, before the end record.
  Bytes unreferenced(whole.begin(), whole.end() - 1);
  for (int byte : {6, 0x0F, 0x27, 0, 0, 1, int{'x'}, 11}) unreferenced.push_back(static_cast<std::uint8_t>(byte));
  EXPECT_EQ(NrbfStreamBinder::Bind<FileVersionConf>(unreferenced), nullptr);
  const auto read = BinaryUtility::Read<FileVersionConf>(unreferenced);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(Rewritten(*read), expected);
}

}  // namespace
