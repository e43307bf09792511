// The blocking requests against a loopback server: streamed and resumed bodies, faults that end in
// exactly one failure report, interruption, the size probe, the time-outs; and the asynchronous POST
// stepped by a running player.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "NetTestSupport.h"
#include "TestHttpServer.h"
#include "TestSupport.h"
#include "core/MirselApp.h"
#include "host/platform/Clock.h"
#include "host/scene/GameObject.h"
#include "host/Player.h"
#include "net/DownloadDefine.h"
#include "net/HttpModule.h"
#include "net/WebException.h"

namespace {

using namespace DarozEzud;
using DzTest::HttpFault;
using DzTest::TestHttpServer;

// The tables below repeat this size as the literals 100000 and "end:100000", so a new value has to
// be changed there as well. The stall tests expect exactly half of it, 50000 bytes, before the
// body stops.
constexpr std::size_t kSize = 100000;

// Everything one Download call reported, in order.
struct Outcome {
  std::string bytes;
  // Kept as a maximum, so one comparison with DownloadLen covers every chunk of the transfer.
  std::size_t largestChunk = 0;
  std::vector<std::string> events;  // "end:N", "exception", "finally"
  std::string exceptionMessage;
};

// `received`, when given, follows the bytes delivered so far, for a thread that watches the transfer.
Outcome Download(const std::string& url, std::int64_t offset, const std::function<bool()>& interrupt = [] { return false; },
                 std::atomic<std::size_t>* received = nullptr) {
  // The callbacks fill this local by reference, and it is returned straight after the call. That
  // works only because Download blocks until its last callback has run.
  Outcome outcome;
  HttpModule::Inst().Download(
      url, offset,
      [&](std::span<const std::uint8_t> chunk) {
        outcome.largestChunk = std::max(outcome.largestChunk, chunk.size());
        outcome.bytes.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
        // A watching thread reads only this atomic count, never the string, which may reallocate
        // while it grows.
        if (received) *received = outcome.bytes.size();
      },
      [&](std::int64_t end) { outcome.events.push_back("end:" + std::to_string(end)); },
      [&](const std::string& message) {
        outcome.events.push_back("exception");
        outcome.exceptionMessage = message;
      },
      interrupt, [&] { outcome.events.push_back("finally"); });
  return outcome;
}

// The server and the resource are members, so each test gets its own pair and no fault or request
// log carries over. Both are constructed before SetUp registers the content.
class HttpModuleTest : public DzTest::NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    server.SetResource("/file.bin", resource);
    server.SetResource("/empty.bin", "");
  }

  TestHttpServer server;
  const std::string resource = TestHttpServer::RandomBytes(kSize, 7);
};

// Compares the complete event list, so a second end, a stray exception or a missing "finally"
// fails too. The reported end is a position in the resource, not a count of delivered bytes:
// resuming at 40000 delivers 60000 bytes and still ends at 100000.
TEST_F(HttpModuleTest, DownloadStreamsTheBytesFromTheOffsetInBufferSizedChunksAndEndsAtTheResourceEnd) {
  struct Case {
    const char* name;
    const char* path;
    std::int64_t offset;
    HttpFault fault;
    std::string expectedBytes;
    std::string expectedEnd;
  };
  const std::vector<Case> cases = {
      {"whole file", "/file.bin", 0, HttpFault::None, resource, "end:100000"},
      {"resumed from 40000", "/file.bin", 40000, HttpFault::None, resource.substr(40000), "end:100000"},
      {"empty resource: nothing read", "/empty.bin", 0, HttpFault::None, "", "end:0"},
      {"a server that ignores the range: its leading bytes are dropped", "/file.bin", 40000, HttpFault::IgnoreRange,
       resource.substr(40000), "end:100000"},
      {"no declared length: complete when the body ends", "/file.bin", 0, HttpFault::NoLength, resource, "end:100000"},
      {"no declared length, resumed", "/file.bin", 40000, HttpFault::NoLength, resource.substr(40000), "end:100000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.SetFault(c.path, c.fault);
    const Outcome outcome = Download(server.Url(c.path), c.offset);
    EXPECT_EQ(outcome.bytes.size(), c.expectedBytes.size());
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print up to 100000 random bytes on a
    // mismatch. The size check before it gives the readable hint.
    EXPECT_TRUE(outcome.bytes == c.expectedBytes);
    EXPECT_LE(outcome.largestChunk, static_cast<std::size_t>(DownloadDefine::DownloadLen));
    EXPECT_EQ(outcome.events, (std::vector<std::string>{c.expectedEnd, "finally"})) << outcome.exceptionMessage;
    server.ClearFaults();
  }
  // Indexes 0 and 1 are the first two rows of the table, the whole file and the resume from 40000,
  // so those rows must stay in front. Offset 0 sends no range, and 40000 sends an open-ended one.
  const auto requests = server.Requests();
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests[0].range, "");
  EXPECT_EQ(requests[1].range, "bytes=40000-");
}

