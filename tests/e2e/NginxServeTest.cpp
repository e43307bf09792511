// The example's patch tree served by a stock web server instead of dz-serve: nginx, with a configuration
// the test writes (everything it touches inside a scratch folder, listening on loopback ports the test
// picks), over plain HTTP and over HTTPS with a certificate of a CA the test makes. The headless example
// updates against it, is killed while a file is part-way down, and a second run resumes with ranged
// requests, ends with every file matching its digest and commits 1.0.1.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "TestCertificates.h"
#include "TestSupport.h"
#include "hotupdate/FileVersionConf.h"
#include "hotupdate/PatchFilePath.h"
#include "util/BinaryUtility.h"
#include "util/MD5Utility.h"

namespace {

namespace fs = std::filesystem;
using DzTest::ChildProcess;
using DzTest::ReadAll;

const std::string kRun = std::string(DZ_SOURCE_DIR) + "/examples/demo/run";
const fs::path kTree = fs::path(DZ_BINARY_DIR) / "examples/demo/server";
constexpr const char* kGameStarted = "[demo] DemoGame 1.0.1 starts";
// Slow enough that each of the example's large files takes seconds, so the kill lands mid-file.
constexpr const char* kThrottle = "256k";
// A temporary file this long belongs to one of the large files (the small ones are about a kilobyte).
constexpr std::uintmax_t kPartWay = 64 * 1024;

std::optional<std::string> FindNginx() {
  for (const char* candidate : {"/usr/sbin/nginx", "/usr/bin/nginx", "/usr/local/sbin/nginx"}) {
    if (::access(candidate, X_OK) == 0) return std::string(candidate);
  }
  return std::nullopt;
}

int Count(const std::string& text, const std::string& fragment) {
  int count = 0;
  for (std::size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1)) ++count;
  return count;
}

// A loopback port that was free a moment ago: bound to port 0, read back, closed.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

int Connect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The head of the answer to a HEAD request for `path`, lower-cased so header names compare plainly.
std::string Head(int port, const std::string& path) {
  const int fd = Connect(port);
  if (fd < 0) return {};
  timeval timeout{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  const std::string request = "HEAD " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
  std::string head;
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    char buffer[4096];
    for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) head.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return head;
}

// nginx in the foreground as one process, run as whoever runs the test: its pid, logs and temporary
// folders are all inside `dir`. One listener is throttled, to catch a download in flight; the other
// serves at full speed. Both use the server block of the resource-server guide.
class Nginx {
 public:
  // With a certificate and its key both listeners speak HTTPS.
  Nginx(std::string program, fs::path dir, DzTest::CertificatePair tls = {})
      : _program(std::move(program)), _dir(std::move(dir)), _tls(std::move(tls)) {}
  ~Nginx() { Stop(); }
  Nginx(const Nginx&) = delete;
  Nginx& operator=(const Nginx&) = delete;

