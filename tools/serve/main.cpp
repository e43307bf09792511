// dz-serve: serves the files below one directory over HTTP (GET, HEAD and byte ranges), as a resource
// server for development and the example: a patch tree with its version file, the per-version file
// lists and changed files. It prints the address it listens on, then one line per request. With a rate
// it sends each response body no faster than that, to try a client on a slow network.
#include <fcntl.h>
#include <httplib.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "ToolCommandLine.h"

namespace {

namespace fs = std::filesystem;

// Bytes read from disk per write to the connection: the body streams and never sits in memory whole.
constexpr std::size_t kChunk = 64 * 1024;
// Enough threads for every connection that twenty download workers, or a benchmark, keep open at once.
constexpr std::size_t kThreads = 64;

// Paces one response body to `rate` bytes per second (0: as fast as the connection takes it): each
// piece waits until the time the bytes before it would take at that rate has passed since the answer
// began.
class Pace {
 public:
  explicit Pace(std::uint64_t rate) : _rate(rate), _start(std::chrono::steady_clock::now()) {}
  // How many bytes to send next, at most `remaining`: small enough that the pace is smooth.
  std::size_t Piece(std::size_t remaining) const {
    const std::size_t smooth = _rate == 0 ? kChunk : static_cast<std::size_t>(std::max<std::uint64_t>(_rate / 20, 1));
    return std::min({remaining, kChunk, smooth});
  }
  // Waits until the bytes after the first `sent` of this body are due.
  void Wait(std::uint64_t sent) const {
    if (_rate == 0) return;
    const std::chrono::duration<double> due(static_cast<double>(sent) / static_cast<double>(_rate));
    std::this_thread::sleep_until(_start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(due));
  }

 private:
  std::uint64_t _rate;
  std::chrono::steady_clock::time_point _start;
};

// A file opened for one response; the content provider reads it at offsets, so calls need no shared
// position. Closed when the response is done with it.
struct OpenFile {
  explicit OpenFile(int descriptor) : fd(descriptor) {}
  ~OpenFile() { ::close(fd); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd;
};

// Where a request path leads: a status other than 200 refuses it.
struct Resolved {
  int status = 200;
  fs::path file;
};

// The regular file below `root` (a canonical path) that `requestPath` (already percent-decoded) names.
// Nothing outside `root` is ever answered: ".." segments, absolute paths and links that lead out are
// refused, whatever the file system holds.
Resolved Resolve(const fs::path& root, const std::string& requestPath) {
  if (requestPath.empty() || requestPath.front() != '/' || requestPath.find('\0') != std::string::npos) return {400, {}};
  const std::string relative = requestPath.substr(1);
  if (!relative.empty() && relative.front() == '/') return {403, {}};
  std::size_t start = 0;
  while (start <= relative.size()) {
    const std::size_t slash = std::min(relative.find('/', start), relative.size());
    if (relative.compare(start, slash - start, "..") == 0 && slash - start == 2) return {403, {}};
    start = slash + 1;
  }
  std::error_code error;
  const fs::path target = fs::canonical(root / relative, error);
  if (error) return {404, {}};
  const auto [outside, unused] = std::mismatch(root.begin(), root.end(), target.begin(), target.end());
  if (outside != root.end()) return {403, {}};
  if (!fs::is_regular_file(target, error)) return {404, {}};
  return {200, target};
}

enum class RangeAnswer { Whole, Part, Unsatisfiable };

// Reads a decimal number that fills `text`; false when it does not or overflows.
bool ParseNumber(const std::string& text, std::uint64_t& value) {
  if (text.empty() || text.size() > 19) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

// A single byte range of a Range header ("bytes=A-B", "bytes=A-", "bytes=-N") over a file of `size`
// bytes, as inclusive `first` and `last`. The library already refuses malformed headers; of the rest,
// those this server does not take (several ranges) are answered with the whole file, as the protocol
// allows.
RangeAnswer ParseRange(const std::string& header, std::uint64_t size, std::uint64_t& first, std::uint64_t& last) {
  static const std::string kUnit = "bytes=";
  if (header.compare(0, kUnit.size(), kUnit) != 0) return RangeAnswer::Whole;
  std::string bounds = header.substr(kUnit.size());
  bounds.erase(std::remove(bounds.begin(), bounds.end(), ' '), bounds.end());
  const std::size_t dash = bounds.find('-');
  if (dash == std::string::npos || bounds.find(',') != std::string::npos) return RangeAnswer::Whole;
  const std::string from = bounds.substr(0, dash);
  const std::string to = bounds.substr(dash + 1);
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  if (from.empty()) {
    if (!ParseNumber(to, b)) return RangeAnswer::Whole;
    if (b == 0 || size == 0) return RangeAnswer::Unsatisfiable;
    first = size > b ? size - b : 0;
    last = size - 1;
    return RangeAnswer::Part;
  }
  if (!ParseNumber(from, a)) return RangeAnswer::Whole;
  if (to.empty()) {
    b = size == 0 ? 0 : size - 1;
  } else if (!ParseNumber(to, b) || b < a) {
    return RangeAnswer::Whole;
  }
  if (a >= size) return RangeAnswer::Unsatisfiable;
  first = a;
  last = std::min(b, size - 1);
  return RangeAnswer::Part;
}

// Text from the network as it may be printed: control bytes become \xNN, so a request cannot write
// terminal sequences or fake lines into the request log.
std::string Printable(const std::string& text) {
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(byte));
      shown += escape;
    } else {
      shown += c;
    }
  }
  return shown;
}

