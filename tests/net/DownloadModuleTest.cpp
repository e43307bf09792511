// The download scheduler against a loopback server: the temp-file protocol with resumption, digest
// checks and refetches, every server fault ending in the right file or a reported error, stopping,
// worker limits, reachability, progress, synchronous downloads and disposal.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "FullDisk.h"
#include "NetTestSupport.h"
#include "TestHttpServer.h"
#include "TestSupport.h"
#include "core/Singleton.h"
#include "net/DownloadFileUtil.h"
#include "net/DownloadModule.h"
#include "net/FolderIndex.h"
#include "net/RetryDelay.h"

namespace {

using namespace DarozEzud;
using DzTest::HttpFault;
using DzTest::TestHttpServer;
namespace fs = std::filesystem;

// Several tests spell this size out in their expected text, such as "progress:100000/100000" and
// "bytes=100004-", so changing it means changing those too.
constexpr std::size_t kSize = 100000;

using DzTest::ReadFile;

// What the callbacks of one unit saw, in order.
struct Seen {
  // There is no lock, so this relies on the callbacks running on the thread that calls Update.
  std::vector<std::string> events;  // "progress:cur/all", "complete", "error:msg"
  // Matches by prefix: "error" counts each error whatever its message.
  int Count(const std::string& prefix) const {
    return static_cast<int>(std::count_if(events.begin(), events.end(), [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }));
  }
};

// Every case runs with the digests of files on disk checked one by one as they arrive and checked
// together once in place.
class DownloadModuleTest : public DzTest::NetTest, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    DownloadModule::Inst().Init({});
    DownloadModule::Inst().SetCheckTogether(GetParam());
    server.SetResource("/file.bin", resource);
    server.SetResource("/empty.bin", "");
  }

  // Builds a unit without starting it. Leaving out the size makes the module ask the server for
  // it, and leaving out the digest leaves the content unchecked. The callbacks hold seen by
  // reference, so it must outlive the unit's last callback.
  std::shared_ptr<DownloadUnit> Unit(const std::string& path, bool withSize, bool withMd5, Seen& seen,
                                     bool withErrorHandle = true) {
    auto unit = std::make_shared<DownloadUnit>();
    unit->Name = path;
    unit->DownUrl = server.Url(path);
    // relative_path drops the leading slash. Joining an absolute path would discard the temporary
    // directory and save outside it.
    unit->SavePath = (dir.path() / "patch" / fs::path(path).relative_path()).string();
    // Each path but the empty one is taken to serve the shared resource; a test with other content
    // sets the size and digest itself.
    const std::string& bytes = path == "/empty.bin" ? empty : resource;
    if (withSize) unit->Size = static_cast<std::int32_t>(bytes.size());
    if (withMd5) unit->Md5 = TestHttpServer::Md5Hex(bytes);
    unit->ProgressHandle = [&seen](DownloadUnit&, int cur, int all) {
      seen.events.push_back("progress:" + std::to_string(cur) + "/" + std::to_string(all));
    };
    unit->CompleteHandle = [&seen](DownloadUnit&) { seen.events.push_back("complete"); };
    if (withErrorHandle) {
      unit->ErrorHandle = [&seen](DownloadUnit&, const std::string& msg) { seen.events.push_back("error:" + msg); };
    }
    return unit;
  }

  // Frames of the module until `done` holds.
  static bool UpdateUntil(const std::function<bool()>& done, double seconds = 20) {
    return DzTest::StepUntil([] { DownloadModule::Inst().Update(16); }, done, seconds);
  }
  // For checks that nothing happens: the sleeps give workers at least 2 ms of real time a frame in
  // which an unwanted event could show up.
  static void UpdateFor(int frames) {
    for (int i = 0; i < frames; ++i) {
      DownloadModule::Inst().Update(16);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  DzTest::TempDir dir;
  TestHttpServer server;
  const std::string resource = TestHttpServer::RandomBytes(kSize, 11);
  const std::string empty;
};

TEST_P(DownloadModuleTest, AUnitWithoutSizeOrDigestIsProbedFetchedAndReportedOnce) {
  Seen seen;
  auto unit = Unit("/file.bin", false, false, seen);
  unit->StartAsync();
  ASSERT_TRUE(UpdateUntil([&] { return seen.Count("complete") == 1; }));
  UpdateFor(5);
  // The completion's own progress call comes last but one; a frame that caught the transfer at its
  // end may have reported the full size before.
  ASSERT_GE(seen.events.size(), 2u);
  EXPECT_EQ(seen.events.back(), "complete");
  EXPECT_EQ(seen.events[seen.events.size() - 2], "progress:100000/100000");
  EXPECT_EQ(seen.Count("complete"), 1);
  EXPECT_EQ(seen.Count("error"), 0);
  EXPECT_EQ(unit->Size, 100000);
  EXPECT_TRUE(unit->IsStop);
  EXPECT_TRUE(ReadFile(unit->SavePath) == resource);
  EXPECT_FALSE(fs::exists(unit->SavePath + ".temp"));
  EXPECT_EQ(server.CountRequests("HEAD", "/file.bin"), 1);
  EXPECT_EQ(server.CountRequests("GET", "/file.bin"), 1);
}

TEST_P(DownloadModuleTest, WhatIsAlreadyOnDiskDecidesWhetherAndFromWhereTheFileIsFetched) {
  struct Case {
    const char* name;
    std::function<void(const std::string& savePath)> prepare;
    int gets;
    const char* range;  // of the first GET
  };
  const std::vector<Case> cases = {
      {"final file with the right digest: no request", [&](const std::string& p) { std::ofstream(p, std::ios::binary) << resource; }, 0, ""},
      {"final file with a wrong digest: deleted and fetched in the same attempt",
       [&](const std::string& p) { std::ofstream(p, std::ios::binary) << resource.substr(1); }, 1, ""},
      {"temp file with 40000 of 100000 bytes: resumed",
       [&](const std::string& p) { std::ofstream(p + ".temp", std::ios::binary) << resource.substr(0, 40000); }, 1, "bytes=40000-"},
      {"temp file with 40000 wrong bytes: the resumed file fails its digest and is fetched whole",
       [&](const std::string& p) { std::ofstream(p + ".temp", std::ios::binary) << std::string(40000, 'x'); }, 2, "bytes=40000-"},
      {"temp file with every byte: moved into place without a request",
       [&](const std::string& p) { std::ofstream(p + ".temp", std::ios::binary) << resource; }, 0, ""},
      {"temp file longer than the file: the server refuses the range, the next try starts over",
       [&](const std::string& p) { std::ofstream(p + ".temp", std::ios::binary) << resource << "tail"; }, 2, "bytes=100004-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.ClearRequests();
    Seen seen;
    auto unit = Unit("/file.bin", true, true, seen);
    fs::remove_all(dir.path() / "patch");
    fs::create_directories(fs::path(unit->SavePath).parent_path());
    c.prepare(unit->SavePath);
    unit->StartAsync();
    ASSERT_TRUE(UpdateUntil([&] { return seen.Count("complete") == 1; }));
    EXPECT_TRUE(ReadFile(unit->SavePath) == resource);
    EXPECT_FALSE(fs::exists(unit->SavePath + ".temp"));
    EXPECT_EQ(seen.Count("error"), 0);
    const auto requests = server.Requests();
    EXPECT_EQ(static_cast<int>(requests.size()), c.gets);
    if (!requests.empty()) {
      EXPECT_EQ(requests[0].range, c.range);
    }
  }
}

TEST_P(DownloadModuleTest, EveryServerFaultEndsInTheRightFileOrAReportedErrorNeverInAWrongFile) {
  struct Case {
    const char* name;
    HttpFault fault;
    int times;
    bool withSize;
    bool withMd5;
    bool completes;
    const char* errorPart;  // of the report after the third failed attempt
  };
  const std::vector<Case> cases = {
      {"connection dropped mid-body once", HttpFault::DropMidBody, 1, true, true, true, ""},
      {"server errors twice", HttpFault::Status500, 2, true, true, true, ""},
      {"no declared length, no digest", HttpFault::NoLength, -1, false, false, true, ""},
      {"no declared length, known size and digest", HttpFault::NoLength, -1, true, true, true, ""},
      {"length declared too long", HttpFault::LengthTooLong, -1, true, true, false, "download error : "},
      {"length declared too short, size known", HttpFault::LengthTooShort, -1, true, false, false, "ended at 99000 bytes"},
      {"a body that differs from the listed digest", HttpFault::WrongBody, -1, true, true, false, "Check MD5 Error"},
      {"missing on the server", HttpFault::Status404, -1, true, true, false, "404"},
      {"missing on the server, size unknown", HttpFault::Status404, -1, false, false, false, "readeSize error : "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir.path() / "patch");
    server.SetFault("/file.bin", c.fault, c.times);
    Seen seen;
    auto unit = Unit("/file.bin", c.withSize, c.withMd5, seen);
    unit->StartAsync();
    ASSERT_TRUE(UpdateUntil([&] { return seen.Count("complete") + seen.Count("error") > 0; }));
    if (c.completes) {
      EXPECT_EQ(seen.Count("error"), 0) << seen.events.back();
      EXPECT_TRUE(ReadFile(unit->SavePath) == resource);
    } else {
      unit->Stop();
      EXPECT_EQ(seen.Count("complete"), 0);
      EXPECT_NE(seen.events.back().find(c.errorPart), std::string::npos) << seen.events.back();
    }
    ASSERT_TRUE(UpdateUntil([] { return DownloadModule::Inst().WorkerCount() == 0; }));
    if (!c.completes) {
      EXPECT_FALSE(fs::exists(unit->SavePath));
    }
    server.ClearFaults();
  }
}

TEST_P(DownloadModuleTest, AServerCannotMakeAFileLargerThanItIsListedOrCappedAt) {
  struct Case {
    const char* name;
    HttpFault fault;
    bool listed;          // the unit carries its size and digest, as a file-list entry does
    std::int64_t cap;     // for a unit without a size, as the version text and the file list are
    const char* errorPart;
    std::int64_t limit;   // most bytes the temp file may ever hold
  };
  const std::vector<Case> cases = {
      {"a 64 MiB body for a 1,126-byte entry", HttpFault::HugeBody, true, 0, "sent more than the 1126 bytes", 1126},
      {"an endless body without a length, capped at 64 KiB", HttpFault::EndlessBody, false, 64 * 1024,
       "sent more than the 65536 bytes", 64 * 1024},
      {"a declared length past the cap", HttpFault::HugeBody, false, 64 * 1024, "readeSize error : ", 0},
  };
  server.SetResource("/entry.bin", resource.substr(0, 1126));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir.path() / "patch");
    server.SetFault("/entry.bin", c.fault);
    Seen seen;
    auto unit = Unit("/entry.bin", false, false, seen);
    if (c.listed) {
      unit->Size = 1126;
      unit->Md5 = TestHttpServer::Md5Hex(resource.substr(0, 1126));
    }
    unit->MaxSize = c.cap;
    unit->StartAsync();
    const std::string temp = unit->SavePath + ".temp";
    std::uintmax_t largest = 0;
    ASSERT_TRUE(UpdateUntil([&] {
      std::error_code error;
      const auto size = fs::file_size(temp, error);
      if (!error) largest = std::max(largest, size);
      return seen.Count("error") > 0;
    }));
    unit->Stop();
    ASSERT_TRUE(UpdateUntil([] { return DownloadModule::Inst().WorkerCount() == 0; }));
    EXPECT_NE(seen.events.back().find(c.errorPart), std::string::npos) << seen.events.back();
    EXPECT_EQ(seen.Count("complete"), 0);
    EXPECT_LE(largest, static_cast<std::uintmax_t>(c.limit));
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_FALSE(fs::exists(unit->SavePath));
    server.ClearFaults();
  }
}