// The exact list of one "exception" and then "finally" also proves that no "end" was reported.
// Bytes are left unchecked, since a body that breaks off may deliver some before the failure.
TEST_F(HttpModuleTest, EveryFailedExchangeEndsInOneFailureReportAndNeverInCompletion) {
  struct Case {
    const char* name;
    std::string url;
    HttpFault fault;
    const char* messagePart;
  };
  const std::vector<Case> cases = {
      {"missing resource", server.Url("/missing.bin"), HttpFault::None, "404"},
      {"server error", server.Url("/file.bin"), HttpFault::Status500, "500"},
      {"connection dropped mid-body", server.Url("/file.bin"), HttpFault::DropMidBody, "closed before the whole body"},
      {"declared length longer than the body", server.Url("/file.bin"), HttpFault::LengthTooLong,
       "closed before the whole body"},
      {"nothing listens on the port", "http://127.0.0.1:" + std::to_string(DzTest::ClosedPort()) + "/file.bin",
       HttpFault::None, "127.0.0.1"},
      {"not an HTTP address", "file:///etc/hostname", HttpFault::None, "file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fault is tied to /file.bin, so it has no effect on the rows that request another
    // address; those rows pass None.
    server.SetFault("/file.bin", c.fault);
    const Outcome outcome = Download(c.url, 0);
    EXPECT_EQ(outcome.events, (std::vector<std::string>{"exception", "finally"}));
    EXPECT_NE(outcome.exceptionMessage.find(c.messagePart), std::string::npos) << outcome.exceptionMessage;
    server.ClearFaults();
  }
}

// The chunk callback throws in the middle of the transfer. The message must reach the failure
// callback unchanged, with no end report, and "finally" still has to run after it.
TEST_F(HttpModuleTest, AFailureRaisedByACallbackBecomesTheFailureReport) {
  Outcome outcome;
  HttpModule::Inst().Download(
      server.Url("/file.bin"), 0, [](std::span<const std::uint8_t>) { throw IOException("disk full"); },
      [&](std::int64_t) { outcome.events.push_back("end"); },
      [&](const std::string& message) { outcome.events.push_back("exception:" + message); }, [] { return false; },
      [&] { outcome.events.push_back("finally"); });
  EXPECT_EQ(outcome.events, (std::vector<std::string>{"exception:disk full", "finally"}));
}

TEST_F(HttpModuleTest, AnInterruptOnTheFirstChunkReportsNothingButFinally) {
  int asked = 0;
  // The counter is already 1 at the first question, so the very first poll interrupts. The empty
  // byte string then shows that the question comes before a chunk is handed on.
  const Outcome outcome = Download(server.Url("/file.bin"), 0, [&] { return ++asked > 0; });
  EXPECT_TRUE(outcome.bytes.empty());
  EXPECT_EQ(outcome.events, std::vector<std::string>{"finally"}) << outcome.exceptionMessage;
  // Guards against passing for the wrong reason: the interrupt must really have been asked.
  EXPECT_GE(asked, 1);
}

TEST_F(HttpModuleTest, AStopReachesATransferThatIsWaitingForData) {
  server.SetFault("/file.bin", HttpFault::StallBody);
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> received{0};
  // Not atomic, and it need not be: the stopper writes it before it ends, and the test reads it
  // only after join.
  std::chrono::steady_clock::time_point stopped;
  std::thread stopper([&] {
    // Once the first half is in, the transfer waits for data that never comes; the stop must reach it.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The 20 second limit lets the thread end even if the first half never arrives. Without it the
    // loop would spin on and join would never return.
    while (received < kSize / 2 && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Gives the transfer time to use up what has arrived and settle into waiting, so the stop
    // meets an idle connection.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Taken before the flag is raised, so the measured span holds the whole reaction time.
    stopped = std::chrono::steady_clock::now();
    stop = true;
  });
  const Outcome outcome = Download(server.Url("/file.bin"), 0, [&] { return stop.load(); }, &received);
  const auto ended = std::chrono::steady_clock::now();
  stopper.join();
  EXPECT_EQ(outcome.bytes.size(), kSize / 2);
  EXPECT_EQ(outcome.events, std::vector<std::string>{"finally"});
  // The 3 second bound lies well below the 7 second idle time-out, so a transfer that ended only
  // through the time-out would fail here. An interruption also leaves no "exception" in the
  // events.
  EXPECT_LT(ended - stopped, std::chrono::seconds(3)) << "the stop is seen while no data comes, not at the time-out";
}

// An undeclared length is a success that reports -1, not a failure. An empty optional in the table
// means that the size callback must not run and the failure callback must.
TEST_F(HttpModuleTest, LoadFileSizeReportsTheDeclaredLengthOrMinusOneOrTheFailure) {
  struct Case {
    const char* name;
    HttpFault fault;
    std::optional<std::int64_t> size;
  };
  const std::vector<Case> cases = {
      {"declared", HttpFault::None, 100000},
      {"declared by a server that ignores ranges", HttpFault::IgnoreRange, 100000},
      {"no length declared", HttpFault::NoLength, -1},
      {"server error", HttpFault::Status500, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.SetFault("/file.bin", c.fault);
    std::optional<std::int64_t> size;
    std::string failure;
    HttpModule::Inst().LoadFileSize(server.Url("/file.bin"), [&](std::int64_t s) { size = s; },
                                    [&](const std::string& message) { failure = message; });
    EXPECT_EQ(size, c.size);
    // Ties the two results together: a size comes with no failure text, and a missing size comes
    // with one.
    EXPECT_EQ(failure.empty(), c.size.has_value()) << failure;
    server.ClearFaults();
  }
  // One HEAD for each of the four rows and no GET, so probing never fetches the body. The count
  // has to be taken before the extra probe below, which would make it five.
  EXPECT_EQ(server.CountRequests("HEAD", "/file.bin"), 4);
  EXPECT_EQ(server.CountRequests("GET", "/file.bin"), 0);

  std::string failure;
  // An exception from the size callback itself is also turned into a failure report, with its
  // message unchanged.
  HttpModule::Inst().LoadFileSize(server.Url("/file.bin"), [](std::int64_t) { throw FormatException("bad size"); },
                                  [&](const std::string& message) { failure = message; });
  EXPECT_EQ(failure, "bad size");
}

TEST_F(HttpModuleTest, ARequestFailsWhenTheResponseOrTheNextDataDoesNotComeInTime) {
  struct Case {
    const char* name;
    HttpFault fault;
    const char* messagePart;
    std::size_t bytes;
  };
  const std::vector<Case> cases = {
      {"no response at all", HttpFault::Hang, "no response", 0},
      {"the body stops half-way", HttpFault::StallBody, "no data", kSize / 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.SetFault("/file.bin", c.fault);
    // Both limits are set to 400 here, so the two rows finish well inside the 3 second bound
    // checked below.
    auto request = HttpModule::Inst().CreateWebRequest(server.Url("/file.bin"), 400, 400);
    std::size_t received = 0;
    const auto started = std::chrono::steady_clock::now();
    try {
      request->Send({}, [&](std::span<const std::uint8_t> chunk) {
        received += chunk.size();
        return true;
      });
      // Reached only when Send returns normally, which neither row may do.
      ADD_FAILURE() << "the request did not time out";
    } catch (const WebException& e) {
      EXPECT_NE(std::string(e.what()).find(c.messagePart), std::string::npos) << e.what();
    }
    // The stalled row must still have handed over its 50000 bytes before the exception, while the
    // hanging row delivers none.
    EXPECT_EQ(received, c.bytes);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    server.ReleaseStalls();
  }
}

TEST_F(HttpModuleTest, AbortEndsAnExchangeFromAnotherThread) {
  server.SetFault("/file.bin", HttpFault::Hang);
  auto request = HttpModule::Inst().CreateWebRequest(server.Url("/file.bin"), 0, 0);
  // The thread uses the request by reference, so it must be joined before the request goes out of
  // scope. EXPECT_THROW catches what Send throws, so the join below is reached in either case.
  std::thread aborter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    request->Abort();
  });
  EXPECT_THROW(request->Send({}, {}), WebException);
  aborter.join();
  server.ReleaseStalls();
}

// The real idle time-out of the downloads, 7 seconds.
TEST_F(HttpModuleTest, ADownloadWhoseBodyStallsFailsAfterTheIdleTimeOut) {
  server.SetFault("/file.bin", HttpFault::StallBody);
  const auto started = std::chrono::steady_clock::now();
  const Outcome outcome = Download(server.Url("/file.bin"), 0);
  const auto elapsed = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(outcome.events, (std::vector<std::string>{"exception", "finally"}));
  EXPECT_NE(outcome.exceptionMessage.find("7000 ms"), std::string::npos) << outcome.exceptionMessage;
  // The idle wait begins only after half of the body has come, so the total can't be shorter than
  // the limit. The upper bound leaves 2.5 seconds for the transfer and a slow machine.
  EXPECT_GE(elapsed, std::chrono::milliseconds(DownloadDefine::TimeOutWait));
  EXPECT_LT(elapsed, std::chrono::milliseconds(DownloadDefine::TimeOutWait + 2500));
}

class HttpPostTest : public DzTest::NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    // The clock is replaced before Boot, so the player runs on the manual one from its start.
    player.SetClock(std::make_unique<Host::ManualClock>());
    player.Boot("Test");
  }
  void TearDown() override {
    // Members are destroyed only after TearDown, so the player shuts down while the server still
    // exists.
    player.Shutdown();
    NetTest::TearDown();
  }
  bool StepUntil(const std::function<bool()>& done) {
    // The qualified name is needed, since the member of the same name hides the helper. Each step
    // advances the player by 0.016 s, and a false result means that the condition never came true.
    return DzTest::StepUntil([this] { player.Step(0.016f); }, done, 10);
  }

  Host::Player player;
  TestHttpServer server;
};

