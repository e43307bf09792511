/*
 * Serves files over plain HTTP/1.1 and deliberately damages a random share of the good answers.
 * One thread polls for connections and gives each its own thread, which parses request heads in a
 * loop, hands them to Answer, and closes the socket once that returns false. Answer first settles
 * the real file and range, then draws a fault, and later steps bend status, lengths or body to
 * match it. One mutex covers the random engine, the fault counts and the connection list, so
 * helpers that lock it must not be called with it held. Stopping sets a flag, wakes pauses, and
 * joins the acceptor before the connection threads.
 */
#include "FaultServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <vector>

namespace DzTest {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kPiece = 16 * 1024;
// Checked before a further read, not after one, so a head may exceed this by up to one 4096-byte
// receive and still be served if that receive completes it.
constexpr std::size_t kMaxHead = 16 * 1024;
// A kept-alive connection with no request for this long is closed, as real servers do.
constexpr auto kIdle = std::chrono::seconds(30);

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
  }
  return "Unknown";
}

std::string Head(int status, const std::vector<std::string>& headers) {
  std::string text = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n";
  for (const auto& header : headers) text += header + "\r\n";
  return text + "\r\n";
}

// The cast to unsigned char matters: tolower is undefined for negative values, which a plain char
// above 127 can be.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The start of an open-ended "bytes=N-" range, or -1 for none this server understands (it then answers
// the whole file, as servers do with ranges they do not support).
long long RangeStart(const std::string& value) {
  // Eight characters is the shortest valid form, "bytes=0-". A closed range such as "bytes=0-499"
  // and a suffix range such as "bytes=-500" fail here because they do not end in a dash.
  if (value.rfind("bytes=", 0) != 0 || value.size() < 8 || value.back() != '-') return -1;
  // Drops the six-character prefix and the final dash: "bytes=500-" has 10 characters, so 3 are
  // taken from offset 6, giving "500".
  const std::string digits = value.substr(6, value.size() - 7);
  // Also turns away lists such as "bytes=0-1,5-", whose middle part holds more than digits.
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); })) return -1;
  try {
    return std::stoll(digits);
  } catch (const std::exception&) {
    // Digits too many for a long long end here, and the request is then treated as having no
    // range.
    return -1;
  }
}

// Decodes a single time, so "%252e" becomes "%2e" and not a dot. A cut-off or non-hex escape gives
// nullopt; a plus sign stays a plus sign.
std::optional<std::string> PercentDecode(const std::string& text) {
  std::string decoded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded += text[i];
      continue;
    }
    if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      return std::nullopt;
    }
    decoded += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
    i += 2;
  }
  return decoded;
}

// The regular file below `root` that a request path names; nothing outside `root` is ever answered.
std::optional<fs::path> Resolve(const fs::path& root, const std::string& target) {
  // The query is cut off before decoding, so an encoded question mark stays part of the file name.
  // Decoding comes before the segment checks, so "%2e%2e" is seen as "..".
  const auto decoded = PercentDecode(target.substr(0, target.find('?')));
  if (!decoded || decoded->empty() || decoded->front() != '/') return std::nullopt;
  if (decoded->find('\0') != std::string::npos || decoded->find('\\') != std::string::npos) return std::nullopt;
  fs::path relative;
  std::size_t start = 1;
  // The bound includes size() so that a trailing slash yields one last empty segment and is
  // refused. For "/a/" the second round starts at 3, equal to the size; for "/a" start becomes 3,
  // past size 2, and the loop ends.
  while (start <= decoded->size()) {
    const std::size_t slash = std::min(decoded->find('/', start), decoded->size());
    const std::string segment = decoded->substr(start, slash - start);
    if (segment.empty() || segment == "." || segment == "..") return std::nullopt;
    relative /= segment;
    start = slash + 1;
  }
  const fs::path file = root / relative;
  std::error_code error;
  if (!fs::is_regular_file(file, error)) return std::nullopt;
  return file;
}

std::optional<std::string> ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Frames one piece as an HTTP chunk with its size in hex: 16384 bytes are preceded by "4000". The
// length must not be zero, since a zero chunk marks the end of the body.
std::string ChunkOf(const char* data, std::size_t length) {
  char size[32];
  std::snprintf(size, sizeof size, "%zx\r\n", length);
  return size + std::string(data, length) + "\r\n";
}

}  // namespace