TEST_P(DownloadModuleTest, AServerThatIgnoresTheRangeStillGivesTheRightFileWithoutADigest) {
  Seen seen;
  auto unit = Unit("/file.bin", true, false, seen);
  fs::create_directories(fs::path(unit->SavePath).parent_path());
  std::ofstream(unit->SavePath + ".temp", std::ios::binary) << resource.substr(0, 40000);
  server.SetFault("/file.bin", HttpFault::IgnoreRange);
  unit->StartAsync();
  ASSERT_TRUE(UpdateUntil([&] { return seen.Count("complete") == 1; }));
  EXPECT_TRUE(ReadFile(unit->SavePath) == resource);
}

TEST_P(DownloadModuleTest, APermanentFailureIsReportedAfterTheThirdAttemptAndAgainAfterFurtherAttempts) {
  server.SetFault("/file.bin", HttpFault::Status500);
  Seen seen;
  auto unit = Unit("/file.bin", true, true, seen);
  unit->StartAsync();
  ASSERT_TRUE(UpdateUntil([&] { return seen.Count("error") == 1; }));
  EXPECT_GE(server.CountRequests("GET", "/file.bin"), 3);
  ASSERT_TRUE(UpdateUntil([&] { return seen.Count("error") == 2; }));
  // The reset after a report takes effect when the next attempt starts, so the second report comes
  // three or four attempts after the first.
  const int gets = server.CountRequests("GET", "/file.bin");
  EXPECT_GE(gets, 6);
  unit->Stop();
  UpdateUntil([] { return DownloadModule::Inst().WorkerCount() == 0; });
  EXPECT_EQ(seen.Count("complete"), 0);
  const auto error = std::find_if(seen.events.begin(), seen.events.end(), [](const std::string& e) { return e.rfind("error:", 0) == 0; });
  EXPECT_EQ(*error, "error:download error : The server answered 500 Internal Server Error for " + unit->DownUrl);
}