  // Starts on two fresh ports; a port taken between picking and binding gets one more try.
  bool Start(std::string& failure) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      throttled = FreePort();
      fast = FreePort();
      WriteConfig();
      fs::remove(_dir / "nginx.pid");
      // Each start has its own output file: the child empties it only once it runs.
      _output = _dir / ("nginx-" + std::to_string(attempt) + ".out");
      _process = std::make_unique<ChildProcess>(_program, Args({}), _output);
      if (WaitUntilListening()) return true;
      _process.reset();
      failure = ReadAll(_output) + ReadAll(_dir / "error.log");
      if (failure.find("Address already in use") == std::string::npos) return false;
    }
    return false;
  }
  // Asks for a graceful stop the way an operator would, with the same configuration; true when
  // nginx then ended on its own.
  bool Stop() {
    if (!_process) return true;
    ChildProcess quit(_program, Args({"-s", "quit"}), _dir / "quit.out");
    const bool asked = quit.WaitFor(std::chrono::seconds(10)) && quit.ExitCode() == 0;
    const bool ended = _process->WaitFor(std::chrono::seconds(10)) && _process->ExitCode() == 0;
    _process.reset();
    return asked && ended;
  }
  std::string AccessLog() const { return ReadAll(_dir / "access.log"); }

  int throttled = 0;
  int fast = 0;

 private:
  std::vector<std::string> Args(std::vector<std::string> extra) const {
    std::vector<std::string> args{"-p", _dir.string() + "/", "-c", (_dir / "nginx.conf").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  void WriteConfig() const {
    const std::string dir = _dir.string();
    const std::string tls = _tls.cert.empty() ? std::string()
                                              : "    ssl_certificate " + _tls.cert + ";\n    ssl_certificate_key " + _tls.key + ";\n";
    const auto server = [&](int port, const std::string& extra) {
      return "  server {\n"
             "    listen 127.0.0.1:" + std::to_string(port) + (_tls.cert.empty() ? "" : " ssl") + ";\n" + tls +
             "    root " + kTree.string() + ";\n" + extra +
             "    location ~ /Version\\.txt$ { add_header Cache-Control \"no-cache\"; }\n"
             "    location ~ /[0-9]+\\.[0-9]+\\.[0-9]+/ { add_header Cache-Control \"public, max-age=31536000, immutable\"; }\n"
             "  }\n";
    };
    std::ofstream(_dir / "nginx.conf")
        << "daemon off;\nmaster_process off;\n"
        << "pid " << dir << "/nginx.pid;\nerror_log " << dir << "/error.log info;\n"
        << "events { worker_connections 256; }\n"
        << "http {\n"
        << "  default_type application/octet-stream;\n  types { text/plain txt; }\n"
        << "  log_format patch '$server_port \"$request\" $status $body_bytes_sent range=$http_range';\n"
        << "  access_log " << dir << "/access.log patch;\n"
        << "  client_body_temp_path " << dir << "/body;\n  proxy_temp_path " << dir << "/proxy;\n"
        << "  fastcgi_temp_path " << dir << "/fastcgi;\n  uwsgi_temp_path " << dir << "/uwsgi;\n"
        << "  scgi_temp_path " << dir << "/scgi;\n"
        << server(throttled, std::string("    limit_rate ") + kThrottle + ";\n") << server(fast, "") << "}\n";
  }

  // nginx writes its pid file once its sockets are bound, so a stranger that took a port in between is
  // never mistaken for it; a start that failed says "[emerg]" (after about 2.5 s of bind retries).
  bool WaitUntilListening() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (ReadAll(_output).find("[emerg]") != std::string::npos) return false;
      bool all = !ReadAll(_dir / "nginx.pid").empty();
      for (const int port : {throttled, fast}) {
        const int fd = Connect(port);
        all = all && fd >= 0;
        if (fd >= 0) ::close(fd);
      }
      if (all) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  std::string _program;
  fs::path _dir;
  DzTest::CertificatePair _tls;
  fs::path _output;
  std::unique_ptr<ChildProcess> _process;
};

std::string PlatformPath() {
  return "/res/DemoGame/Resources/" + DarozEzud::PatchFilePath::EnvironmentFolder() + "/local/" +
         DarozEzud::PatchFilePath::GetRunTimePlatform();
}

class NginxServeTest : public ::testing::TestWithParam<bool> {};

TEST_P(NginxServeTest, TheExamplesTreeServedByNginxUpdatesAKilledRunResumesAndCommitsOnce) {
  const bool https = GetParam();
#ifdef DZ_NO_EXAMPLE_PACKAGES
  GTEST_SKIP() << "the example's packages are built for the release flavour on Android, iOS or Windows only";
#endif
  const std::optional<std::string> nginx = FindNginx();
  if (!nginx) GTEST_SKIP() << "nginx is not installed (Debian: apt-get install nginx-light)";
  ASSERT_TRUE(fs::exists(kTree / ("." + PlatformPath()) / "Version.txt")) << "the example's patch tree is missing";

  DzTest::TempDir work;
  fs::create_directories(work.path() / "nginx");
  const auto certificates = https ? DzTest::TestCertificates::Make((work.path() / "certs").string()) : DzTest::TestCertificates{};
  Nginx server(*nginx, work.path() / "nginx", certificates.good);
  std::string failure;
  ASSERT_TRUE(server.Start(failure)) << failure;

  if (!https) {
    // The published version must be asked for again each time; a version folder never changes.
    const std::string version = Head(server.fast, PlatformPath() + "/Version.txt");
    EXPECT_NE(version.find("http/1.1 200"), std::string::npos) << version;
    EXPECT_NE(version.find("cache-control: no-cache"), std::string::npos) << version;
    const std::string list = Head(server.fast, PlatformPath() + "/1.0.1/VersionFile.bytes");
    EXPECT_NE(list.find("cache-control: public, max-age=31536000, immutable"), std::string::npos) << list;
    EXPECT_NE(list.find("accept-ranges: bytes"), std::string::npos) << list;
  }

  const fs::path patches = work.path() / "persistent/Patches";
  const auto run = [&](int port, const std::string& log) {
    std::vector<std::string> args{"--build", DZ_BINARY_DIR, "--work", work.str(), "--server",
                                  (https ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port) + "/res",
                                  "--answer", "ok"};
    if (https) args.insert(args.end(), {"--ca-file", certificates.caFile});
    return std::make_unique<ChildProcess>(kRun, args, work.path() / log);
  };
  std::string caught;
  {
    auto first = run(server.throttled, "first.log");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (caught.empty() && std::chrono::steady_clock::now() < deadline) {
      std::error_code code;
      for (fs::recursive_directory_iterator it(patches, code), end; !code && it != end; it.increment(code)) {
        if (it->path().extension() == ".temp" && fs::file_size(it->path(), code) >= kPartWay && !code) {
          caught = it->path().filename().string();
        }
      }
      if (caught.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    first->Kill();
    ASSERT_FALSE(caught.empty()) << "no download was caught in flight\n" << first->Output();
    EXPECT_EQ(first->Output().find(kGameStarted), std::string::npos) << first->Output();
  }
  EXPECT_FALSE(fs::exists(patches / "version.txt")) << "nothing was committed by the killed run";

  auto second = run(server.fast, "second.log");
  const bool started = second->WaitForOutput("[demo] the screen is up", std::chrono::seconds(30));
  second->Signal(SIGTERM);
  second->WaitFor(std::chrono::seconds(20));
  const std::string output = second->Output();
  ASSERT_TRUE(started) << output;
  EXPECT_NE(output.find("当前版本：1.0.0, 服务器版本：1.0.1"), std::string::npos) << output;
  EXPECT_EQ(Count(output, kGameStarted), 1) << output;
  EXPECT_EQ(ReadAll(patches / "version.txt"), "1.0.1");

  auto files = DarozEzud::BinaryUtility::Read<DarozEzud::FileVersionConf>((patches / "versionfile.bytes").string());
  ASSERT_TRUE(files && files->DataList);
  int patched = 0;
  for (const auto& entry : *files->DataList) {
    if (entry->Version->MinVer == 0) continue;
    ++patched;
    std::string lower = entry->Name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    EXPECT_EQ(DarozEzud::MD5Utility::GetFileMD5((patches / lower).string()), entry->MD5) << entry->Name;
  }
  EXPECT_GT(patched, 0) << "the update brought files of 1.0.1";
  std::error_code code;
  for (fs::recursive_directory_iterator it(patches, code), end; !code && it != end; it.increment(code)) {
    EXPECT_NE(it->path().extension(), ".temp") << it->path();
  }

  ASSERT_TRUE(server.Stop()) << ReadAll(work.path() / "nginx/quit.out") << ReadAll(work.path() / "nginx/error.log");
  // The caught file's rest came from the full-speed listener as a range that starts where the killed
  // run stopped.
  const std::string stem = fs::path(caught).stem().string();
  const std::string access = server.AccessLog();
  const std::regex resumed(std::to_string(server.fast) + " \"GET " + PlatformPath() + R"(/1\.0\.1/Assets/\S*)" + stem +
                               R"( HTTP/1\.1" 206 \d+ range=bytes=[1-9]\d*-)",
                           std::regex::icase);
  EXPECT_TRUE(std::regex_search(access, resumed)) << caught << "\n" << access;
}

INSTANTIATE_TEST_SUITE_P(Schemes, NginxServeTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& scheme) { return scheme.param ? "Https" : "Http"; });

}  // namespace
