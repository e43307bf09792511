// dz-serve as a child process on a port it picks: whole files, HEAD and byte ranges, refusals of
// everything outside the served directory, its address line and request lines, and its exit.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;

// The path is used both as the file to execute and as the first entry of the child's argument
// list.
const std::string kServe = std::string(DZ_BINARY_DIR) + "/tools/serve/dz-serve";

// The program running with its standard output and error read through pipes.
class ServeProcess {
 public:
  explicit ServeProcess(const std::vector<std::string>& args) {
    int out[2];
    int err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe failed");
    _pid = ::fork();
    // The child puts the write ends of the pipes in place of its own output and then becomes the
    // server. If execv fails, _exit ends it with 127 without running the exit handlers it
    // inherited from the test program.
    if (_pid == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::dup2(err[1], STDERR_FILENO);
      ::close(out[0]);
      ::close(err[0]);
      // The entries point into kServe and args and are not copied. Both outlive the execv call,
      // which also needs the null pointer at the end of the list.
      std::vector<char*> argv{const_cast<char*>(kServe.c_str())};
      for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      ::execv(kServe.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    // The parent keeps only the read ends. Had it kept the write ends open, reads would never see
    // the end of the output after the server has gone.
    _out = out[0];
    _err = err[0];
  }
  ~ServeProcess() {
    // Skipped once End() has collected the process, because its number may then belong to another
    // one. The check for a positive number matters too: after a failed fork it is -1, and kill
    // would take that as every process it may signal.
    if (_pid > 0 && !_exited) {
      ::kill(_pid, SIGKILL);
      ::waitpid(_pid, nullptr, 0);
    }
    ::close(_out);
    ::close(_err);
  }
  // A copy would close the same pipes and kill the same process a second time.
  ServeProcess(const ServeProcess&) = delete;
  ServeProcess& operator=(const ServeProcess&) = delete;

  // The next line of standard output, or empty when none comes within `seconds`.
  std::string NextLine(double seconds = 10) {
    // The deadline is fixed once, so output that arrives in small pieces cannot stretch the wait
    // beyond the given seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
      // Looks in the buffer before waiting, because one read may have brought several lines. What
      // follows the line break stays there for the next call.
      const std::size_t end = _buffer.find('\n');
      if (end != std::string::npos) {
        std::string line = _buffer.substr(0, end);
        _buffer.erase(0, end + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return {};
      pollfd poll{_out, POLLIN, 0};
      if (::poll(&poll, 1, static_cast<int>(left.count())) <= 0) return {};
      char chunk[4096];
      const ssize_t n = ::read(_out, chunk, sizeof chunk);
      // At the end of the output a last piece without a line break is not returned as a line; it
      // stays in the buffer.
      if (n <= 0) return {};
      _buffer.append(chunk, static_cast<std::size_t>(n));
    }
  }
  // Everything the program wrote to standard error, once it has ended.
  std::string Errors() {
    // Reads until the pipe is closed at the other end, so it blocks while the server is running.
    // Call End() first.
    std::string all;
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(_err, chunk, sizeof chunk)) > 0) all.append(chunk, static_cast<std::size_t>(n));
    return all;
  }
  // The exit status after the signal (0 to only wait), or -1 when it did not end normally.
  int End(int signal) {
    if (signal != 0) ::kill(_pid, signal);
    int status = 0;
    ::waitpid(_pid, &status, 0);
    // Tells the destructor that the process has been collected. For the same reason End() is meant
    // to be called once per process.
    _exited = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t _pid = -1;
  int _out = -1;
  int _err = -1;
  bool _exited = false;
  // Output that was read but not yet handed out by NextLine().
  std::string _buffer;
};

struct Reply {
  // Stays 0 when the connection failed or no complete head arrived, which matches no status that a
  // test expects.
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

// One request over a fresh connection, written byte for byte as given, so that paths reach the server
// exactly as a hostile client could send them.
Reply Fetch(int port, const std::string& method, const std::string& path, const std::string& range = "") {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Limits each wait for data to 10 seconds. When it runs out, the read loop ends and the reply is
  // built from what has arrived so far.
  timeval timeout{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  Reply reply;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return reply;
  }
  // Asking the server to close the connection lets the body be read until the end of the stream,
  // without working out its length. The tests can then compare what was really sent with the
  // headers.
  std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  if (!range.empty()) request += "Range: " + range + "\r\n";
  request += "\r\n";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string raw;
  char chunk[65536];
  ssize_t n;
  while ((n = ::recv(fd, chunk, sizeof chunk, 0)) > 0) raw.append(chunk, static_cast<std::size_t>(n));
  ::close(fd);

  const std::size_t headEnd = raw.find("\r\n\r\n");
  // The status is read from positions 9 to 11, just after "HTTP/1.1 ", so at least 12 bytes are
  // needed.
  if (headEnd == std::string::npos || raw.size() < 12) return reply;
  reply.status = std::stoi(raw.substr(9, 3));
  // Skips the status line. Each turn of the loop then takes one header, up to the blank line that
  // ends the head.
  std::size_t at = raw.find("\r\n") + 2;
  while (at < headEnd) {
    const std::size_t end = raw.find("\r\n", at);
    const std::string line = raw.substr(at, end - at);
    const std::size_t colon = line.find(':');
    std::string name = line.substr(0, colon);
    // The cast to unsigned char is needed because tolower is not defined for negative values.
    // Lower-case names let the tests look headers up however the server spells them.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    reply.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
    at = end + 2;
  }
  reply.body = raw.substr(headEnd + 4);
  return reply;
}

class ServeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    content = std::string(100000, '\0');
    // The bytes run through a pattern that starts 13, 151 and repeats only after 251 bytes. A
    // slice taken from a slightly wrong offset therefore does not compare equal.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 7919 + 13) % 251);
    dir.Write("root/1.0.1/Assets/a.bin", content);
    dir.Write("root/1.0.1/Assets/角色/英雄", "hero");
    dir.Write("root/Version.txt", "1.0.1\n");
    dir.Write("root/sub/inner.txt", "inner");
    // Lies beside the served folder, not in it. Its text is what the refusal test searches for in
    // the replies.
    dir.Write("outside/secret.txt", "secret");
    // Link targets are relative to the folder that holds the link. This one and linkdir lead out
    // of the served root, while inside.txt stays within it.
    fs::create_symlink("../outside/secret.txt", dir.path() / "root" / "link.txt");
    fs::create_directory_symlink("../outside", dir.path() / "root" / "linkdir");
    fs::create_symlink("sub/inner.txt", dir.path() / "root" / "inside.txt");
  }

  // Starts the server on a free port and reads the port from its first line.
  int Start(ServeProcess& serve) {
    const std::string line = serve.NextLine();
    std::smatch match;
    const std::regex address(R"(^dz-serve: serving .* at http://127\.0\.0\.1:(\d+)/$)");
    if (!std::regex_match(line, match, address)) {
      // ASSERT macros need a function that returns nothing, so the failure is recorded here and 0
      // is returned. Callers stop on that with ASSERT_GT.
      ADD_FAILURE() << "unexpected first line: " << line;
      return 0;
    }
    return std::stoi(match[1]);
  }
  std::string Root() const { return (dir.path() / "root").string(); }

  DzTest::TempDir dir;
  std::string content;
};

TEST_F(ServeTest, ServesWholeFilesHeadAndByteRanges) {
  // Port 0 lets the system choose a free port, so tests that run side by side do not collide.
  // Start() learns the number from the address line.
  ServeProcess serve({Root(), "--port", "0"});
  const int port = Start(serve);
  ASSERT_GT(port, 0);

  const Reply whole = Fetch(port, "GET", "/1.0.1/Assets/a.bin");
  EXPECT_EQ(whole.status, 200);
  // Compared as a plain truth value, so that a mismatch does not print 100000 binary bytes.
  EXPECT_TRUE(whole.body == content);
  EXPECT_EQ(whole.headers.at("accept-ranges"), "bytes");

  const Reply head = Fetch(port, "HEAD", "/1.0.1/Assets/a.bin");
  EXPECT_EQ(head.status, 200);
  // HEAD announces the length that GET would send, although no body follows.
  EXPECT_EQ(head.headers.at("content-length"), "100000");
  EXPECT_TRUE(head.body.empty());

  struct Case {
    const char* range;
    int status;
    std::size_t first;
    std::size_t length;
    // Null where the test makes no claim about the header.
    const char* contentRange;
  };
  // A range past the end is cut to the file, so 99990-200000 gives the last 10 bytes, the same as
  // -10. A start at 100000 is one past the last byte and gives 416. Several ranges at once are
  // answered with the whole file and 200, while a reversed range or another unit gives 416.
  const std::vector<Case> cases = {
      {"bytes=40000-", 206, 40000, 60000, "bytes 40000-99999/100000"},
      {"bytes=0-9", 206, 0, 10, "bytes 0-9/100000"},
      {"bytes=99990-200000", 206, 99990, 10, "bytes 99990-99999/100000"},
      {"bytes=-10", 206, 99990, 10, "bytes 99990-99999/100000"},
      {"bytes=100000-", 416, 0, 0, "bytes */100000"},
      {"bytes=0-1,5-6", 200, 0, 100000, nullptr},
      {"bytes=5-2", 416, 0, 0, nullptr},
      {"items=0-9", 416, 0, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    Reply part = Fetch(port, "GET", "/1.0.1/Assets/a.bin", c.range);
    EXPECT_EQ(part.status, c.status);
    if (c.status != 416) {
      EXPECT_TRUE(part.body == content.substr(c.first, c.length));
    }
    if (c.contentRange) {
      // Square brackets give an empty string for a missing header, so the check fails with a
      // message instead of an exception.
      EXPECT_EQ(part.headers["content-range"], c.contentRange);
    }
  }

  // The path is the percent-encoded UTF-8 form of the file name with the non-Latin characters that
  // SetUp wrote.
  EXPECT_EQ(Fetch(port, "GET", "/1.0.1/Assets/%E8%A7%92%E8%89%B2/%E8%8B%B1%E9%9B%84").body, "hero");
  EXPECT_EQ(Fetch(port, "GET", "/inside.txt").body, "inner") << "links that stay inside are followed";
  EXPECT_EQ(Fetch(port, "GET", "/missing.bin").status, 404);
  // Folders, the root among them, are answered like missing files, not with a listing.
  EXPECT_EQ(Fetch(port, "GET", "/1.0.1").status, 404);
  EXPECT_EQ(Fetch(port, "GET", "/").status, 404);
}

// A body sent at a rate takes at least the time its length needs at that rate, and arrives whole.
TEST_F(ServeTest, ARateSlowsEveryBodyToIt) {
  ServeProcess serve({Root(), "--port", "0", "--rate", "50000"});
  const int port = Start(serve);
  ASSERT_GT(port, 0);
  const auto start = std::chrono::steady_clock::now();
  // The range leaves 50000 bytes, which need one second at this rate. The check allows 900
  // milliseconds, to leave some room for how the pacing is timed.
  const Reply part = Fetch(port, "GET", "/1.0.1/Assets/a.bin", "bytes=50000-");
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(part.status, 206);
  EXPECT_TRUE(part.body == content.substr(50000));
  EXPECT_GE(took, std::chrono::milliseconds(900)) << "50000 bytes at 50000 bytes a second";
}

TEST_F(ServeTest, NothingOutsideTheServedDirectoryIsEverAnswered) {
  ServeProcess serve({Root(), "--port", "0"});
  const int port = Start(serve);
  ASSERT_GT(port, 0);
  // The paths climb out with plain dots, with encoded dots in either case, and by way of a real
  // folder. The others use an absolute path and links to a file and to a folder.
  for (const char* path : {"/../outside/secret.txt", "/%2e%2e/outside/secret.txt", "/sub/../../outside/secret.txt",
                           "/sub/%2E%2E/%2E%2E/outside/secret.txt", "//etc/passwd", "/link.txt", "/linkdir/secret.txt"}) {
    SCOPED_TRACE(path);
    const Reply reply = Fetch(port, "GET", path);
    // The answer is 403 and not the 404 of a missing file, so the test can tell a refusal from a
    // path that was merely not found.
    EXPECT_EQ(reply.status, 403);
    EXPECT_EQ(reply.body.find("secret"), std::string::npos);
    EXPECT_EQ(reply.body.find("root:"), std::string::npos);
  }
}

TEST_F(ServeTest, PrintsOneLinePerRequestAndEndsCleanlyOnASignal) {
  ServeProcess serve({Root(), "--port", "0", "--host", "127.0.0.1"});
  const int port = Start(serve);
  ASSERT_GT(port, 0);
  Fetch(port, "GET", "/Version.txt");
  Fetch(port, "GET", "/1.0.1/Assets/a.bin", "bytes=40000-");
  Fetch(port, "GET", "/a%0Ab\x1b[2J");
  // The last number is the count of body bytes sent: "1.0.1" and its line break make 6. The range
  // request below sends 100000 - 40000, which is 60000.
  EXPECT_EQ(serve.NextLine(), "127.0.0.1 GET /Version.txt 200 6");
  EXPECT_EQ(serve.NextLine(), "127.0.0.1 GET /1.0.1/Assets/a.bin 206 60000 range=bytes=40000-");
  EXPECT_EQ(serve.NextLine(), "127.0.0.1 GET /a\\x0Ab\\x1B[2J 404 10") << "control bytes never reach the terminal";
  EXPECT_EQ(serve.End(SIGTERM), 0);
  // The pipe keeps what was written before the exit, so the last line can still be read after the
  // process has ended.
  EXPECT_EQ(serve.NextLine(), "dz-serve: stopping");
}

// The request line tells what the client got: a client that hangs up part-way through a paced body is
// logged with the bytes that went out, marked as cut short; HEAD sends no body.
TEST_F(ServeTest, TheLogShowsTheBytesSentAndMarksATransferCutShort) {
  // At 20000 bytes a second the file needs about five seconds, which leaves plenty of it unsent
  // when the client goes away after its first read.
  ServeProcess serve({Root(), "--port", "0", "--rate", "20000"});
  const int port = Start(serve);
  ASSERT_GT(port, 0);
  Fetch(port, "HEAD", "/1.0.1/Assets/a.bin");
  EXPECT_EQ(serve.NextLine(), "127.0.0.1 HEAD /1.0.1/Assets/a.bin 200 0");

  // Fetch() reads to the end of the stream, so a client that leaves early has to be written out by
  // hand.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string request = "GET /1.0.1/Assets/a.bin HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  char chunk[4096];
  // Waits for the first bytes, so that the transfer has really begun before it is broken off.
  ASSERT_GT(::recv(fd, chunk, sizeof chunk, 0), 0);
  // Reset rather than a clean close, so that the server's next write fails at once.
  const linger reset{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  ::close(fd);
  const std::string line = serve.NextLine(10);
  std::smatch match;
  ASSERT_TRUE(std::regex_match(line, match, std::regex(R"(127\.0\.0\.1 GET /1\.0\.1/Assets/a\.bin 200 (\d+) of 100000 \(cut short\))")))
      << line;
  EXPECT_LT(std::stoul(match[1]), 100000u);
}

TEST_F(ServeTest, APortInUseOrAMissingDirectoryEndsWithAnError) {
  ServeProcess first({Root(), "--port", "0"});
  const int port = Start(first);
  ASSERT_GT(port, 0);
  // The first server stays alive in this scope and holds the port, so the second cannot get it.
  ServeProcess second({Root(), "--port", std::to_string(port)});
  // Passing 0 sends no signal: the server has to give up by itself, or this call would wait for
  // ever.
  EXPECT_EQ(second.End(0), 1);
  EXPECT_NE(second.Errors().find("cannot listen on 127.0.0.1 port " + std::to_string(port)), std::string::npos);

  ServeProcess missing({(dir.path() / "nowhere").string()});
  EXPECT_NE(missing.End(0), 0);
  // The message must name the folder that was asked for, so that the user can see which path was
  // wrong.
  EXPECT_NE(missing.Errors().find("nowhere"), std::string::npos);
}

}  // namespace
