/*
 * Checks LogReader against directories that a FileLog filled and then closed. One test spreads
 * records over a flushed file and two buffers and expects a single list in time order. The other
 * sets up a flush cut off halfway, a stray line and a damaged buffer, and expects the sound record
 * once, with the damage reported beside it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "LogFileTestSupport.h"
#include "TestSupport.h"
#include "diagnostics/FileLog.h"
#include "diagnostics/LogFlushJournal.h"
#include "diagnostics/LogReader.h"

namespace {

using namespace DarozEzud;

// Drops the time, which differs on each run: a text such as 2024-01-01T04:59:59.007+00:00 takes 29
// characters and the space behind it one more. A record without a time is kept whole.
std::vector<std::string> Readable(const std::vector<LogReader::Record>& records) {
  std::vector<std::string> texts;
  for (const auto& record : records) texts.push_back(record.readable.substr(record.time.empty() ? 0 : 30));
  return texts;
}

TEST(LogReaderTest, ReadsFlushedFilesThenTheBufferAndMergesTheStreamsByTime) {
  DzTest::TempDir dir;
  const std::string root = (dir.path() / "Logs").string();
  {
    FileLog log(root);
    log.Initialize();
    // The streams are merged by their millisecond times: these records are a few milliseconds apart.
    log.Format(LogLevel::Info, "first\nsecond line", {});
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    LogEventData data("login", "7");
    data.Add("lv", "3").Add("zone", "north");
    log.Format(data);
    // Empties the Code buffer alone, so the three records end up in three places: the Code file,
    // the Event buffer and, for the one written next, the Code buffer.
    log.Flush(LogType::Code);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    log.Format(LogLevel::Error, "still buffered", {});
  }
  const LogReader reader(LogReader::ResolveRoot(dir.str()));
  EXPECT_EQ(reader.Root(), root);
  const auto records = reader.Records();
  EXPECT_EQ(Readable(records), (std::vector<std::string>{"[Info] first\\nsecond line",
                                                         "[Event] login 7 lv=3 zone=north", "[Error] still buffered"}));
  for (std::size_t i = 1; i < records.size(); ++i) EXPECT_LE(records[i - 1].time, records[i].time);
  EXPECT_EQ(records[1].raw.rfind("{\"event_time\":", 0), 0u);
  EXPECT_EQ(reader.Records(LogType::Event).size(), 1u);

  const auto code = reader.Buffer(LogType::Code);
  EXPECT_EQ(code.kind, LogReader::BufferState::Kind::Sound);
  EXPECT_EQ(code.records, 1);
  ASSERT_EQ(reader.Flushed(LogType::Code).size(), 1u);
  EXPECT_TRUE(reader.Flushed(LogType::Event).empty());
  EXPECT_FALSE(reader.FlushPending(LogType::Code));
}

TEST(LogReaderTest, ShowsDamageAndStrayLinesAndReadsAnInterruptedFlushAsItWillBeRepaired) {
  DzTest::TempDir dir;
  const std::string root = dir.str();
  {
    FileLog log(root);
    log.Format(LogLevel::Info, "buffered", {});
  }
  const std::string chunk = DzLogTest::BufferContent(root, LogType::Code);
  // The 9 in the journal below is the length of "not json\n", what the file held before the
  // append. The ten bytes behind it are the torn copy; the reader has to leave them out and take
  // the record from the buffer, or a broken piece would show up as a third record.
  dir.Write("Codes/1700000000.bytes", "not json\n" + chunk.substr(0, 10));
  LogFlushJournal(LogFileUtil::GetFlushJournalPath(LogType::Code, root))
      .Begin({LogFlushJournal::Kind::Chunk, 1700000000, 9, static_cast<std::int64_t>(chunk.size()),
              DzLogTest::BufferPosition(root, LogType::Code)});
  dir.Write("eventlogmemory.bytes", std::string("\xFF\xFF\xFF\x7F", 4) + std::string(20, 'x'));

  const LogReader reader(root);
  EXPECT_TRUE(reader.FlushPending(LogType::Code));
  const auto records = reader.Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].readable, "?? not json");
  EXPECT_TRUE(records[0].time.empty());
  EXPECT_EQ(Readable(records)[1], "[Info] buffered");
  EXPECT_EQ(reader.Buffer(LogType::Event).kind, LogReader::BufferState::Kind::Damaged);
}

}  // namespace
