#pragma once
// An HTTP server on 127.0.0.1, on a port the system picks, for tests that download: it serves byte
// resources by path with HEAD and open-ended byte ranges, records every request, answers form POSTs,
// and can be told to misbehave on a path in the ways real servers and networks do.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace DzTest {

enum class HttpFault {
  None,
  DropMidBody,     // declares the whole length, sends half of the body, then closes the connection
  Status500,
  Status404,
  StallBody,       // sends half of the body, then nothing until ReleaseStalls (or the server stops)
  Hang,            // answers nothing at all until ReleaseStalls (or the server stops)
  IgnoreRange,     // answers a ranged request with the whole resource and status 200
  NoLength,        // chunked body without a declared length (also on HEAD)
  LengthTooShort,  // declares and sends 1000 bytes fewer than the resource holds: looks complete
  LengthTooLong,   // declares 1000 bytes more than it sends, then closes the connection
  WrongBody,       // the right length with one byte changed: differs from the listed digest
  HugeBody,        // declares and sends 64 MiB of filler, whatever the resource holds
  EndlessBody,     // a body without a declared length that never ends (HEAD declares none either)
};

struct HttpRequestRecord {
  std::string method;
  std::string path;
  std::string range;  // the Range header, empty when absent
  std::string body;   // a POST's body
};

class TestHttpServer {
 public:
  // An idle kept-alive connection is closed after `keepAliveSeconds`. The wait also covers the first
  // request of a new connection, so it must outlast a loaded machine's scheduling delays; stopping the
  // server ends idle connections at once.
  // With a certificate and its key the server speaks HTTPS.
  explicit TestHttpServer(int keepAliveSeconds = 5, const std::string& certFile = {}, const std::string& keyFile = {});
  // Releases stalled answers, then stops.
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  int Port() const { return _port; }
  // "http://127.0.0.1:<port>" + path ("https://" for HTTPS).
  std::string Url(const std::string& path) const;

  void SetResource(const std::string& path, std::string bytes);
  // The fault applies to the next `times` requests (HEAD or GET) of the path, or to all of them when
  // `times` is negative; then the path is served properly again.
  void SetFault(const std::string& path, HttpFault fault, int times = -1);
  void ClearFaults();
  // Lets stalled and hanging answers end (by closing their connections).
  void ReleaseStalls();

  std::vector<HttpRequestRecord> Requests() const;
  int CountRequests(const std::string& method, const std::string& path) const;
  void ClearRequests();

  // Pseudo-random bytes, the same for the same seed.
  static std::string RandomBytes(std::size_t size, std::uint32_t seed);
  // Lower-case hexadecimal MD5 of the bytes.
  static std::string Md5Hex(const std::string& bytes);

 private:
  struct Fault {
    HttpFault kind = HttpFault::None;
    int remaining = -1;
  };
  // The fault for this request of `path` (consuming one use), under _lock.
  HttpFault TakeFault(const std::string& path);
  // Blocks until released or stopping; true when the server is stopping.
  void WaitForRelease();
  // Shuts down this server's accepted connections, so that the library's workers waiting on idle ones
  // end now instead of after the keep-alive time.
  void EndConnections() const;

  std::unique_ptr<httplib::Server> _server;
  std::thread _listener;
  int _port = 0;
  bool _tls = false;

  mutable std::mutex _lock;  // guards everything below
  std::condition_variable _released;
  std::map<std::string, std::shared_ptr<const std::string>> _resources;
  std::map<std::string, Fault> _faults;
  std::vector<HttpRequestRecord> _requests;
  std::uint64_t _releaseGeneration = 0;
  bool _stopping = false;
};

}  // namespace DzTest
