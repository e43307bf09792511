/*
 * Serves scripted HTTP/1.1 answers on a loopback port, plain or over TLS, including broken ones:
 * cut short, stalled, endless or with a false length. One thread accepts and starts a thread per
 * connection, which reads a request head, lets Answer pick the reply and repeats while the
 * connection is kept alive. One lock guards the resources, the script, the request counts and the
 * connection list. A generation number, raised by a new script and at shutdown, ends pauses and
 * endless bodies that began before it.
 */
#include "ScriptedServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <openssl/ssl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace DzTest {

namespace {

// A request head that grows beyond this without its blank line ends the connection.
constexpr std::size_t kMaxHead = 16 * 1024;
constexpr std::size_t kPiece = 16 * 1024;

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
  }
  return "Status";
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Turns "a%20b" into "a b". A percent sign without two hex digits after it is kept as it stands,
// so stoi never meets text it cannot parse.
std::string Decode(const std::string& text) {
  std::string decoded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      decoded += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

}  // namespace

ScriptedServer::ScriptedServer(const std::optional<ScriptedServerTls>& tls) {
  if (tls) {
    // The TLS layer writes to the socket with plain write(): a client that hangs up mid-answer must
    // not end the test process.
    ::signal(SIGPIPE, SIG_IGN);
    _tls = SSL_CTX_new(TLS_server_method());
    if (!_tls || SSL_CTX_use_certificate_chain_file(_tls, tls->certificateFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(_tls, tls->keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
      SSL_CTX_free(_tls);
      throw std::runtime_error("ScriptedServer: cannot load the certificate " + tls->certificateFile);
    }
  }
  _listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (_listen < 0) throw std::runtime_error("ScriptedServer: no socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The port is left at 0, so the system picks a free one; getsockname then tells which, and tests
  // running side by side do not collide.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(_listen, 64) != 0 ||
      ::getsockname(_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(_listen);
    throw std::runtime_error(std::string("ScriptedServer: cannot listen: ") + std::strerror(errno));
  }
  _port = ntohs(address.sin_port);
  _acceptor = std::thread([this] { AcceptLoop(); });
}

// The order matters: the flag first, then the sockets are shut down to wake blocked threads, then
// the acceptor is joined, and only then the connections. A connection accepted meanwhile is either
// already in the list and shut down here, or AcceptLoop sees the flag under the lock and closes
// it.
ScriptedServer::~ScriptedServer() {
  _stopping = true;
  {
    std::lock_guard<std::mutex> lock(_lock);
    ++_generation;
    for (auto& connection : _connections) ::shutdown(connection.fd, SHUT_RDWR);
  }
  _wake.notify_all();
  ::shutdown(_listen, SHUT_RDWR);
  _acceptor.join();
  ::close(_listen);
  // No lock is needed, as the acceptor has ended and nothing else changes the list. Each
  // descriptor is closed only after its thread is joined, so its number cannot be reused while
  // that thread still uses it.
  for (auto& connection : _connections) {
    connection.thread.join();
    SSL_free(connection.tls);
    ::close(connection.fd);
  }
  SSL_CTX_free(_tls);
}

// The path goes in unencoded; the caller escapes what needs it, while resources and counts are
// looked up by the decoded path.
std::string ScriptedServer::Url(const std::string& path) const {
  return std::string(_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(_port) + path;
}

// Answers already under way send their own copy of the body and are not affected.
void ScriptedServer::SetResource(const std::string& path, std::string bytes) {
  std::lock_guard<std::mutex> lock(_lock);
  _resources[path] = std::move(bytes);
}

// Raising the generation makes paused and endless answers of the earlier script give up, so a
// client still waiting on one is let go.
void ScriptedServer::SetScript(Script script) {
  {
    std::lock_guard<std::mutex> lock(_lock);
    _script = std::move(script);
    ++_generation;
  }
  _wake.notify_all();
}

// An empty script means plain serving of the resources, and it cuts off answers under way just as
// a new script does.
void ScriptedServer::ClearScript() { SetScript(nullptr); }

int ScriptedServer::Requests(const std::string& path) const {
  std::lock_guard<std::mutex> lock(_lock);
  const auto found = _requests.find(path);
  return found == _requests.end() ? 0 : found->second;
}

int ScriptedServer::AllRequests() const {
  std::lock_guard<std::mutex> lock(_lock);
  int all = 0;
  for (const auto& [path, count] : _requests) all += count;
  return all;
}

void ScriptedServer::ResetCounts() {
  std::lock_guard<std::mutex> lock(_lock);
  _requests.clear();
  _sent = 0;
}

void ScriptedServer::AcceptLoop() {
  while (!_stopping) {
    const int fd = ::accept4(_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (_stopping) return;
      continue;
    }
    std::lock_guard<std::mutex> lock(_lock);
    // Connections that ended are joined here, so that a long case does not pile up threads.
    for (auto it = _connections.begin(); it != _connections.end();) {
      // The thread sets done as its last act, so this join does not hold up the accept loop.
      if (it->done) {
        it->thread.join();
        SSL_free(it->tls);
        ::close(it->fd);
        it = _connections.erase(it);
      } else {
        ++it;
      }
    }
    if (_stopping) {
      ::close(fd);
      return;
    }
    Connection& connection = _connections.emplace_back();
    connection.fd = fd;
    // The thread keeps a reference to its list element, so elements must not move when others are
    // added or erased.
    connection.thread = std::thread([this, &connection] { Serve(connection); });
  }
}

// Reads byte by byte to stop exactly after the blank line, leaving the start of a following
// request for the next call. Returns nothing when the client hangs up, the head is too long or the
// server stops.
std::optional<std::string> ScriptedServer::ReadHead(Connection& connection) {
  std::string head;
  char byte = 0;
  while (!_stopping) {
    // Bytes the TLS layer has already decrypted are invisible to poll(), so waiting on the socket
    // with some pending could stall.
    if (!connection.tls || SSL_pending(connection.tls) == 0) {
      pollfd poller{connection.fd, POLLIN, 0};
      // The 100 ms limit lets the loop look at _stopping regularly even when the client stays
      // silent.
      const int ready = ::poll(&poller, 1, 100);
      if (ready < 0 && errno != EINTR) return std::nullopt;
      if (ready <= 0) continue;
    }
    const int n = connection.tls ? SSL_read(connection.tls, &byte, 1) : static_cast<int>(::recv(connection.fd, &byte, 1, 0));
    if (n <= 0) {
      // A record that held no application data yet: wait for more.
      if (connection.tls && SSL_get_error(connection.tls, n) == SSL_ERROR_WANT_READ) continue;
      return std::nullopt;
    }
    head += byte;
    if (head.ends_with("\r\n\r\n")) return head;
    if (head.size() > kMaxHead) return std::nullopt;
  }
  return std::nullopt;
}

void ScriptedServer::Serve(Connection& connection) {
  if (_tls) {
    connection.tls = SSL_new(_tls);
    if (!connection.tls || SSL_set_fd(connection.tls, connection.fd) != 1 || SSL_accept(connection.tls) != 1) {
      // A client that refuses the certificate ends here.
      ::shutdown(connection.fd, SHUT_RDWR);
      connection.done = true;
      return;
    }
  }
  bool keepAlive = true;
  while (keepAlive && !_stopping) {
    const auto head = ReadHead(connection);
    if (!head) break;
    ScriptedRequest request;
    const std::size_t lineEnd = head->find("\r\n");
    const std::string line = head->substr(0, lineEnd);
    const std::size_t space = line.find(' ');
    const std::size_t second = line.find(' ', space + 1);
    // For "GET /a%20b HTTP/1.1" the spaces are at 3 and 10, which gives the path "/a b". A line
    // without both spaces ends the connection unanswered.
    if (space == std::string::npos || second == std::string::npos) break;
    request.method = line.substr(0, space);
    request.path = Decode(line.substr(space + 1, second - space - 1));
    const std::string lower = Lower(*head);
    // Lowercasing keeps every offset, and the leading line break ensures a match at the start of a
    // header line. Only the first offset is used: "bytes=100-199" gives 100, and a suffix range
    // such as "bytes=-5" is ignored.
    const std::size_t range = lower.find("\r\nrange: bytes=");
    if (range != std::string::npos) {
      const std::size_t start = range + std::strlen("\r\nrange: bytes=");
      const std::size_t dash = lower.find('-', start);
      if (dash != std::string::npos && dash > start) {
        try {
          request.rangeStart = std::stoll(lower.substr(start, dash - start));
        } catch (const std::exception&) {
          request.rangeStart = -1;
        }
      }
    }
    if (!Answer(connection, request, &keepAlive)) break;
  }
  ::shutdown(connection.fd, SHUT_RDWR);
  connection.done = true;
}

// Picks the reply, sends head and body, and returns whether the connection is still usable. A
// script that returns nothing falls back to the stored resource, or to 404.
bool ScriptedServer::Answer(Connection& connection, const ScriptedRequest& request, bool* keepAlive) {
  std::optional<ScriptedReply> reply;
  std::uint64_t generation = 0;
  {
    std::unique_lock<std::mutex> lock(_lock);
    // Counted before the script runs, so a script that asks for the count sees its own request
    // included.
    ++_requests[request.path];
    generation = _generation;
    const auto found = _resources.find(request.path);
    const std::string* resource = found == _resources.end() ? nullptr : &found->second;
    if (_script) {
      // The script runs on copies and without the lock, so it may call the server's own methods
      // without a deadlock, and SetScript may replace it meanwhile.
      Script script = _script;
      std::optional<std::string> copy;
      if (resource) copy = *resource;
      lock.unlock();
      reply = script(request, copy ? &*copy : nullptr);
      lock.lock();
    }
    if (!reply) {
      reply.emplace();
      if (!resource) {
        reply->status = 404;
      } else if (request.rangeStart > 0 && request.rangeStart <= static_cast<long long>(resource->size())) {
        reply->status = 206;
        reply->body = resource->substr(static_cast<std::size_t>(request.rangeStart));
        // For a 10-byte resource and a start of 4, the body is the last 6 bytes and the header
        // says "bytes 4-9/10".
        reply->headers.push_back("Content-Range: bytes " + std::to_string(request.rangeStart) + "-" +
                                 std::to_string(resource->size() - 1) + "/" + std::to_string(resource->size()));
      } else {
        reply->body = *resource;
      }
    }
  }
  const bool head = request.method == "HEAD";
  std::string text = "HTTP/1.1 " + std::to_string(reply->status) + " " + Reason(reply->status) + "\r\n";
  for (const auto& header : reply->headers) text += header + "\r\n";
  if (reply->chunked) {
    text += "Transfer-Encoding: chunked\r\n";
  } else if (reply->declaredLength != ScriptedReply::kNoLength) {
    // A declared length is sent as given, even when it disagrees with the body.
    const long long length =
        reply->declaredLength == ScriptedReply::kBodyLength ? static_cast<long long>(reply->body.size()) : reply->declaredLength;
    text += "Content-Length: " + std::to_string(length) + "\r\n";
  }
  // In these cases the client cannot tell from the head where the answer ends, or the promised end
  // never comes, so closing has to mark it.
  const bool closes = reply->close || reply->sendLimit >= 0 || reply->endless > 0 ||
                      (!reply->chunked && reply->declaredLength == ScriptedReply::kNoLength);
  text += closes ? "Connection: close\r\n\r\n" : "\r\n";
  *keepAlive = !closes;
  if (!Send(connection, text, false)) return false;
  // A HEAD request gets the headers a GET would, without a body; keepAlive already says whether
  // the connection goes on.
  if (head) return true;

  std::string body = reply->body;
  // Cut only after the head is out: a 100-byte body with a limit of 40 still announces 100 and
  // then breaks off.
  if (reply->sendLimit >= 0 && reply->sendLimit < static_cast<long long>(body.size())) body.resize(static_cast<std::size_t>(reply->sendLimit));
  const auto sendPart = [&](const char* data, std::size_t length) {
    // An empty chunk would be read as the end of a chunked body, so nothing is sent for it.
    if (length == 0) return true;
    if (!reply->chunked) return Send(connection, data, length, true);
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", length);
    return Send(connection, size, std::strlen(size), false) && Send(connection, data, length, true) && Send(connection, "\r\n", 2, false);
  };
  // With a stall, a 5-byte body goes out as 2 bytes, the pause, then 3; without one, the first
  // part is the whole body.
  const std::size_t half = reply->stallMs > 0 ? body.size() / 2 : body.size();
  if (!sendPart(body.data(), half)) return false;
  if (reply->stallMs > 0 && !Pause(reply->stallMs, generation)) return false;
  if (!sendPart(body.data() + half, body.size() - half)) return false;
  const std::string filler(kPiece, 'x');
  // An endless value of 40000 goes out as pieces of 16384, 16384 and 7232 bytes, with the
  // generation checked before each.
  for (long long left = reply->endless; left > 0;) {
    {
      std::lock_guard<std::mutex> lock(_lock);
      if (_generation != generation || _stopping) return false;
    }
    const std::size_t piece = static_cast<std::size_t>(std::min<long long>(left, static_cast<long long>(kPiece)));
    if (!sendPart(filler.data(), piece)) return false;
    left -= static_cast<long long>(piece);
  }
  // The closing chunk is left out after a cut or endless body, so the client sees the answer as
  // incomplete.
  if (reply->chunked && reply->sendLimit < 0 && reply->endless == 0 && !Send(connection, "0\r\n\r\n", 5, false)) return false;
  return !closes;
}

// Sends everything or returns false, going on after partial writes. Only body bytes add to _sent;
// headers and chunk framing do not.
bool ScriptedServer::Send(Connection& connection, const char* data, std::size_t length, bool body) {
  std::size_t done = 0;
  while (done < length) {
    if (_stopping) return false;
    pollfd poller{connection.fd, POLLOUT, 0};
    const int ready = ::poll(&poller, 1, 100);
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;
    const ssize_t n = connection.tls ? SSL_write(connection.tls, data + done, static_cast<int>(length - done))
                                     : ::send(connection.fd, data + done, length - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
    if (body) _sent += n;
  }
  return true;
}

// True only when the full time passed; a new script or shutdown wakes it early and the answer is
// dropped.
bool ScriptedServer::Pause(int ms, std::uint64_t generation) {
  std::unique_lock<std::mutex> lock(_lock);
  _wake.wait_for(lock, std::chrono::milliseconds(ms), [&] { return _stopping || _generation != generation; });
  return !_stopping && _generation == generation;
}

}  // namespace DzTest