// Work on a finished file runs on the worker that fetched it, before the completion reaches the main
// thread, and only for a file whose digest matched; a failure in it is logged and the file still completes.
TEST_P(DownloadModuleTest, TheWorkersFinishRunsOffTheMainThreadBeforeTheCompletionAndOnlyOnAGoodFile) {
  DzTest::ConsoleCapture console;
  Seen seen;
  const auto mainThread = std::this_thread::get_id();
  std::atomic<bool> ranOnMain{false};
  std::atomic<int> finished{0};
  auto good = Unit("/file.bin", true, true, seen);
  good->FinishOnWorker = [&](DownloadUnit& unit) {
    ranOnMain = std::this_thread::get_id() == mainThread;
    if (ReadFile(unit.SavePath) == resource) ++finished;
  };
  good->CompleteHandle = [&](DownloadUnit&) { seen.events.push_back("complete:" + std::to_string(finished.load())); };
  good->StartAsync();
  ASSERT_TRUE(UpdateUntil([&] { return seen.Count("complete") == 1; }));
  EXPECT_EQ(seen.Count("complete:1"), 1) << "the finish ran on the whole file before the completion";
  EXPECT_FALSE(ranOnMain);

  Seen other;
  auto wrong = Unit("/file.bin", true, false, other);
  wrong->SavePath = (dir.path() / "patch" / "wrong.bin").string();
  wrong->Md5 = std::string(32, '0');
  wrong->FinishOnWorker = [&](DownloadUnit&) { ++finished; };
  wrong->StartAsync();
  ASSERT_TRUE(UpdateUntil([&] { return other.Count("error") >= 1; }));
  DownloadModule::Inst().StopDownload(wrong);
  EXPECT_EQ(finished, 1) << "a file whose digest failed is not finished";

  Seen failing;
  auto throwing = Unit("/file.bin", true, true, failing);
  throwing->SavePath = (dir.path() / "patch" / "again.bin").string();
  throwing->FinishOnWorker = [](DownloadUnit&) -> void { throw std::runtime_error("finish broke"); };
  throwing->StartAsync();
  ASSERT_TRUE(UpdateUntil([&] { return failing.Count("complete") == 1; }));
  EXPECT_TRUE(console.Contains("FinishOnWorker /file.bin StackTrace : "));
}

