/*
 * Serves in-memory resources on a loopback port and spoils its answers on request, so that clients
 * can be tested against a misbehaving server. Tests store bytes and faults by path; a handler on a
 * pool thread logs the request, takes the resource and the fault under one lock, and then answers
 * without holding it. Hanging and stalled answers wait on a condition variable until they are
 * released or the server is destroyed. The constructor returns once the listener is running, and
 * the destructor wakes the waiting handlers before it joins that thread.
 */
#include "TestHttpServer.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>

namespace DzTest {

namespace {

constexpr std::size_t kPiece = 64 * 1024;
constexpr const char* kType = "application/octet-stream";
constexpr std::size_t kHugeBody = 64u << 20;

// The start of an open-ended "bytes=N-" range, or -1 when there is none this server understands.
long long RangeStart(const std::string& header) {
  // For "bytes=100-", 10 characters long, the number is the 3 characters from position 6. A closed
  // range such as "bytes=1-5" ends in a digit and gives -1, so the whole resource is sent.
  if (header.rfind("bytes=", 0) != 0 || header.empty() || header.back() != '-') return -1;
  try {
    return std::stoll(header.substr(6, header.size() - 7));
  } catch (const std::exception&) {
    return -1;
  }
}

}  // namespace

namespace {

std::unique_ptr<httplib::Server> MakeServer(const std::string& certFile, const std::string& keyFile) {
  // An empty certificate path selects plain HTTP; the same condition sets _tls, which picks the
  // scheme in Url.
  if (certFile.empty()) return std::make_unique<httplib::Server>();
  auto server = std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str());
  if (!server->is_valid()) throw std::runtime_error("TestHttpServer: the certificate " + certFile + " cannot be used");
  return server;
}

}  // namespace

