#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "LogFileTestSupport.h"
#include "TestSupport.h"
#include "diagnostics/FileLog.h"
#include "diagnostics/LogFileUtil.h"
#include "diagnostics/LogReader.h"

namespace {

using namespace DarozEzud;

constexpr int kThreads = 4;

// What the child has reported back: per thread, the sequence number of the last log call that returned.
struct Progress {
  std::array<std::atomic<std::int64_t>, kThreads> returned;
};

[[noreturn]] void LogUntilKilled(const std::string& root, Progress* progress) {
  FileLog log(root);
  log.Initialize();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&log, progress, t] {
      const std::string padding(60 + 20 * t, static_cast<char>('a' + t));
      for (std::int64_t n = 0;; ++n) {
        const std::string message = std::to_string(t) + " " + std::to_string(n) + " " + padding;
        log.Format(LogLevel::Info, message, {});
        progress->returned[t].store(n, std::memory_order_release);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  _exit(0);
}

// Kills a child that logs from four threads at a moment of its heaviest writing, then checks that the
// buffer it left reads as whole records and that the next run's flush holds every record whose call had
// returned: valid JSON lines, none torn, none twice, in order per thread.
TEST(FileLogKillTest, EveryReturnedRecordSurvivesASigkill) {
  constexpr int kRandomMoments = 3;
  std::mt19937 random(std::random_device{}());
  for (int round = 0; round < kRandomMoments + 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    DzTest::TempDir dir;
    void* shared = mmap(nullptr, sizeof(Progress), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    auto* progress = new (shared) Progress;
    for (auto& returned : progress->returned) returned.store(-1);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) LogUntilKilled(dir.str(), progress);

    // Let it run through a few buffer overflows, then kill it: in the first rounds at a moment that has
    // nothing to do with its writing (most likely with lines half copied into their threads' slabs), in
    // the others while it is copying a full buffer to a dated file (the note beside the buffer exists
    // just for that long).
    const std::int64_t target = 20000 + static_cast<std::int64_t>(random() % 30000);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::int64_t total = 0;
    while (total < target && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      total = 0;
      for (auto& returned : progress->returned) total += returned.load() + 1;
    }
    bool duringCopy = false;
    if (round < kRandomMoments) {
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    } else {
      const std::string note = LogFileUtil::GetFlushJournalPath(LogType::Code, dir.str());
      while (!duringCopy && std::chrono::steady_clock::now() < deadline) duringCopy = access(note.c_str(), F_OK) == 0;
      // Somewhere inside the copy, which takes a fraction of a millisecond.
      const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(random() % 150);
      while (std::chrono::steady_clock::now() < until) {
      }
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    ASSERT_GE(total, target) << "the child logged too slowly";
    if (round >= kRandomMoments) {
      EXPECT_TRUE(duringCopy) << "the child never copied its buffer";
    }

    std::array<std::int64_t, kThreads> returned{};
    for (int t = 0; t < kThreads; ++t) returned[t] = progress->returned[t].load();
    munmap(shared, sizeof(Progress));

    for (const auto& record : LogReader(dir.str()).Records(LogType::Code)) {
      ASSERT_FALSE(record.time.empty()) << "the killed run's buffer reads as a torn record: " << record.raw.substr(0, 120);
    }

    FileLog next(dir.str());
    next.Initialize();
    next.Flush(LogType::Code);
    EXPECT_TRUE(DzLogTest::BufferContent(dir.str(), LogType::Code).empty());
    EXPECT_GE(DzLogTest::FlushedFiles(dir.str(), LogType::Code).size(), 1u);

    std::array<std::int64_t, kThreads> seen;
    seen.fill(-1);
    int bad = 0;
    for (const auto& line : DzLogTest::Lines(DzLogTest::FlushedContent(dir.str(), LogType::Code))) {
      const auto record = nlohmann::json::parse(line, nullptr, false);
      if (record.is_discarded() || !record.contains("log_info")) {
        if (++bad < 5) ADD_FAILURE() << "not a whole record: " << line.substr(0, 120);
        continue;
      }
      const std::string info = record["log_info"];
      const int t = info[0] - '0';
      const std::int64_t n = std::stoll(info.substr(2));
      ASSERT_TRUE(t >= 0 && t < kThreads) << info;
      if (n != seen[t] + 1 && ++bad < 5) ADD_FAILURE() << "thread " << t << " record " << n << " after " << seen[t];
      seen[t] = n;
    }
    EXPECT_EQ(bad, 0);
    for (int t = 0; t < kThreads; ++t) {
      // Every returned call is there; at most the one call in flight at the kill may be there as well.
      EXPECT_GE(seen[t], returned[t]) << "thread " << t;
      EXPECT_LE(seen[t], returned[t] + 1) << "thread " << t;
    }
  }
}

}  // namespace