// No step runs between Post and the first check, so an answer there could only have come from
// inside the call.
TEST_F(HttpPostTest, PostSendsTheFormAndAnswersOnTheMainThreadOnALaterFrame) {
  Host::GameObject::Create("App")->AddComponent<MirselApp>();
  const auto mainThread = std::this_thread::get_id();
  std::vector<std::string> received;
  std::vector<std::string> errors;
  const auto receive = [&](const std::string& text) {
    EXPECT_EQ(std::this_thread::get_id(), mainThread);
    received.push_back(text);
  };
  const auto error = [&](const std::string& url, const std::string& message) { errors.push_back(url + " | " + message); };

  HttpModule::Inst().Post(server.Url("/login"), {{"user", "Zoë & co"}, {"code", "a=b"}}, receive, error, 5);
  EXPECT_TRUE(received.empty()) << "the answer came inside the call";
  ASSERT_TRUE(StepUntil([&] { return !received.empty(); }));
  EXPECT_TRUE(errors.empty());
  ASSERT_EQ(received.size(), 1u);
  // The fields arrive sorted by key, code before user, although they were given the other way
  // round. Values are percent-encoded as UTF-8 bytes: "ë" becomes %C3%AB, a space %20, "&" %26 and
  // "=" %3D.
  EXPECT_EQ(received[0], "received:code=a%3Db&user=Zo%C3%AB%20%26%20co");

  server.SetFault("/login", HttpFault::Status500);
  HttpModule::Inst().Post(server.Url("/login"), {}, receive, error, 5);
  const std::string closed = "http://127.0.0.1:" + std::to_string(DzTest::ClosedPort()) + "/login";
  HttpModule::Inst().Post(closed, {}, receive, error, 5);
  // The two failures may arrive in either order, so the checks below count matches instead of
  // using indexes.
  ASSERT_TRUE(StepUntil([&] { return errors.size() == 2; }));
  EXPECT_EQ(std::count(errors.begin(), errors.end(), server.Url("/login") + " | HTTP/1.1 500 Internal Server Error"), 1);
  // Only the address in front is compared here, not the wording of the connection failure.
  EXPECT_EQ(std::count_if(errors.begin(), errors.end(), [&](const std::string& e) { return e.rfind(closed + " | ", 0) == 0; }), 1);
  EXPECT_EQ(received.size(), 1u);
}