TEST_P(DownloadModuleTest, AStoppedTransferKeepsItsTempFileAndResumesWhenHandedOverAgain) {
  server.SetFault("/file.bin", HttpFault::StallBody, 1);
  Seen seen;
  auto unit = Unit("/file.bin", true, true, seen);
  unit->StartAsync();
  const std::string temp = unit->SavePath + ".temp";
  ASSERT_TRUE(UpdateUntil([&] { return fs::exists(temp) && fs::file_size(temp) == kSize / 2; }));
  unit->Stop();
  ASSERT_TRUE(UpdateUntil([] { return DownloadModule::Inst().WorkerCount() == 0; }, 5));
  EXPECT_TRUE(seen.events.empty() || seen.Count("progress") == static_cast<int>(seen.events.size()));
  EXPECT_EQ(seen.Count("complete") + seen.Count("error"), 0);
  EXPECT_EQ(fs::file_size(temp), kSize / 2);

  seen.events.clear();
  unit->IsStop = false;
  unit->StartAsync();
  ASSERT_TRUE(UpdateUntil([&] { return seen.Count("complete") == 1; }));
  EXPECT_TRUE(ReadFile(unit->SavePath) == resource);
  EXPECT_EQ(server.Requests().back().range, "bytes=50000-");
  server.ReleaseStalls();
}

