#pragma once
// A loopback HTTP server for the fault soak: it serves the files below one folder (GET, HEAD, open-ended
// byte ranges, kept-alive connections) and spoils a share of its answers at random, in the ways real
// servers and networks fail: reset connections, 5xx answers, stalls, bodies cut short, lengths that lie,
// ranges ignored or answered from the wrong byte, changed bytes.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <list>
#include <mutex>
#include <random>
#include <string>
#include <thread>

namespace DzTest {

enum class SoakFault : int {
  Reset,          // the connection is reset before any answer
  ServerError,    // 500 or 503
  StallHead,      // the answer starts only after a pause
  StallBody,      // part of the body, a pause, then the rest
  DropMidBody,    // the whole length declared, part of the body sent, then the connection closes
  LengthTooLong,  // more bytes declared than sent, then the connection closes
  ChunkedDrop,    // a chunked body that stops before its last chunk, then the connection closes
  NoLength,       // a correct chunked body without a declared length
  IgnoreRange,    // a ranged request answered with the whole file and status 200
  WrongRange,     // a ranged request answered with 206 from an earlier byte than asked
  ShortBody,      // fewer bytes declared and sent than the file holds: looks complete
  WrongBody,      // the right length with one byte changed: only for files the file list gives a digest for
  Count,
};

const char* SoakFaultName(SoakFault fault);

struct FaultServerOptions {
  double faultProbability = 0.3;    // share of requests that get a fault
  int stallMs = 1000;               // longest pause of a stall
  std::uint64_t seed = 1;
  std::int64_t bytesPerSecond = 0;  // per connection; 0 sends as fast as the socket takes it
};

class FaultServer {
 public:
  using Counts = std::array<std::int64_t, static_cast<std::size_t>(SoakFault::Count)>;

  // Listens on 127.0.0.1, on a port the system picks; throws std::runtime_error when it cannot.
  FaultServer(std::filesystem::path root, FaultServerOptions options);
  // Ends stalls, closes every connection and joins their threads.
  ~FaultServer();
  FaultServer(const FaultServer&) = delete;
  FaultServer& operator=(const FaultServer&) = delete;

  int Port() const { return _port; }
  std::string Url() const;  // "http://127.0.0.1:<port>"
  std::int64_t Requests() const { return _requests.load(); }
  std::int64_t RangedRequests() const { return _rangedRequests.load(); }
  // Requests for deltas (below a version's "Deltas" folder).
  std::int64_t DeltaRequests() const { return _deltaRequests.load(); }
  std::int64_t Injected() const;
  Counts InjectedByKind() const;

 private:
  struct Request {
    std::string method;
    std::string path;
    long long rangeStart = -1;  // "bytes=N-"; -1 without a range
  };
  struct Connection {
    int fd = -1;
    std::thread thread;
    bool done = false;
  };

  void AcceptLoop();
  void Serve(Connection& connection);
  // One answer; false when the connection is to be closed afterwards.
  bool Answer(int fd, const Request& request);
  // The fault for a request of this kind (`rangeStart` -1 without a range), or Count for none; counted
  // when one is chosen.
  SoakFault PickFault(bool head, long long rangeStart, bool hasDigest, std::size_t bodyLength);
  int RandomInt(int low, int high);
  // Sleeps up to `ms`; false when the server stops meanwhile.
  bool Pause(int ms);
  // Writes everything, paced to the byte rate; false when the peer is gone or the server stops.
  bool Send(int fd, const char* data, std::size_t length);
  bool Send(int fd, const std::string& text) { return Send(fd, text.data(), text.size()); }
  void ReapFinished();

  const std::filesystem::path _root;
  const FaultServerOptions _options;
  int _listen = -1;
  int _port = 0;
  std::atomic<bool> _stopping{false};
  std::atomic<std::int64_t> _requests{0};
  std::atomic<std::int64_t> _rangedRequests{0};
  std::atomic<std::int64_t> _deltaRequests{0};
  std::thread _acceptor;

  mutable std::mutex _lock;  // guards _random, _injected, _connections and wakes pauses through _wake
  std::condition_variable _wake;
  std::mt19937_64 _random;
  Counts _injected{};
  std::list<Connection> _connections;
};

}  // namespace DzTest