TEST_F(HttpPostTest, PostNeedsTheApplicationRootAndEndsSilentlyWhenTheRootGoesFirst) {
  // No MirselApp exists yet at this point, so this check has to stay ahead of the creation below.
  EXPECT_THROW(HttpModule::Inst().Post(server.Url("/login"), {}, {}, {}, 0), NullReferenceException);

  auto app = Host::GameObject::Create("App");
  app->AddComponent<MirselApp>();
  server.SetFault("/slow", HttpFault::Hang);
  int calls = 0;
  HttpModule::Inst().Post(server.Url("/slow"), {}, [&](const std::string&) { ++calls; },
                          [&](const std::string&, const std::string&) { ++calls; }, 0);
  player.Step(0.016f);
  // The root must go before the stalled answer is released. In the other order the answer could
  // arrive while the root still exists, and a callback would be right to run.
  Host::DestroyImmediate(app);
  server.ReleaseStalls();
  // Twenty further frames give a late answer the chance to show up; both callbacks raise the same
  // counter, so either one would be noticed.
  for (int i = 0; i < 20; ++i) player.Step(0.016f);
  EXPECT_EQ(calls, 0);
}

TEST_F(HttpPostTest, AFailingCallbackIsReportedOnTheConsoleAndLaterRequestsStillAnswer) {
  Host::GameObject::Create("App")->AddComponent<MirselApp>();
  // Created before the requests, so the console line of the failing callback is captured whenever
  // it comes.
  DzTest::ConsoleCapture console;
  int answered = 0;
  HttpModule::Inst().Post(server.Url("/a"), {}, [](const std::string&) { throw InvalidOperationException("callback broke"); }, {}, 5);
  HttpModule::Inst().Post(server.Url("/b"), {}, [&](const std::string&) { ++answered; }, {}, 5);
  // Waits for both signs together, because the answers to /a and /b may come in either order.
  EXPECT_TRUE(StepUntil([&] { return answered == 1 && console.Contains("callback broke"); }));
}

}  // namespace