void Refuse(httplib::Response& response, int status) {
  const char* reason = "Not Found\n";
  switch (status) {
    case 400: reason = "Bad Request\n"; break;
    case 403: reason = "Forbidden\n"; break;
    case 416: reason = "Range Not Satisfiable\n"; break;
    case 500: reason = "Internal Server Error\n"; break;
    default: break;
  }
  response.status = status;
  response.set_content(reason, "text/plain");
}

// The body bytes each response in flight has sent, so that its log line can tell what the client got
// rather than what the answer announced: a transfer cut short shows as such.
class Transfers {
 public:
  struct Count {
    std::atomic<std::uint64_t> sent{0};
    std::uint64_t length = 0;
  };
  std::shared_ptr<Count> Begin(const httplib::Response& response, std::uint64_t length) {
    auto count = std::make_shared<Count>();
    count->length = length;
    std::lock_guard guard(_lock);
    _counts[&response] = count;
    return count;
  }
  // The count of a response whose body was streamed, forgotten as it is taken; null for the others.
  std::shared_ptr<Count> End(const httplib::Response& response) {
    std::lock_guard guard(_lock);
    const auto found = _counts.find(&response);
    if (found == _counts.end()) return nullptr;
    auto count = std::move(found->second);
    _counts.erase(found);
    return count;
  }

 private:
  std::mutex _lock;
  std::map<const httplib::Response*, std::shared_ptr<Count>> _counts;
};