TestHttpServer::TestHttpServer(int keepAliveSeconds, const std::string& certFile, const std::string& keyFile)
    : _server(MakeServer(certFile, keyFile)), _tls(!certFile.empty()) {
  httplib::Server& server = *_server;
  // Enough threads for every connection a download test or benchmark keeps open at once.
  server.new_task_queue = [] { return new httplib::ThreadPool(64); };
  server.set_keep_alive_max_count(100000);
  server.set_keep_alive_timeout(keepAliveSeconds);
  // Ranges are answered here, not by the library, so that faults can get them wrong.
  server.set_pre_routing_handler([](const httplib::Request& request, httplib::Response&) {
    // Clears only the parsed ranges. The Range header itself stays, and the handler below reads
    // it. Returning Unhandled lets normal routing go on.
    const_cast<httplib::Request&>(request).ranges.clear();
    return httplib::Server::HandlerResponse::Unhandled;
  });

  // The library also sends HEAD requests through this handler, so the log keeps the method to tell
  // them from GET.
  server.Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
    const std::string range = request.get_header_value("Range");
    std::shared_ptr<const std::string> resource;
    HttpFault fault;
    {
      std::lock_guard guard(_lock);
      // Logged before any fault acts, so a request that hangs or fails is counted too.
      _requests.push_back({request.method, request.path, range, {}});
      const auto found = _resources.find(request.path);
      // The shared pointer keeps these bytes alive while they are being sent, even if SetResource
      // replaces the entry meanwhile.
      if (found != _resources.end()) resource = found->second;
      fault = TakeFault(request.path);
    }
    if (fault == HttpFault::Hang) {
      // WaitForRelease takes _lock itself, so it must be called after the block above has let go
      // of it.
      WaitForRelease();
      response.status = 503;
      return;
    }
    if (fault == HttpFault::Status500 || fault == HttpFault::Status404 || !resource) {
      response.status = fault == HttpFault::Status500 ? 500 : 404;
      response.set_content(fault == HttpFault::Status500 ? "server error" : "not found", "text/plain");
      return;
    }
    const auto total = static_cast<long long>(resource->size());
    long long start = fault == HttpFault::IgnoreRange ? -1 : RangeStart(range);
    if (start > total) {
      response.status = 416;
      response.set_header("Content-Range", "bytes */" + std::to_string(total));
      return;
    }
    if (start >= 0) {
      response.status = 206;
      // For 1000 bytes and a start of 400 this says "bytes 400-999/1000", and 600 bytes follow.
      response.set_header("Content-Range", "bytes " + std::to_string(start) + "-" + std::to_string(total - 1) + "/" +
                                               std::to_string(total));
    } else {
      response.status = 200;
      start = 0;
    }
    const auto offset = static_cast<std::size_t>(start);
    const std::size_t length = resource->size() - offset;

    if (fault == HttpFault::HugeBody || fault == HttpFault::EndlessBody) {
      // Static because the library calls the provider after this handler has returned, when a
      // local would be gone.
      static const std::string filler(kPiece, 'x');
      const auto provider = [](std::size_t, httplib::DataSink& sink) { return sink.write(filler.data(), filler.size()); };
      if (fault == HttpFault::HugeBody) {
        // The declared 64 MiB go out as 1024 pieces of 64 KiB, whatever the size of the resource.
        response.set_content_provider(kHugeBody, kType, [provider](std::size_t, std::size_t, httplib::DataSink& sink) {
          return provider(0, sink);
        });
      } else {
        // This provider does not call sink.done, so the chunked body goes on until the connection
        // ends.
        response.set_chunked_content_provider(kType, provider);
      }
      return;
    }
    if (fault == HttpFault::NoLength) {
      response.set_chunked_content_provider(kType, [resource, offset](std::size_t done, httplib::DataSink& sink) {
        // done counts the bytes of this body already sent, so the range's offset is added to find
        // the place in the resource.
        const std::size_t at = offset + done;
        if (at >= resource->size()) {
          sink.done();
          return true;
        }
        return sink.write(resource->data() + at, std::min(kPiece, resource->size() - at));
      });
      return;
    }
    std::size_t declared = length;
    std::size_t sent = length;  // bytes written before the connection is closed
    std::shared_ptr<const std::string> source = resource;
    std::size_t base = offset;
    switch (fault) {
      case HttpFault::DropMidBody:
      case HttpFault::StallBody:
        // For 1001 bytes the full length is declared but just 500 are sent. The two faults differ
        // in what follows: a closed connection or a wait.
        sent = length / 2;
        break;
      case HttpFault::LengthTooShort:
        // A body of 5000 bytes is announced and sent as 4000, and one of 1000 or fewer as empty,
        // which keeps the unsigned subtraction from wrapping.
        declared = sent = length > 1000 ? length - 1000 : 0;
        break;
      case HttpFault::LengthTooLong:
        // sent stays at the real length, so the provider closes the connection 1000 bytes before
        // the declared end.
        declared = length + 1000;
        break;
      case HttpFault::WrongBody: {
        // Changes a copy, since other requests share the resource. The copy already begins at the
        // offset, hence base 0. XOR with a value other than zero always alters the byte, so the
        // length is right and the content is not.
        auto changed = std::make_shared<std::string>(resource->substr(offset));
        if (!changed->empty()) (*changed)[changed->size() / 2] ^= 0x5a;
        source = std::move(changed);
        base = 0;
        break;
      }
      default:
        break;
    }
    const bool stall = fault == HttpFault::StallBody;
    response.set_content_provider(
        declared, kType, [this, source, base, sent, stall](std::size_t at, std::size_t, httplib::DataSink& sink) {
          if (at >= sent) {
            if (stall) WaitForRelease();
            return false;  // close the connection: the rest never comes
          }
          return sink.write(source->data() + base + at, std::min(kPiece, sent - at));
        });
  });

  server.Post(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
    HttpFault fault;
    {
      std::lock_guard guard(_lock);
      // A POST has its body logged and its range left empty. Of the faults, only Hang and the two
      // status faults change its answer.
      _requests.push_back({request.method, request.path, {}, request.body});
      fault = TakeFault(request.path);
    }
    if (fault == HttpFault::Hang) {
      WaitForRelease();
      response.status = 503;
      return;
    }
    if (fault == HttpFault::Status500 || fault == HttpFault::Status404) {
      response.status = fault == HttpFault::Status500 ? 500 : 404;
      response.set_content("refused", "text/plain");
      return;
    }
    response.set_content("received:" + request.body, "text/plain; charset=utf-8");
  });

  int listening = -1;
  // Runs while bind_to_any_port creates the socket, so the local it writes to still exists.
  server.set_socket_options([&listening](int fd) {
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    listening = fd;
  });
  _port = server.bind_to_any_port("127.0.0.1");
  // The library listens with a backlog of 5; twenty workers connecting at once would lose some of their
  // first packets and wait a second for the retry.
  if (listening >= 0) ::listen(listening, SOMAXCONN);
  if (_port <= 0) throw std::runtime_error("TestHttpServer: no loopback port could be bound");
  _listener = std::thread([this] { _server->listen_after_bind(); });
  // Stopping a server that has not begun to listen would leave the listener running for ever.
  while (!_server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestHttpServer::~TestHttpServer() {
  {
    std::lock_guard guard(_lock);
    // Set under the lock before the notification, so a handler about to wait sees it and does not
    // sleep through the shutdown.
    _stopping = true;
  }
  _released.notify_all();
  _server->stop();
  // Ends connections that clients still hold open. Their workers would otherwise sit waiting for
  // another request, and the join below would wait for them.
  EndConnections();
  _listener.join();
}

void TestHttpServer::EndConnections() const {
  // The library does not hand out its accepted sockets: they are the process's sockets whose local
  // end is this server's address. shutdown() leaves each descriptor open for its worker to close.
  DIR* fds = ::opendir("/proc/self/fd");
  if (!fds) return;
  while (const dirent* entry = ::readdir(fds)) {
    const int fd = std::atoi(entry->d_name);
    // The entries "." and ".." turn into 0 and are skipped together with the standard streams; the
    // directory's own descriptor is skipped as well.
    if (fd <= 2 || fd == ::dirfd(fds)) continue;
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_family != AF_INET) continue;
    // Clients in this process have the server's port as their remote end, not their local one, so
    // their sockets are left alone.
    if (ntohs(local.sin_port) == _port && ntohl(local.sin_addr.s_addr) == INADDR_LOOPBACK) ::shutdown(fd, SHUT_RDWR);
  }
  ::closedir(fds);
}