TEST_P(DownloadModuleTest, ASmallFileIsGatheredInMemoryAndAppearsWholeUnlessATempFileIsThereToResume) {
  const std::string small = resource.substr(0, 30000);
  server.SetResource("/small.bin", small);
  const auto unitFor = [&](Seen& seen) {
    auto unit = Unit("/small.bin", false, false, seen);
    unit->Size = static_cast<std::int32_t>(small.size());
    unit->Md5 = TestHttpServer::Md5Hex(small);
    return unit;
  };
  // Stopped while its body stalls: nothing is left behind, and the next hand-over fetches it whole.
  server.SetFault("/small.bin", HttpFault::StallBody, 1);
  Seen seen;
  auto unit = unitFor(seen);
  unit->StartAsync();
  ASSERT_TRUE(UpdateUntil([&] { return server.CountRequests("GET", "/small.bin") == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(fs::exists(unit->SavePath + ".temp"));
  unit->Stop();
  ASSERT_TRUE(UpdateUntil([] { return DownloadModule::Inst().WorkerCount() == 0; }, 5));
  EXPECT_FALSE(fs::exists(unit->SavePath + ".temp"));
  EXPECT_FALSE(fs::exists(unit->SavePath));
  unit->IsStop = false;
  unit->StartAsync();
  ASSERT_TRUE(UpdateUntil([&] { return seen.Count("complete") == 1; }));
  EXPECT_TRUE(ReadFile(unit->SavePath) == small);
  EXPECT_EQ(server.Requests().back().range, "");
  EXPECT_FALSE(fs::exists(unit->SavePath + ".temp"));
  server.ReleaseStalls();

  // A temp file of an earlier run is resumed as for any file.
  fs::remove(unit->SavePath);
  std::ofstream(unit->SavePath + ".temp", std::ios::binary) << small.substr(0, 10000);
  Seen again;
  unitFor(again)->StartAsync();
  ASSERT_TRUE(UpdateUntil([&] { return again.Count("complete") == 1; }));
  EXPECT_TRUE(ReadFile(unit->SavePath) == small);
  EXPECT_EQ(server.Requests().back().range, "bytes=10000-");
}

TEST_P(DownloadModuleTest, ACompletedUnitHandedOverAgainWithoutClearingItsStopIsDropped) {
  Seen seen;
  auto unit = Unit("/file.bin", true, true, seen);
  unit->StartAsync();
  ASSERT_TRUE(UpdateUntil([&] { return seen.Count("complete") == 1; }));
  fs::remove(unit->SavePath);
  server.ClearRequests();
  seen.events.clear();
  unit->StartAsync();
  UpdateFor(20);
  EXPECT_TRUE(seen.events.empty());
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_EQ(DownloadModule::Inst().ReadyCount(), 0);
}

TEST_P(DownloadModuleTest, WorkersStartOneAFrameUpToTwentyAndEachTakesTheNextWaitingUnit) {
  constexpr int kUnits = 30;
  std::vector<Seen> seen(kUnits);
  std::vector<std::shared_ptr<DownloadUnit>> units;
  for (int i = 0; i < kUnits; ++i) {
    const std::string path = "/f" + std::to_string(i) + ".bin";
    server.SetResource(path, resource);
    // The first request of each of the first 20 files waits, so that workers pile up.
    if (i < 20) server.SetFault(path, HttpFault::Hang, 1);
    units.push_back(Unit(path, true, true, seen[static_cast<std::size_t>(i)]));
  }
  for (auto& unit : units) unit->StartAsync();
  int previous = 0;
  for (int frame = 0; frame < 40; ++frame) {
    DownloadModule::Inst().Update(16);
    const int workers = DownloadModule::Inst().WorkerCount();
    EXPECT_LE(workers - previous, 1) << "frame " << frame;
    EXPECT_LE(workers, 20);
    previous = workers;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(previous, 20);
  // Every unit either waits or has been asked for: 10 wait behind the 20 held requests, unless an
  // attempt failed before its request was held (its unit then goes to the back, and the worker
  // started next fetches the waiting ones).
  std::set<std::string> asked;
  for (const auto& request : server.Requests()) asked.insert(request.path);
  EXPECT_EQ(DownloadModule::Inst().ReadyCount() + static_cast<int>(asked.size()), kUnits);
  EXPECT_GE(static_cast<int>(asked.size()), 20);
  server.ReleaseStalls();
  ASSERT_TRUE(UpdateUntil([&] {
    return std::all_of(seen.begin(), seen.end(), [](const Seen& s) { return s.Count("complete") == 1; });
  }));
  for (auto& unit : units) EXPECT_TRUE(ReadFile(unit->SavePath) == resource);
  EXPECT_TRUE(UpdateUntil([] { return DownloadModule::Inst().WorkerCount() == 0; }));
}

TEST_P(DownloadModuleTest, NoWorkerStartsWhileTheNetworkIsUnreachable) {
  Host::Application::set_internetReachability(Host::NetworkReachability::NotReachable);
  Seen seen;
  Unit("/file.bin", true, true, seen)->StartAsync();
  UpdateFor(10);
  EXPECT_EQ(DownloadModule::Inst().WorkerCount(), 0);
  EXPECT_EQ(DownloadModule::Inst().ReadyCount(), 1);
  Host::Application::set_internetReachability(Host::NetworkReachability::ReachableViaCarrierDataNetwork);
  EXPECT_TRUE(UpdateUntil([&] { return seen.Count("complete") == 1; }));
}

TEST_P(DownloadModuleTest, ProgressRisesChunkByChunkToTheFileSize) {
  constexpr int kBig = 8 << 20;
  const std::string big = TestHttpServer::RandomBytes(kBig, 3);
  server.SetResource("/big.bin", big);
  std::vector<std::pair<int, int>> progress;
  bool complete = false;
  auto unit = std::make_shared<DownloadUnit>();
  unit->DownUrl = server.Url("/big.bin");
  unit->SavePath = (dir.path() / "big.bin").string();
  unit->Md5 = TestHttpServer::Md5Hex(big);
  unit->ProgressHandle = [&](DownloadUnit&, int cur, int all) { progress.emplace_back(cur, all); };
  unit->CompleteHandle = [&](DownloadUnit&) { complete = true; };
  unit->StartAsync();
  ASSERT_TRUE(DzTest::StepUntil([] { DownloadModule::Inst().Update(16); }, [&] { return complete; }));
  ASSERT_GE(progress.size(), 1u);
  EXPECT_EQ(progress.back(), std::make_pair(kBig, kBig));
  for (std::size_t i = 1; i < progress.size(); ++i) {
    EXPECT_LE(progress[i - 1].first, progress[i].first);
    EXPECT_EQ(progress[i].second, kBig);
  }
}

TEST_P(DownloadModuleTest, CallbackFailuresAreLoggedAtFatalAndTheOtherUnitsAreStillServed) {
  DzTest::ConsoleCapture console;
  server.SetResource("/other.bin", resource);
  Seen seen;
  auto failing = Unit("/file.bin", true, true, seen);
  failing->CompleteHandle = [](DownloadUnit&) { throw InvalidOperationException("complete handler broke"); };
  auto other = Unit("/other.bin", true, true, seen);
  failing->StartAsync();
  other->StartAsync();
  ASSERT_TRUE(UpdateUntil([&] { return seen.Count("complete") == 1 && console.Contains("complete handler broke"); }));
  EXPECT_TRUE(console.Contains("[Fatal] UpdateComplete StackTrace : "));
}

TEST_P(DownloadModuleTest, DownloadSyncMakesAtMostThreeAttemptsOnTheCallingThreadWithoutCallbacks) {
  Seen seen;
  auto good = Unit("/file.bin", true, true, seen);
  EXPECT_TRUE(DownloadModule::Inst().DownloadSync(good));
  EXPECT_TRUE(ReadFile(good->SavePath) == resource);

  auto missing = Unit("/missing.bin", true, false, seen);
  missing->Size = 10;
  EXPECT_FALSE(DownloadModule::Inst().DownloadSync(missing));
  EXPECT_EQ(server.CountRequests("GET", "/missing.bin"), 3);
  EXPECT_TRUE(seen.events.empty());
  EXPECT_EQ(DownloadModule::Inst().WorkerCount(), 0);
}

TEST_P(DownloadModuleTest, DisposeStopsRunningTransfersWithoutWaitingForThemAndReportsNothing) {
  Seen seen;
  std::vector<std::shared_ptr<DownloadUnit>> units;
  for (int i = 0; i < 3; ++i) {
    const std::string path = "/s" + std::to_string(i) + ".bin";
    server.SetResource(path, resource);
    server.SetFault(path, HttpFault::StallBody);
    units.push_back(Unit(path, true, true, seen));
    units.back()->StartAsync();
  }
  ASSERT_TRUE(UpdateUntil([&] {
    return std::all_of(units.begin(), units.end(), [](const auto& u) { return fs::exists(u->SavePath + ".temp") && fs::file_size(u->SavePath + ".temp") == kSize / 2; });
  }));
  const auto started = std::chrono::steady_clock::now();
  DownloadModule::Inst().Dispose();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  EXPECT_EQ(DownloadModule::Inst().WorkerCount(), 0);
  EXPECT_EQ(DownloadModule::Inst().ReadyCount(), 0);
  const auto before = seen.events.size();
  UpdateFor(10);
  EXPECT_EQ(seen.events.size(), before);
  for (const auto& unit : units) EXPECT_EQ(fs::file_size(unit->SavePath + ".temp"), kSize / 2);
  server.ReleaseStalls();
}

TEST_P(DownloadModuleTest, DisposeDoesNotWaitForSizeProbesAndTheirWorkersEndOnTheirOwn) {
  Seen seen;
  std::vector<std::shared_ptr<DownloadUnit>> units;
  for (int i = 0; i < 3; ++i) {
    const std::string path = "/h" + std::to_string(i) + ".bin";
    server.SetResource(path, resource);
    server.SetFault(path, HttpFault::Hang);
    units.push_back(Unit(path, false, false, seen));
    units.back()->StartAsync();
  }
  ASSERT_TRUE(UpdateUntil([&] {
    int heads = 0;
    for (int i = 0; i < 3; ++i) heads += server.CountRequests("HEAD", "/h" + std::to_string(i) + ".bin");
    return heads == 3;
  }));
  // The probes wait for an answer that never comes; their own time-out is 10 s.
  auto started = std::chrono::steady_clock::now();
  DownloadModule::Inst().Dispose();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
  EXPECT_EQ(DownloadModule::Inst().WorkerCount(), 0);
  // Tearing the module down joins the set-aside workers, which end once their probes see the stop.
  started = std::chrono::steady_clock::now();
  SingletonRegistry::DestroyAll();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
  EXPECT_TRUE(seen.events.empty());
  server.ReleaseStalls();
}

TEST_P(DownloadModuleTest, ATaskInItsSizeProbeEndsInNoneWhenItsUnitIsStoppedAndItsOwnStopChangesNothing) {
  server.SetFault("/file.bin", HttpFault::Hang);
  Seen seen;
  auto unit = Unit("/file.bin", false, false, seen);
  DownloadTask task(unit);
  task.Stop();
  EXPECT_EQ(task.State, DownloadTaskState::None);
  EXPECT_FALSE(task.IsWriting);
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    unit->IsStop = true;
  });
  const auto started = std::chrono::steady_clock::now();
  task.Run();
  stopper.join();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  EXPECT_EQ(task.State, DownloadTaskState::None);
  EXPECT_TRUE(task.Error.empty());
  EXPECT_FALSE(fs::exists(unit->SavePath + ".temp"));
  server.ReleaseStalls();
}

TEST(RetryDelayTest, TwoImmediateRetriesThenAFullyJitteredWaitWhoseCeilingDoublesFromHalfASecondToThirty) {
  using std::chrono::milliseconds;
  const std::vector<std::pair<int, milliseconds>> ceilings = {
      {1, milliseconds(0)},    {2, milliseconds(0)},     {3, milliseconds(500)},   {4, milliseconds(1000)},
      {5, milliseconds(2000)}, {8, milliseconds(16000)}, {9, milliseconds(30000)}, {10, milliseconds(30000)},
      {1000000, milliseconds(30000)},
  };
  for (const auto& [failures, ceiling] : ceilings) {
    SCOPED_TRACE(failures);
    EXPECT_EQ(RetryDelay::Ceiling(failures), ceiling);
    EXPECT_EQ(RetryDelay::After(failures, 0.0), milliseconds(0));
    EXPECT_EQ(RetryDelay::After(failures, 0.5), ceiling / 2);
    EXPECT_LT(RetryDelay::After(failures, 0.9999), ceiling + milliseconds(1));
  }
}

TEST_P(DownloadModuleTest, AFailingDownloadIsRetriedAtOnceTwiceThenAfterGrowingWaitsThatRestartWhenAnotherCompletes) {
  auto now = std::chrono::steady_clock::now();
  DownloadModule::Inst().SetRetrySources([&now] { return now; }, [] { return 0.999; });
  server.SetFault("/file.bin", HttpFault::Status500);
  Seen seen;
  auto unit = Unit("/file.bin", true, true, seen);
  unit->StartAsync();
  const auto gets = [&] { return server.CountRequests("GET", "/file.bin"); };
  const auto waiting = [] { return DownloadModule::Inst().DelayedCount() == 1; };
  // The first three attempts come at once, and the third one's failure is reported as before.
  ASSERT_TRUE(UpdateUntil([&] { return waiting() && seen.Count("error") == 1; }));
  EXPECT_EQ(gets(), 3);
  // Each later attempt waits for 0.999 of a ceiling that doubles from 0.5 s to 30 s.
  for (const int ceilingMs : {500, 1000, 2000, 4000, 8000, 16000, 30000, 30000}) {
    SCOPED_TRACE(ceilingMs);
    const int before = gets();
    const auto wait = std::chrono::milliseconds(ceilingMs * 999 / 1000);
    now += wait - std::chrono::milliseconds(2);
    UpdateFor(10);
    EXPECT_EQ(gets(), before);
    now += std::chrono::milliseconds(2);
    ASSERT_TRUE(UpdateUntil([&] { return gets() == before + 1 && waiting(); }));
  }
  // Another download completing shows the server answers again: the failures in a row count anew,
  // so the next two retries are immediate.
  Seen other;
  server.SetResource("/other.bin", resource);
  Unit("/other.bin", true, true, other)->StartAsync();
  ASSERT_TRUE(UpdateUntil([&] { return other.Count("complete") == 1; }));
  const int before = gets();
  now += std::chrono::seconds(30);
  ASSERT_TRUE(UpdateUntil([&] { return gets() == before + 3 && waiting(); }));
  UpdateFor(10);
  EXPECT_EQ(gets(), before + 3);
  unit->Stop();
  UpdateFor(2);
  EXPECT_EQ(DownloadModule::Inst().DelayedCount(), 0);
}

// Many files at once, so that checks of several files run together and the workers read their folder
// once instead of looking each file up, for files on disk and files gathered in memory alike: each ends
// in its own right file, a body that was wrong once is fetched again within the same attempt (nothing
// reported), and a file that never matches its digest is reported and left nowhere.
TEST_P(DownloadModuleTest, ManyFilesAtOnceEachEndInTheirOwnRightFileOrTheirOwnError) {
  constexpr int kFiles = 80;
  std::vector<std::string> bodies;
  std::vector<Seen> seen(kFiles);
  std::vector<std::shared_ptr<DownloadUnit>> units;
  for (int i = 0; i < kFiles; ++i) {
    const std::string path = "/many/f" + std::to_string(i) + ".bin";
    // Lengths that end at many places within the digest's 64-byte blocks, above and below the size
    // gathered in memory.
    const std::size_t length = (i % 2 == 0 ? 70000 : 3000) + 37 * i + (i % 3) * 55;
    bodies.push_back(TestHttpServer::RandomBytes(length, 100 + i));
    server.SetResource(path, bodies.back());
    auto unit = Unit(path, false, false, seen[i]);
    unit->Size = static_cast<std::int32_t>(bodies.back().size());
    unit->Md5 = TestHttpServer::Md5Hex(bodies.back());
    if (i % 13 == 5) server.SetFault(path, HttpFault::WrongBody, 1);
    units.push_back(std::move(unit));
  }
  // Files already in place, read with their folder: the right one stays without a request, and the
  // ones cut short, as a crash while writing them would leave them (one small, one large), are fetched
  // once.
  constexpr int kRightInPlace = 10;
  const std::set<int> wrongInPlace = {11, 12};
  fs::create_directories(fs::path(units[0]->SavePath).parent_path());
  std::ofstream(units[kRightInPlace]->SavePath, std::ios::binary) << bodies[kRightInPlace];
  for (const int i : wrongInPlace) std::ofstream(units[i]->SavePath, std::ios::binary) << bodies[i].substr(0, 1000);
  constexpr int kNeverMatches = 7;
  units[kNeverMatches]->Md5 = std::string(32, 'f');
  for (auto& unit : units) unit->StartAsync();
  ASSERT_TRUE(UpdateUntil([&] {
    for (int i = 0; i < kFiles; ++i) {
      if (seen[i].Count(i == kNeverMatches ? "error" : "complete") == 0) return false;
    }
    return true;
  }));
  units[kNeverMatches]->Stop();
  ASSERT_TRUE(UpdateUntil([] { return DownloadModule::Inst().WorkerCount() == 0; }));
  for (int i = 0; i < kFiles; ++i) {
    SCOPED_TRACE(i);
    const std::string path = "/many/f" + std::to_string(i) + ".bin";
    if (i == kNeverMatches) {
      EXPECT_EQ(seen[i].Count("complete"), 0);
      // Retries go on after the report, so progress may follow it.
      EXPECT_TRUE(std::any_of(seen[i].events.begin(), seen[i].events.end(), [](const std::string& e) {
        return e.rfind("error:", 0) == 0 && e.find("Check MD5 Error") != std::string::npos;
      }));
      EXPECT_FALSE(fs::exists(units[i]->SavePath));
      continue;
    }
    EXPECT_EQ(seen[i].Count("complete"), 1);
    EXPECT_EQ(seen[i].Count("error"), 0);
    EXPECT_TRUE(ReadFile(units[i]->SavePath) == bodies[i]);
    EXPECT_FALSE(fs::exists(units[i]->SavePath + ".temp"));
    const int gets = i == kRightInPlace ? 0 : i % 13 == 5 ? 2 : 1;
    EXPECT_EQ(server.CountRequests("GET", path), gets);
  }
}

// A folder read before a file appeared in it says the file is missing: the file is fetched and put in
// place over the one that appeared, and the digest check judges the result as for any transfer.
TEST_P(DownloadModuleTest, AFileThatAppearsAfterItsFolderWasReadIsFetchedAndReplaced) {
  const std::string small = resource.substr(0, 20000);
  server.SetResource("/late.bin", small);
  for (const bool withMd5 : {true, false}) {
    SCOPED_TRACE(withMd5 ? "with a digest" : "without a digest");
    server.ClearRequests();
    Seen seen;
    auto unit = Unit("/late.bin", false, false, seen);
    unit->Size = static_cast<std::int32_t>(small.size());
    if (withMd5) unit->Md5 = TestHttpServer::Md5Hex(small);
    fs::remove_all(dir.path() / "patch");
    fs::create_directories(fs::path(unit->SavePath).parent_path());
    FolderIndex folders;
    ASSERT_FALSE(folders.MayExist(unit->SavePath));
    std::ofstream(unit->SavePath, std::ios::binary) << "appeared meanwhile";
    DownloadTask task(unit);
    task.Run(GetParam(), &folders);
    if (task.State == DownloadTaskState::Md5) task.AcceptDigest(TestHttpServer::Md5Hex(ReadFile(unit->SavePath)));
    EXPECT_EQ(task.State, DownloadTaskState::Complete);
    EXPECT_TRUE(ReadFile(unit->SavePath) == small);
    EXPECT_FALSE(fs::exists(unit->SavePath + ".temp"));
    EXPECT_EQ(server.CountRequests("GET", "/late.bin"), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Digests, DownloadModuleTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& mode) { return mode.param ? "CheckedTogether" : "CheckedOneByOne"; });

// Every way a file reaches its place fails cleanly on a full disk: a small file with a digest (made at
// its name), one without (made unnamed), and a large one (through the temp file) each end in a reported
// error with nothing left at their paths, and are fetched whole once there is room again.
TEST(DownloadFullDiskTest, EveryWayIntoPlaceFailsWithNothingLeftAndSucceedsOnceThereIsRoom) {
  DzTest::TempDir dir;
  DzTest::OnFullDisk(dir.str(), [&]() -> std::string {
    // The server's threads start in the child, after the fork.
    TestHttpServer server;
    struct Case {
      const char* name;
      const char* path;
      std::size_t size;
      bool withMd5;
    };
    const Case cases[] = {{"small with a digest", "/small.bin", 20000, true},
                          {"small without", "/plain.bin", 20000, false},
                          {"large", "/large.bin", 100000, true}};
    std::vector<std::shared_ptr<DownloadUnit>> units;
    for (const Case& c : cases) {
      const std::string bytes = TestHttpServer::RandomBytes(c.size, 3);
      const std::string path = c.path;
      server.SetResource(path, bytes);
      auto unit = std::make_shared<DownloadUnit>();
      unit->DownUrl = server.Url(path);
      unit->SavePath = dir.str() + path;
      unit->Size = static_cast<std::int32_t>(bytes.size());
      if (c.withMd5) unit->Md5 = TestHttpServer::Md5Hex(bytes);
      units.push_back(std::move(unit));
      DownloadTask task(units.back());
      task.Run();
      if (task.State != DownloadTaskState::Error) return std::string(c.name) + ": no error on a full disk";
      if (task.Error.rfind("download error : ", 0) != 0) return std::string(c.name) + ": " + task.Error;
      if (fs::exists(units.back()->SavePath) || fs::exists(units.back()->SavePath + ".temp")) {
        return std::string(c.name) + ": a file was left on the full disk";
      }
    }
    fs::remove(dir.path() / "filler");
    for (std::size_t i = 0; i < units.size(); ++i) {
      DownloadTask task(units[i]);
      task.Run();
      if (task.State != DownloadTaskState::Complete) return std::string(cases[i].name) + " with room: " + task.Error;
      if (fs::file_size(units[i]->SavePath) != cases[i].size) return std::string(cases[i].name) + ": wrong size";
    }
    return {};
  });
}

TEST(FolderIndexTest, AFolderIsReadOnceAndOnlyTheNamesItLacksAreCertainlyMissing) {
  DzTest::TempDir dir;
  const fs::path folder = dir.path() / "patch";
  fs::create_directories(folder / "sub");
  std::ofstream(folder / "here.bin") << "x";
  FolderIndex folders;
  EXPECT_TRUE(folders.MayExist((folder / "here.bin").string()));
  EXPECT_TRUE(folders.MayExist((folder / "sub").string()));
  EXPECT_FALSE(folders.MayExist((folder / "missing.bin").string()));
  EXPECT_FALSE(folders.MayExist((folder / "here.bin.temp").string()));
  // A folder that does not exist lacks everything; a path with no name may be anything.
  EXPECT_FALSE(folders.MayExist((dir.path() / "none" / "a.bin").string()));
  EXPECT_TRUE(folders.MayExist((folder / "").string()));
  // What appears after the read is not seen until the index is cleared.
  std::ofstream(folder / "later.bin") << "y";
  EXPECT_FALSE(folders.MayExist((folder / "later.bin").string()));
  folders.Clear();
  EXPECT_TRUE(folders.MayExist((folder / "later.bin").string()));
}

TEST(DownloadFileUtilTest, OpenWriteResumesATempFileOrMovesACompleteOneIntoPlace) {
  DzTest::TempDir dir;
  const std::string save = (dir.path() / "sub" / "a.bin").string();
  const std::string temp = save + ".temp";
  // A value that OpenWrite would not return as an offset, so the first check shows that it was
  // set.
  std::int64_t start = -1;

  // The folder "sub" does not exist yet, so this call also has to create it.
  auto created = DownloadFileUtil::OpenWrite(temp, save, 10, start);
  ASSERT_TRUE(created);
  EXPECT_EQ(start, 0);
  const std::uint8_t bytes[4] = {1, 2, 3, 4};
  created->Write(bytes);
  // Closes the file, so that its four bytes are on disk when the next call measures it.
  created.reset();

  // Four of ten bytes are there, so writing goes on at offset 4 and the caller requests the rest
  // from there.
  auto resumed = DownloadFileUtil::OpenWrite(temp, save, 10, start);
  ASSERT_TRUE(resumed);
  EXPECT_EQ(start, 4);
  EXPECT_EQ(resumed->Position(), 4);
  resumed.reset();

  // With an expected size of 4 the temp file is already complete. It is moved to its final name,
  // and the null result here means that nothing is left to write.
  EXPECT_FALSE(DownloadFileUtil::OpenWrite(temp, save, 4, start));
  EXPECT_EQ(start, 4);
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_EQ(fs::file_size(save), 4u);
}

}  // namespace