// Count, which PickFault uses for no fault, falls through to "none", as would a new enumerator
// without a case here.
const char* SoakFaultName(SoakFault fault) {
  switch (fault) {
    case SoakFault::Reset: return "reset";
    case SoakFault::ServerError: return "5xx";
    case SoakFault::StallHead: return "stalled answer";
    case SoakFault::StallBody: return "stalled body";
    case SoakFault::DropMidBody: return "dropped mid-body";
    case SoakFault::LengthTooLong: return "length too long";
    case SoakFault::ChunkedDrop: return "chunked body dropped";
    case SoakFault::NoLength: return "no length";
    case SoakFault::IgnoreRange: return "range ignored";
    case SoakFault::WrongRange: return "wrong range";
    case SoakFault::ShortBody: return "short body";
    case SoakFault::WrongBody: return "wrong body";
    case SoakFault::Count: break;
  }
  return "none";
}

FaultServer::FaultServer(fs::path root, FaultServerOptions options)
    : _root(std::move(root)), _options(options), _random(options.seed) {
  _listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (_listen < 0) throw std::runtime_error(std::string("FaultServer: socket: ") + std::strerror(errno));
  const int on = 1;
  ::setsockopt(_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free one; getsockname below reads back which it was.
  address.sin_port = 0;
  socklen_t size = sizeof address;
  if (::bind(_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(_listen, SOMAXCONN) != 0 ||
      ::getsockname(_listen, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    // Saved before close, which may overwrite errno. The socket is closed by hand because the
    // destructor does not run when a constructor throws.
    const std::string reason = std::strerror(errno);
    ::close(_listen);
    throw std::runtime_error("FaultServer: no loopback port could be bound: " + reason);
  }
  _port = ntohs(address.sin_port);
  // Started last, once the socket listens and the port is known, so no failure after this point
  // can leave a running thread behind.
  _acceptor = std::thread([this] { AcceptLoop(); });
}

FaultServer::~FaultServer() {
  _stopping = true;
  {
    // Taking the lock keeps the wake from being lost: a thread in Pause has either yet to check
    // the flag, and will see it set, or is already waiting and gets notified.
    std::lock_guard guard(_lock);
    _wake.notify_all();
  }
  _acceptor.join();
  ::close(_listen);
  {
    std::lock_guard guard(_lock);
    for (auto& connection : _connections) {
      // Shutdown unblocks a thread stuck in send to a peer that does not read. The descriptor
      // itself is left for Serve to close.
      if (connection.fd >= 0) ::shutdown(connection.fd, SHUT_RDWR);
    }
  }
  // No connection is added any more, so the list is walked without the lock the threads take to end.
  for (auto& connection : _connections) connection.thread.join();
}

std::string FaultServer::Url() const { return "http://127.0.0.1:" + std::to_string(_port); }

std::int64_t FaultServer::Injected() const {
  // InjectedByKind does the locking and returns a copy, so the sum is of one consistent moment.
  // Locking here as well would deadlock, as the mutex is not recursive.
  const Counts counts = InjectedByKind();
  return std::accumulate(counts.begin(), counts.end(), std::int64_t{0});
}

FaultServer::Counts FaultServer::InjectedByKind() const {
  std::lock_guard guard(_lock);
  return _injected;
}

void FaultServer::AcceptLoop() {
  while (!_stopping) {
    pollfd waiting{_listen, POLLIN, 0};
    // The 100 ms limit lets the loop notice a stop and reap ended threads even when nobody
    // connects.
    if (::poll(&waiting, 1, 100) > 0) {
      const int fd = ::accept4(_listen, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        std::lock_guard guard(_lock);
        // The thread keeps a reference to this element, which works because a std::list never
        // moves its elements. The descriptor is set before the thread starts, since Serve reads it
        // at once without the lock.
        Connection& connection = _connections.emplace_back();
        connection.fd = fd;
        connection.thread = std::thread([this, &connection] { Serve(connection); });
      }
    }
    ReapFinished();
  }
}

// Ended connections are spliced into a local list under the lock and joined after it is released,
// so joining does not hold up other connections.
void FaultServer::ReapFinished() {
  std::list<Connection> finished;
  {
    std::lock_guard guard(_lock);
    for (auto it = _connections.begin(); it != _connections.end();) {
      // Taken before the splice, after which the old iterator walks the other list.
      const auto next = std::next(it);
      if (it->done) finished.splice(finished.end(), _connections, it);
      it = next;
    }
  }
  for (auto& connection : finished) connection.thread.join();
}

void FaultServer::Serve(Connection& connection) {
  const int fd = connection.fd;
  std::string buffer;
  bool open = true;
  while (open && !_stopping) {
    // Bytes left from the previous receive may already hold a whole request, so pipelined requests
    // are answered without another read.
    std::size_t end = buffer.find("\r\n\r\n");
    auto idleSince = Clock::now();
    while (end == std::string::npos && open) {
      // The idle clock restarts with each receive, so a slowly arriving head is not cut off while
      // bytes keep coming.
      if (_stopping || buffer.size() > kMaxHead || Clock::now() - idleSince > kIdle) {
        open = false;
        break;
      }
      pollfd waiting{fd, POLLIN, 0};
      if (::poll(&waiting, 1, 100) <= 0) continue;
      char data[4096];
      const ssize_t n = ::recv(fd, data, sizeof data, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        open = false;
        break;
      }
      buffer.append(data, static_cast<std::size_t>(n));
      end = buffer.find("\r\n\r\n");
      idleSince = Clock::now();
    }
    if (!open) break;
    const std::string head = buffer.substr(0, end);
    // Removes the head and its four-byte blank line, keeping what follows as the start of the next
    // request. Request bodies are not read.
    buffer.erase(0, end + 4);

    Request request;
    bool closeAfter = false;
    std::size_t lineEnd = head.find("\r\n");
    const std::string first = head.substr(0, lineEnd);
    const std::size_t space = first.find(' ');
    const std::size_t space2 = first.find(' ', space + 1);
    // A first line without two spaces ends the connection unanswered and uncounted. For "GET /a
    // HTTP/1.1" the spaces are at 3 and 6, giving the path "/a".
    if (space == std::string::npos || space2 == std::string::npos) break;
    request.method = first.substr(0, space);
    request.path = first.substr(space + 1, space2 - space - 1);
    while (lineEnd != std::string::npos) {
      const std::size_t from = lineEnd + 2;
      lineEnd = head.find("\r\n", from);
      // The last header has no line break of its own, because the head was cut before the blank
      // line, so it runs to the end of the text.
      const std::string line = head.substr(from, lineEnd == std::string::npos ? std::string::npos : lineEnd - from);
      const std::size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      const std::string name = Lower(Trim(line.substr(0, colon)));
      const std::string value = Trim(line.substr(colon + 1));
      if (name == "range") request.rangeStart = RangeStart(value);
      if (name == "connection" && Lower(value) == "close") closeAfter = true;
    }
    ++_requests;
    if (request.rangeStart >= 0) ++_rangedRequests;
    if (request.path.find("/Deltas/") != std::string::npos) ++_deltaRequests;
    open = Answer(fd, request) && !closeAfter;
  }
  // Closing and clearing the descriptor under the lock keeps the destructor from shutting down a
  // number the system has since reused. Setting done is the last use of the connection, after
  // which it may be reaped.
  std::lock_guard guard(_lock);
  ::close(fd);
  connection.fd = -1;
  connection.done = true;
}

// Both bounds are inclusive and low must not exceed high. It locks, so PickFault, which already
// holds the lock, draws from the engine directly.
int FaultServer::RandomInt(int low, int high) {
  std::lock_guard guard(_lock);
  return std::uniform_int_distribution<int>(low, high)(_random);
}

// Builds the list of faults that make sense for this request, then draws whether to spoil it and,
// with equal chances, how. Connections share one engine, so a seed repeats a run only if requests
// arrive in the same order.
SoakFault FaultServer::PickFault(bool head, long long rangeStart, bool hasDigest, std::size_t bodyLength) {
  std::vector<SoakFault> kinds{SoakFault::Reset, SoakFault::ServerError, SoakFault::StallHead};
  if (!head) {
    kinds.push_back(SoakFault::LengthTooLong);
    kinds.push_back(SoakFault::NoLength);
    if (bodyLength >= 1) {
      kinds.push_back(SoakFault::DropMidBody);
      kinds.push_back(SoakFault::ChunkedDrop);
    }
    // Both need two bytes: a stall splits the body into two non-empty parts, and a short body
    // sends at least one byte but not all.
    if (bodyLength >= 2) {
      kinds.push_back(SoakFault::StallBody);
      kinds.push_back(SoakFault::ShortBody);
    }
    if (rangeStart >= 0) kinds.push_back(SoakFault::IgnoreRange);
    // A range from byte 0 has no earlier byte to answer from, so it can be ignored but not
    // shifted.
    if (rangeStart > 0) kinds.push_back(SoakFault::WrongRange);
    // Without a digest a changed byte cannot be told from the real content by any client.
    if (hasDigest && bodyLength >= 1) kinds.push_back(SoakFault::WrongBody);
  }
  std::lock_guard guard(_lock);
  // The draw lies in [0, 1), so a probability of 0 never spoils an answer and 1 always does.
  if (std::uniform_real_distribution<double>(0.0, 1.0)(_random) >= _options.faultProbability) return SoakFault::Count;
  const SoakFault fault = kinds[std::uniform_int_distribution<std::size_t>(0, kinds.size() - 1)(_random)];
  ++_injected[static_cast<std::size_t>(fault)];
  return fault;
}

bool FaultServer::Pause(int ms) {
  std::unique_lock guard(_lock);
  // The predicate covers spurious wakes and a stop that came before the wait began.
  _wake.wait_for(guard, std::chrono::milliseconds(ms), [this] { return _stopping.load(); });
  return !_stopping;
}

bool FaultServer::Send(int fd, const char* data, std::size_t length) {
  const auto start = Clock::now();
  std::size_t sent = 0;
  while (sent < length) {
    if (_stopping) return false;
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
    // could end the whole test process.
    const ssize_t n = ::send(fd, data + sent, std::min(kPiece, length - sent), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
    if (_options.bytesPerSecond > 0) {
      // The due time is counted from the start of this call, so rounding does not add up. At 65536
      // bytes per second, the first 16384 bytes are due after 250 ms.
      const auto due = start + std::chrono::microseconds(static_cast<std::int64_t>(sent) * 1000000 / _options.bytesPerSecond);
      const auto now = Clock::now();
      if (due > now && !Pause(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count()))) {
        return false;
      }
    }
  }
  return true;
}

bool FaultServer::Answer(int fd, const Request& request) {
  const bool head = request.method == "HEAD";
  if (!head && request.method != "GET") {
    // Closing also discards any body the request carried, which Serve would otherwise parse as the
    // next request.
    Send(fd, Head(405, {"Content-Length: 0", "Connection: close"}));
    return false;
  }
  const auto file = Resolve(_root, request.path);
  const auto content = file ? ReadFile(*file) : std::nullopt;
  if (!content) {
    const std::string text = "not found";
    return Send(fd, Head(404, {"Content-Length: " + std::to_string(text.size()), "Content-Type: text/plain"}) + (head ? "" : text));
  }
  const std::size_t total = content->size();
  const bool ranged = request.rangeStart >= 0;
  // After this check a ranged answer has at least one byte, so the last-byte arithmetic below
  // cannot wrap below zero. The 404, 405 and 416 answers return before a fault is drawn, so they
  // are neither spoilt nor counted.
  if (ranged && static_cast<std::size_t>(request.rangeStart) >= total) {
    return Send(fd, Head(416, {"Content-Length: 0", "Content-Range: bytes */" + std::to_string(total)}));
  }
  std::size_t start = ranged ? static_cast<std::size_t>(request.rangeStart) : 0;
  std::size_t length = total - start;
  const bool hasDigest = request.path.find("/Assets/") != std::string::npos;
  const SoakFault fault = PickFault(head, ranged ? request.rangeStart : -1, hasDigest, length);

  // Handles the faults that act before the head is sent; the others change lengths or the body
  // further down.
  switch (fault) {
    case SoakFault::Reset: {
      // A zero linger makes the close a reset instead of an orderly end.
      const linger abort{1, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
      // No close here: Serve closes the socket after this returns false, and the linger setting
      // takes effect then.
      return false;
    }
    case SoakFault::ServerError: {
      const std::string text = "spoilt on purpose";
      const int status = RandomInt(0, 1) == 0 ? 500 : 503;
      return Send(fd, Head(status, {"Content-Length: " + std::to_string(text.size()), "Content-Type: text/plain"}) +
                          (head ? "" : text));
    }
    case SoakFault::StallHead:
      if (!Pause(RandomInt(1, _options.stallMs))) return false;
      break;
    case SoakFault::IgnoreRange:
      start = 0;
      length = total;
      break;
    default:
      break;
  }

  int status = ranged && fault != SoakFault::IgnoreRange ? 206 : 200;
  std::size_t declared = length;
  std::size_t sendFrom = start;
  if (fault == SoakFault::WrongRange) {
    // With 1000 bytes, a request from 400 and a draw of 150, the answer declares 850 bytes and
    // "bytes 150-999/1000". The header is truthful, so a client can detect the shift by comparing
    // it with what it asked for.
    sendFrom = static_cast<std::size_t>(RandomInt(0, static_cast<int>(start) - 1));
    declared = total - sendFrom;
  }
  if (fault == SoakFault::ShortBody) declared = static_cast<std::size_t>(RandomInt(1, static_cast<int>(length) - 1));
  if (fault == SoakFault::LengthTooLong) declared = length + static_cast<std::size_t>(RandomInt(1, 1000));

  std::vector<std::string> headers{"Content-Type: application/octet-stream", "Accept-Ranges: bytes"};
  const bool chunked = fault == SoakFault::NoLength || fault == SoakFault::ChunkedDrop;
  headers.push_back(chunked ? "Transfer-Encoding: chunked" : "Content-Length: " + std::to_string(declared));
  if (status == 206) {
    // For a length that is too long, the range still describes the real bytes, so Content-Length
    // and Content-Range disagree.
    const std::size_t last = sendFrom + (fault == SoakFault::LengthTooLong ? length : declared) - 1;
    headers.push_back("Content-Range: bytes " + std::to_string(sendFrom) + "-" + std::to_string(last) + "/" +
                      std::to_string(total));
  }
  if (!Send(fd, Head(status, headers))) return false;
  // A HEAD answer ends with its headers, and the connection can be kept because no body is owed.
  if (head) return true;

  std::string body = content->substr(sendFrom, fault == SoakFault::LengthTooLong ? length : declared);
  if (fault == SoakFault::WrongBody) {
    // XOR with a value from 1 to 255 always changes the byte; 0 would leave it as it was.
    body[static_cast<std::size_t>(RandomInt(0, static_cast<int>(body.size()) - 1))] ^= static_cast<char>(RandomInt(1, 255));
  }
  switch (fault) {
    case SoakFault::StallBody: {
      const std::size_t half = body.size() / 2;
      return Send(fd, body.data(), half) && Pause(RandomInt(1, _options.stallMs)) &&
             Send(fd, body.data() + half, body.size() - half);
    }
    case SoakFault::DropMidBody:
      // At most size minus one bytes are sent, so the body always falls short of the declared
      // length.
      Send(fd, body.data(), static_cast<std::size_t>(RandomInt(0, static_cast<int>(body.size()) - 1)));
      return false;
    case SoakFault::LengthTooLong:
      Send(fd, body);
      // The connection must close, or the client would wait for the extra bytes or take the next
      // answer for them.
      return false;
    case SoakFault::NoLength:
    case SoakFault::ChunkedDrop: {
      const std::size_t cut = fault == SoakFault::ChunkedDrop
                                  ? static_cast<std::size_t>(RandomInt(0, static_cast<int>(body.size()) - 1))
                                  : body.size();
      // A 40000-byte body goes out as chunks of 16384, 16384 and 7232 bytes. A cut of 0 sends no
      // chunk, so ChunkOf is not given an empty piece.
      for (std::size_t at = 0; at < cut; at += kPiece) {
        if (!Send(fd, ChunkOf(body.data() + at, std::min(kPiece, cut - at)))) return false;
      }
      // The closing zero chunk is sent just for NoLength. ChunkedDrop yields false without it, so
      // the connection closes on an unfinished body.
      return fault == SoakFault::NoLength && Send(fd, "0\r\n\r\n");
    }
    default:
      return Send(fd, body);
  }
}

}  // namespace DzTest
