/*
 * Drives the writers made by LogWriterFactory and reads back from disk what they left. A record
 * first lands in the stream's buffer file; a full buffer, an oversized record or a Flush moves the
 * content on to a dated file. The tests therefore read the flushed files first and the buffer
 * after them, and expect the records there once and in order. Further cases start a writer on the
 * remains of an interrupted append, and on a buffer path that cannot be mapped.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "LogFileTestSupport.h"
#include "TestSupport.h"
#include "diagnostics/LogBufferContent.h"
#include "diagnostics/LogFlushJournal.h"
#include "diagnostics/LogWriter.h"
#include "diagnostics/LogWriterFactory.h"

namespace {

using namespace DarozEzud;
using DzLogTest::BufferContent;
using DzLogTest::FlushedContent;
using DzLogTest::FlushedFiles;
using DzLogTest::Lines;

// The room for records: the buffer file without its header. The tests derive their record sizes
// and counts from it, so they still overflow the buffer if its size changes.
constexpr std::size_t kContentSpace = LogFileUtil::LogMemorySize - MMFileHeader::ContextIndex;

void WriteCode(ILogWritable& writer, std::string_view msg) { writer.Write("Info", "", LogObject(msg)); }

TEST(LogWriterTest, ACodeRecordIsOneJsonLineWithTimeLevelAndMessage) {
  DzTest::TempDir dir;
  auto writer = LogWriterFactory::Create(LogType::Code, dir.str());
  const std::string message = "hello \"x\" \xE4\xB8\xAD\ttab";
  WriteCode(*writer, message);
  const std::string content = BufferContent(dir.str(), LogType::Code);
  const std::regex shape(
      R"(\{"client_time":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d","log_level":"Info",)"
      R"("log_info":"hello \\"x\\" \\u4E2D\\ttab"\}\n)");
  // The shape pins the escaped bytes on disk, and the parse below shows that the escapes give back
  // the original message.
  EXPECT_TRUE(std::regex_match(content, shape)) << content;
  EXPECT_EQ(nlohmann::json::parse(Lines(content).at(0))["log_info"], message);
}

TEST(LogWriterTest, AnEventRecordNamesItsInfoMembersAfterTypeAndId) {
  DzTest::TempDir dir;
  auto writer = LogWriterFactory::Create(LogType::Event, dir.str());
  LogEventData data("login", "7");
  data.Add("lv", "3").Add("name", "\xE5\xB0\x8F\xE6\x98\x8E");
  writer->Write(data.type, data.id, LogObject(&data));
  // A null object adds no info members, so the second line ends after event_id. The first builds
  // its keys from type, id and name: "login", "7" and "lv" give "extra.login.7.lv".
  writer->Write("empty", "0", LogObject(nullptr));
  const auto lines = Lines(BufferContent(dir.str(), LogType::Event));
  ASSERT_EQ(lines.size(), 2u);
  const std::regex shape(
      R"(\{"event_time":"[^"]+","event_type":"login","event_id":"7","extra\.login\.7\.lv":"3",)"
      R"("extra\.login\.7\.name":"\\u5C0F\\u660E"\})");
  EXPECT_TRUE(std::regex_match(lines[0], shape)) << lines[0];
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(\{"event_time":"[^"]+","event_type":"empty","event_id":"0"\})")))
      << lines[1];
}

TEST(LogWriterTest, FillingPastTheBufferMovesTheEarlierRecordsToTheDatedFileInOrder) {
  DzTest::TempDir dir;
  auto writer = LogWriterFactory::Create(LogType::Code, dir.str());
  const std::string padding(150, 'p');
  std::size_t written = 0;
  int count = 0;
  // One and a half times the room overflows the buffer once and leaves its second filling partly
  // empty, so both places hold records at the end.
  while (written < kContentSpace * 3 / 2) {
    const std::string message = "record " + std::to_string(count++) + " " + padding;
    WriteCode(*writer, message);
    // The 80 stands for the JSON around the message: names, quotes, the 29-character time, the
    // level and the line end come to 81 bytes.
    written += message.size() + 80;
  }
  const std::string flushed = FlushedContent(dir.str(), LogType::Code);
  const std::string buffered = BufferContent(dir.str(), LogType::Code);
  ASSERT_FALSE(flushed.empty());
  ASSERT_FALSE(buffered.empty());
  EXPECT_LE(flushed.size(), kContentSpace);
  EXPECT_EQ(flushed.back(), '\n');  // a chunk ends with a whole record
  // One counter runs through the flushed part and on into the buffered part, so a record lost,
  // doubled or swapped where the two meet fails the comparison too.
  int expected = 0;
  for (const std::string* part : {&flushed, &buffered}) {
    for (const auto& line : Lines(*part)) {
      const auto record = nlohmann::json::parse(line);
      EXPECT_EQ(record["log_info"], "record " + std::to_string(expected++) + " " + padding);
    }
  }
  EXPECT_EQ(expected, count);
  // The buffer was emptied only once no slab was free: each slab loses at most a record's length.
  const std::size_t slabs = kContentSpace / LogBufferContent::SlabSize + 1;
  EXPECT_GT(flushed.size() + slabs * (padding.size() + 100), kContentSpace);
}

// Writers on eight threads fill the buffer several times over, each in slabs of its own, while one of
// them at a time empties it. Every record must land once, whole, and each thread's records in the order
// it wrote them.
TEST(LogWriterTest, RecordsFromManyThreadsLandOnceEachInTheirThreadsOrder) {
  DzTest::TempDir dir;
  auto writer = LogWriterFactory::Create(LogType::Code, dir.str());
  constexpr int kThreads = 8;
  const std::string padding(120, 'p');
  // A record takes a little over 200 bytes, 120 of padding, 81 of JSON and the two numbers, so the
  // eight threads together write about three times the buffer's room.
  const int perThread = static_cast<int>(kContentSpace * 3 / (200 * kThreads));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < perThread; ++i) WriteCode(*writer, std::to_string(t) + " " + std::to_string(i) + " " + padding);
    });
  }
  for (auto& thread : threads) thread.join();
  const std::string flushed = FlushedContent(dir.str(), LogType::Code);
  ASSERT_FALSE(flushed.empty());
  std::vector<int> next(kThreads, 0);
  for (const std::string& part : {flushed, BufferContent(dir.str(), LogType::Code)}) {
    for (const auto& line : Lines(part)) {
      // A torn line does not parse, and the exception fails the test, so this also checks that
      // records are whole.
      const std::string message = nlohmann::json::parse(line)["log_info"];
      const auto space = message.find(' ');
      const int thread = std::stoi(message.substr(0, space));
      // The expected text comes from the thread's own counter, so a gap, a repeat or a swap stops
      // the test at the first wrong record. Records missing at a thread's end show only in the
      // final comparison of the counters.
      ASSERT_EQ(message, std::to_string(thread) + " " + std::to_string(next.at(thread)++) + " " + padding);
    }
  }
  EXPECT_EQ(next, std::vector<int>(kThreads, perThread));
}

TEST(LogWriterTest, ARecordLongerThanTheBufferGoesStraightToTheDatedFileBehindTheBuffer) {
  DzTest::TempDir dir;
  auto writer = LogWriterFactory::Create(LogType::Code, dir.str());
  // The message alone is 10 bytes longer than the room, so the record cannot fit even into an
  // empty buffer. The two records before it have to be moved out first, or the dated file would
  // hold them behind it.
  const std::string huge(kContentSpace + 10, 'h');
  WriteCode(*writer, "before 1");
  WriteCode(*writer, "before 2");
  WriteCode(*writer, huge);
  WriteCode(*writer, "after");
  const auto flushed = Lines(FlushedContent(dir.str(), LogType::Code));
  ASSERT_EQ(flushed.size(), 3u);
  EXPECT_EQ(nlohmann::json::parse(flushed[0])["log_info"], "before 1");
  EXPECT_EQ(nlohmann::json::parse(flushed[1])["log_info"], "before 2");
  EXPECT_EQ(nlohmann::json::parse(flushed[2])["log_info"], huge);
  const auto buffered = Lines(BufferContent(dir.str(), LogType::Code));
  ASSERT_EQ(buffered.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(buffered[0])["log_info"], "after");
}

TEST(LogWriterTest, ARecordLongerThanASlabSpansSlabsAndReadsBackWhole) {
  DzTest::TempDir dir;
  auto writer = LogWriterFactory::Create(LogType::Code, dir.str());
  // Two and a half slabs of text need at least three slabs, whatever position the record starts
  // at.
  const std::string big(LogBufferContent::SlabSize * 5 / 2, 'b');
  for (const std::string& message : {std::string("before"), big, std::string("after")}) WriteCode(*writer, message);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "in the buffer" : "in the flushed file");
    const auto lines = Lines(pass == 0 ? BufferContent(dir.str(), LogType::Code) : FlushedContent(dir.str(), LogType::Code));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(nlohmann::json::parse(lines[0])["log_info"], "before");
    EXPECT_EQ(nlohmann::json::parse(lines[1])["log_info"], big);
    EXPECT_EQ(nlohmann::json::parse(lines[2])["log_info"], "after");
    // The first pass reads the buffer, and this call then moves its content to the file that the
    // second pass reads.
    writer->Flush();
  }
}

TEST(LogWriterTest, FlushCopiesOnlyWhatIsBuffered) {
  DzTest::TempDir dir;
  auto writer = LogWriterFactory::Create(LogType::Code, dir.str());
  // Flushing an empty buffer must not even create a dated file. The repeated call further down
  // must likewise add nothing, which the count of two lines shows.
  writer->Flush();
  EXPECT_TRUE(FlushedFiles(dir.str(), LogType::Code).empty());
  WriteCode(*writer, "one");
  writer->Flush();
  writer->Flush();
  WriteCode(*writer, "two");
  writer->Flush();
  EXPECT_TRUE(BufferContent(dir.str(), LogType::Code).empty());
  const auto lines = Lines(FlushedContent(dir.str(), LogType::Code));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(nlohmann::json::parse(lines[1])["log_info"], "two");
  // The journal marks an append in progress; one left behind here would make the next writer
  // repair a file that is complete.
  EXPECT_FALSE(std::filesystem::exists(LogFileUtil::GetFlushJournalPath(LogType::Code, dir.str())));
}

// A run killed in the middle of appending to a flushed file: the next writer cuts the file back to what
// it held before, and the buffer's next flush writes the chunk once, whole.
TEST(LogWriterTest, AnAppendCutShortByAKillIsUndoneByTheNextRun) {
  struct Case {
    const char* name;
    LogFlushJournal::Kind kind;
    std::string tail;  // what the killed append left behind "old\n"
    bool bufferEmptied;
  };
  const Case cases[] = {
      {"chunk cut inside a line", LogFlushJournal::Kind::Chunk, "{\"a\"", false},
      {"chunk copied, buffer not yet emptied", LogFlushJournal::Kind::Chunk, "", false},
      {"chunk copied and buffer emptied", LogFlushJournal::Kind::Chunk, "", true},
      {"oversized record cut inside", LogFlushJournal::Kind::Record, "{\"log_info\":\"hhh", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DzTest::TempDir dir;
    const std::string root = dir.str();
    {
      auto writer = LogWriterFactory::Create(LogType::Code, root);
      WriteCode(*writer, "kept 1");
      WriteCode(*writer, "kept 2");
    }
    const std::string chunk = BufferContent(root, LogType::Code);
    const std::int64_t buffered = DzLogTest::BufferPosition(root, LogType::Code);
    const std::string stem = "1700000000";
    const std::string file = LogFileUtil::GetCopyFilePath(LogType::Code, stem, root);
    // An empty tail in the table stands for a chunk that was copied in full.
    const std::string tail = c.tail.empty() ? chunk : c.tail;
    dir.Write("Codes/" + stem + ".bytes", "old\n" + tail);
    // Empties the buffer as the interrupted flush would have done. The first writer is closed by
    // now, as its scope has ended.
    if (c.bufferEmptied) {
      MMFile(LogFileUtil::GetMemoryPath(LogType::Code, root), "code", LogFileUtil::LogMemorySize).Reset();
    }
    LogFlushJournal journal(LogFileUtil::GetFlushJournalPath(LogType::Code, root));
    // For the record, the journal names 2097152 bytes while the file got only the 16 of the tail,
    // so the append counts as unfinished.
    const std::int64_t length = c.kind == LogFlushJournal::Kind::Record ? 1 << 21 : static_cast<std::int64_t>(chunk.size());
    // The 4 is the length of "old\n", the point to which the file can be cut back.
    ASSERT_TRUE(journal.Begin({c.kind, 1700000000, 4, length, buffered}));

    // Creating the writer does the repair: the journal is gone and the file is right before
    // anything is written or flushed.
    auto writer = LogWriterFactory::Create(LogType::Code, root);
    EXPECT_FALSE(std::filesystem::exists(journal.Path()));
    // Once the buffer is emptied, the copied chunk is the only one left, and cutting it off would
    // lose the records. While the buffer still holds them, the copy has to go, or the next flush
    // would write them a second time.
    const bool copyStays = c.bufferEmptied && c.kind == LogFlushJournal::Kind::Chunk;
    EXPECT_EQ(DzLogTest::ReadFile(file), copyStays ? "old\n" + chunk : "old\n");
    writer->Flush();
    // The record's call never returned, so nothing of it stays; the buffer's records are there once.
    const std::string expected = c.kind == LogFlushJournal::Kind::Record ? "old\n" : "old\n" + chunk;
    EXPECT_EQ(FlushedContent(root, LogType::Code), expected);
  }
}

TEST(LogWriterTest, AWriterWhoseBufferDidNotMapWritesNothingAndNeverThrows) {
  DzTest::TempDir dir;
  // A directory at the buffer's path makes opening it as a file fail, even for root, whom missing
  // permissions would not stop.
  std::filesystem::create_directories(LogFileUtil::GetMemoryPath(LogType::Code, dir.str()));
  DzTest::ConsoleCapture console;
  auto writer = LogWriterFactory::Create(LogType::Code, dir.str());
  for (int i = 0; i < 3; ++i) EXPECT_NO_THROW(WriteCode(*writer, "lost to the file, kept on the console"));
  EXPECT_NO_THROW(writer->Flush());
  // One line for three writes and a flush: the failure is reported once, not for each record. The
  // capture is set up before the writer, so the line is caught even if it comes during creation.
  EXPECT_EQ(console.Lines().size(), 1u);
  EXPECT_TRUE(FlushedFiles(dir.str(), LogType::Code).empty());
}

}  // namespace
