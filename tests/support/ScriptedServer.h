#pragma once
// An HTTP server on 127.0.0.1, on a port the system picks, whose every answer a test can script: it
// serves byte resources by path (HEAD, GET, open-ended ranges, kept-alive connections), and a script
// may replace any answer with one that lies about its length, stops short, never ends, stalls,
// redirects or carries any status. It counts the requests per path and the body bytes it sent. Given
// a certificate it speaks HTTPS instead.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct ssl_ctx_st;
struct ssl_st;

namespace DzTest {

// The server's certificate chain and private key, PEM files.
struct ScriptedServerTls {
  std::string certificateFile;
  std::string keyFile;
};

struct ScriptedRequest {
  std::string method;
  std::string path;           // percent-decoded
  long long rangeStart = -1;  // "bytes=N-"; -1 without a range
};

struct ScriptedReply {
  static constexpr long long kBodyLength = -2;  // declare the body's length
  static constexpr long long kNoLength = -1;    // declare none: the body ends when the connection closes

  int status = 200;
  std::string body;
  std::vector<std::string> headers;  // extra "Name: value" lines
  long long declaredLength = kBodyLength;
  bool chunked = false;        // send the body (and any endless part) in chunks, with no length
  long long sendLimit = -1;    // body bytes sent before the connection closes; -1 for all of it
  long long endless = 0;       // filler bytes sent after the body, as long as the client takes them
  int stallMs = 0;             // pause after the head and half of the body
  bool close = false;          // close the connection after the answer
};

class ScriptedServer {
 public:
  // Returns the answer for a request, or none to serve the resource as an honest server would.
  using Script = std::function<std::optional<ScriptedReply>(const ScriptedRequest&, const std::string* resource)>;

  // Throws std::runtime_error when it cannot listen (or load the certificate).
  explicit ScriptedServer(const std::optional<ScriptedServerTls>& tls = std::nullopt);
  // Ends stalls and endless bodies, closes every connection and joins their threads.
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  int Port() const { return _port; }
  std::string Url(const std::string& path) const;

  void SetResource(const std::string& path, std::string bytes);
  void SetScript(Script script);
  // Back to honest answers; stalled and endless answers end.
  void ClearScript();

  int Requests(const std::string& path) const;
  int AllRequests() const;
  std::int64_t BodyBytesSent() const { return _sent.load(); }
  void ResetCounts();

 private:
  struct Connection {
    int fd = -1;
    ssl_st* tls = nullptr;
    std::thread thread;
    std::atomic<bool> done{false};
  };

  void AcceptLoop();
  void Serve(Connection& connection);
  bool Answer(Connection& connection, const ScriptedRequest& request, bool* keepAlive);
  // A request head, read up to its blank line; none when the peer went or sent something else.
  std::optional<std::string> ReadHead(Connection& connection);
  bool Send(Connection& connection, const char* data, std::size_t length, bool body);
  bool Send(Connection& connection, const std::string& text, bool body) {
    return Send(connection, text.data(), text.size(), body);
  }
  // Sleeps up to `ms`; false when the script was cleared or the server stops meanwhile.
  bool Pause(int ms, std::uint64_t generation);

  int _listen = -1;
  int _port = 0;
  ssl_ctx_st* _tls = nullptr;
  std::atomic<bool> _stopping{false};
  std::atomic<std::int64_t> _sent{0};
  std::thread _acceptor;

  mutable std::mutex _lock;  // guards everything below
  std::condition_variable _wake;
  std::map<std::string, std::string> _resources;
  Script _script;
  std::uint64_t _generation = 0;  // grows whenever the script changes, ending what the old one began
  std::map<std::string, int> _requests;
  std::list<Connection> _connections;
};

}  // namespace DzTest