void Serve(const fs::path& root, std::uint64_t rate, Transfers& transfers, const httplib::Request& request,
           httplib::Response& response) {
  const Resolved resolved = Resolve(root, request.path);
  if (resolved.status != 200) return Refuse(response, resolved.status);
  const int fd = ::open(resolved.file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Refuse(response, errno == EACCES ? 403 : 404);
  auto file = std::make_shared<OpenFile>(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return Refuse(response, 500);
  const auto size = static_cast<std::uint64_t>(info.st_size);

  response.set_header("Accept-Ranges", "bytes");
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  const RangeAnswer answer = ParseRange(request.get_header_value("Range"), size, first, last);
  if (answer == RangeAnswer::Unsatisfiable) {
    response.set_header("Content-Range", "bytes */" + std::to_string(size));
    return Refuse(response, 416);
  }
  std::uint64_t start = 0;
  std::uint64_t length = size;
  response.status = 200;
  if (answer == RangeAnswer::Part) {
    response.status = 206;
    response.set_header("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                                             std::to_string(size));
    start = first;
    length = last - first + 1;
  }
  if (length == 0) {
    response.set_content("", "application/octet-stream");
    return;
  }
  auto pace = std::make_shared<Pace>(rate);
  auto count = transfers.Begin(response, length);
  response.set_content_provider(
      static_cast<std::size_t>(length), "application/octet-stream",
      [file, start, pace, count](std::size_t offset, std::size_t remaining, httplib::DataSink& sink) {
        pace->Wait(offset);
        std::vector<char> buffer(pace->Piece(remaining));
        const ssize_t read = ::pread(file->fd, buffer.data(), buffer.size(), static_cast<off_t>(start + offset));
        // A file that shrank under the server ends the connection rather than sending a short body as whole.
        if (read <= 0) return false;
        if (!sink.write(buffer.data(), static_cast<std::size_t>(read))) return false;
        count->sent += static_cast<std::uint64_t>(read);
        return true;
      });
}

std::string UrlHost(const std::string& host) { return host.find(':') != std::string::npos ? "[" + host + "]" : host; }

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Serves the files below DIR over HTTP (GET, HEAD, byte ranges) as a resource server for development."};
  std::string dir;
  std::string host = "127.0.0.1";
  int port = 8080;
  std::uint64_t rate = 0;
  app.add_option("DIR", dir, "the directory to serve; nothing outside it is answered")
      ->required()
      ->check(CLI::ExistingDirectory);
  app.add_option("--port", port, "the port to listen on; 0 picks a free one")
      ->check(CLI::Range(0, 65535))
      ->capture_default_str();
  app.add_option("--host", host, "the address to listen on")->capture_default_str();
  app.add_option("--rate", rate, "send each response body at most this many bytes per second (0: no limit)")
      ->capture_default_str();
  if (const auto status = DzTools::ToolCommandLine::Parse(app, "dz-serve", argc, argv)) return *status;

  std::error_code error;
  const fs::path root = fs::canonical(dir, error);
  if (error) {
    std::cerr << "dz-serve: cannot open " << dir << ": " << error.message() << "\n";
    return 1;
  }

  // The signals are taken by one thread that stops the server; every other thread keeps them blocked.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  httplib::Server server;
  server.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
  server.set_keep_alive_max_count(100000);
  // The end of an answer goes out at once instead of waiting for the client's acknowledgement of the
  // piece before it: a small file would otherwise often wait a delayed acknowledgement's 40 ms.
  server.set_tcp_nodelay(true);
  // Ranges are answered by Serve; the library would otherwise cut the already cut body again.
  server.set_pre_routing_handler([](const httplib::Request& request, httplib::Response&) {
    const_cast<httplib::Request&>(request).ranges.clear();
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // Every path reaches Serve, line breaks included, so that each is answered by the same rules.
  Transfers transfers;
  server.Get(R"([\s\S]*)", [&root, rate, &transfers](const httplib::Request& request, httplib::Response& response) {
    Serve(root, rate, transfers, request, response);
  });

  std::mutex outputLock;  // guards std::cout: requests end on many threads
  // Logged once the answer has been written: the bytes are those the body actually sent.
  server.set_logger([&outputLock, &transfers](const httplib::Request& request, const httplib::Response& response) {
    std::string line = Printable(request.remote_addr) + " " + Printable(request.method) + " " + Printable(request.path) +
                       " " + std::to_string(response.status);
    const auto count = transfers.End(response);
    if (request.method == "HEAD") {
      line += " 0";
    } else if (count) {
      const std::uint64_t sent = count->sent;
      line += " " + std::to_string(sent);
      if (sent < count->length) line += " of " + std::to_string(count->length) + " (cut short)";
    } else {
      line += " " + std::to_string(response.body.size());
    }
    const std::string range = request.get_header_value("Range");
    if (!range.empty()) line += " range=" + Printable(range);
    std::lock_guard guard(outputLock);
    std::cout << line << std::endl;
  });

  int listening = -1;
  server.set_socket_options([&listening](int fd) {
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    listening = fd;
  });
  const int bound = port == 0 ? server.bind_to_any_port(host) : (server.bind_to_port(host, port) ? port : -1);
  if (bound <= 0) {
    std::cerr << "dz-serve: cannot listen on " << host << " port " << port << "\n";
    return 1;
  }
  // The library's backlog of 5 would drop the first packets of twenty workers connecting at once.
  if (listening >= 0) ::listen(listening, SOMAXCONN);
  {
    std::lock_guard guard(outputLock);
    std::cout << "dz-serve: serving " << root.string() << " at http://" << UrlHost(host) << ":" << bound << "/"
              << std::endl;
  }

  std::atomic<bool> stopped{false};
  std::atomic<bool> listenEnded{false};
  std::thread stopper([&server, &stopped, &listenEnded, &outputLock, stopSignals] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    if (listenEnded) return;
    stopped = true;
    {
      std::lock_guard guard(outputLock);
      std::cout << "dz-serve: stopping" << std::endl;
    }
    server.stop();
  });

  const bool listened = server.listen_after_bind();
  const bool bySignal = stopped;
  listenEnded = true;
  // A server that ended on its own still has the stopper waiting; the signal it waits for releases it.
  if (!bySignal) pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();
  return listened || bySignal ? 0 : 1;
}