std::string TestHttpServer::Url(const std::string& path) const {
  return (_tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(_port) + path;
}

void TestHttpServer::SetResource(const std::string& path, std::string bytes) {
  std::lock_guard guard(_lock);
  _resources[path] = std::make_shared<const std::string>(std::move(bytes));
}

void TestHttpServer::SetFault(const std::string& path, HttpFault fault, int times) {
  std::lock_guard guard(_lock);
  // Replaces an earlier fault on the path along with what was left of its count.
  _faults[path] = {fault, times};
}

void TestHttpServer::ClearFaults() {
  std::lock_guard guard(_lock);
  _faults.clear();
}

void TestHttpServer::ReleaseStalls() {
  {
    std::lock_guard guard(_lock);
    ++_releaseGeneration;
  }
  _released.notify_all();
}

// The caller must hold _lock. A count of 2 spoils two requests and then gives None, while a
// negative count is not reduced and lasts until the fault is replaced or cleared.
HttpFault TestHttpServer::TakeFault(const std::string& path) {
  const auto found = _faults.find(path);
  if (found == _faults.end() || found->second.remaining == 0) return HttpFault::None;
  if (found->second.remaining > 0) --found->second.remaining;
  return found->second.kind;
}

void TestHttpServer::WaitForRelease() {
  std::unique_lock guard(_lock);
  // Remembering the generation releases just the handlers that are already waiting. One that
  // starts to wait after ReleaseStalls needs the next call.
  const std::uint64_t generation = _releaseGeneration;
  _released.wait(guard, [&] { return _stopping || _releaseGeneration != generation; });
}

std::vector<HttpRequestRecord> TestHttpServer::Requests() const {
  std::lock_guard guard(_lock);
  return _requests;
}

int TestHttpServer::CountRequests(const std::string& method, const std::string& path) const {
  std::lock_guard guard(_lock);
  return static_cast<int>(std::count_if(_requests.begin(), _requests.end(), [&](const HttpRequestRecord& r) {
    return r.method == method && r.path == path;
  }));
}

void TestHttpServer::ClearRequests() {
  std::lock_guard guard(_lock);
  _requests.clear();
}

std::string TestHttpServer::RandomBytes(std::size_t size, std::uint32_t seed) {
  // The standard fixes this generator's output, so the same size and seed give the same bytes in
  // every run.
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (auto& byte : bytes) byte = static_cast<char>(random() & 0xff);
  return bytes;
}

std::string TestHttpServer::Md5Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
  std::string hex;
  // Two hex digits and the terminating zero. The 16 bytes of an MD5 digest become 32 characters.
  char pair[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    hex += pair;
  }
  return hex;
}

}  // namespace DzTest
