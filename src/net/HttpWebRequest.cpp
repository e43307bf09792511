#include "net/HttpWebRequest.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <exception>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

#include "net/CurlGlobal.h"
#include "net/DownloadDefine.h"
#include "net/WebException.h"
#include "util/StringFormat.h"

namespace DarozEzud {

namespace {

using Clock = std::chrono::steady_clock;

// How long a transfer has to wait for data before the stop query is asked between chunks.
constexpr auto kStopPollQuiet = std::chrono::milliseconds(50);

// The client's receive buffer per handle, so per download worker. One read from the connection is cut
// into DownloadLen chunks for the caller; reading 32 KiB at a time makes far fewer receive and wait calls
// than 16 KiB reads, a few per cent of the CPU time of downloading 1 MiB files on two cores. 64 KiB
// saves a little more CPU but costs another 640 KiB at 20 workers, which the client's memory cannot spare.
constexpr long kReceiveBuffer = 32 * 1024;

// One handle per thread, so that a download worker's requests reuse its open connections.
struct ThreadHandle {
  CURL* curl = nullptr;
  bool inUse = false;
  // Runs at thread exit and closes the connections the handle kept open.
  ~ThreadHandle() {
    if (curl) curl_easy_cleanup(curl);
  }
};
thread_local ThreadHandle tHandle;

// The thread's handle, reset to defaults; a request sent from inside another one's handler gets a
// handle of its own, as a handle cannot run two transfers at once.
class HandleLease {
 public:
  HandleLease() {
    if (!tHandle.inUse) {
      if (tHandle.curl) {
        // Clears the options, which still point into the previous Exchange's dead stack frame, but
        // keeps the open connections.
        curl_easy_reset(tHandle.curl);
      } else {
        tHandle.curl = curl_easy_init();
      }
      _curl = tHandle.curl;
      // Stays false when curl_easy_init failed. The constructor then throws and the destructor
      // never runs, so a slot marked in use here would never be released.
      _shared = _curl != nullptr;
      tHandle.inUse = _shared;
    } else {
      _curl = curl_easy_init();
    }
    if (!_curl) throw WebException("The HTTP client could not create a request handle");
  }
  ~HandleLease() {
    if (_shared) {
      tHandle.inUse = false;
    } else {
      curl_easy_cleanup(_curl);
    }
  }
  HandleLease(const HandleLease&) = delete;
  HandleLease& operator=(const HandleLease&) = delete;
  CURL* get() const { return _curl; }

 private:
  CURL* _curl = nullptr;
  bool _shared = false;
};

std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Why a server's certificate was refused, in the words a team needs to mend it.
std::string CertificateReason(std::string_view detail) {
  if (Contains(detail, "expired")) return "the certificate has expired";
  if (Contains(detail, "not yet valid")) return "the certificate is not valid yet";
  if (Contains(detail, "self-signed") || Contains(detail, "self signed")) return "the certificate is self-signed";
  if (Contains(detail, "subject name") || Contains(detail, "host name") || Contains(detail, "hostname")) {
    return "the certificate is for another host name";
  }
  if (Contains(detail, "issuer")) return "the certificate is signed by no trusted authority";
  return "the certificate cannot be verified";
}

std::string Describe(CURLcode code, const char* errorText, const std::string& url) {
  const std::string detail = errorText[0] != '\0' ? std::string(errorText) : std::string(curl_easy_strerror(code));
  switch (code) {
    case CURLE_PEER_FAILED_VERIFICATION:
      return Format("TLS refused {0}: {1} ({2})", url, CertificateReason(detail), detail);
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      return Format("TLS refused {0}: the server's public key does not match ResServerPinnedKey", url);
    case CURLE_SSL_CACERT_BADFILE:
      return Format("TLS refused {0}: the CA bundle cannot be read ({1})", url, detail);
    case CURLE_PARTIAL_FILE:
      return Format("The connection closed before the whole body arrived from {0}: {1}", url, detail);
    case CURLE_OPERATION_TIMEDOUT:
      return Format("The operation has timed out for {0}: {1}", url, detail);
    default:
      return Format("{0} ({1})", detail, url);
  }
}

// The system's certificate authorities followed by those of `caFile`, read once per file: curl
// takes a single bundle, and a team's own authority must not push out the public ones.
std::shared_ptr<const std::string> TrustedAuthorities(CURL* curl, const std::string& caFile, const std::string& url) {
  static std::mutex lock;
  static std::map<std::string, std::shared_ptr<const std::string>> bundles;
  std::lock_guard guard(lock);
  if (const auto found = bundles.find(caFile); found != bundles.end()) return found->second;
  const auto read = [](const std::string& path, std::string& into) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    into.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    into += '\n';
    return true;
  };
  auto bundle = std::make_shared<std::string>();
  char* systemBundle = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_CAINFO, &systemBundle) == CURLE_OK && systemBundle) read(systemBundle, *bundle);
  if (!read(caFile, *bundle)) {
    throw WebException(Format("TLS refused {0}: the CA bundle {1} (ResServerCaFile) cannot be read", url, caFile), 0, true);
  }
  bundles[caFile] = bundle;
  return bundle;
}

// No server answered: the request may do better at another one.
bool IsConnectionFailure(CURLcode code, bool responseBegun) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_GOT_NOTHING:
      return true;
    case CURLE_OPERATION_TIMEDOUT:
      return !responseBegun;
    default:
      return false;
  }
}

}  // namespace

struct HttpWebRequest::Exchange {
  HttpWebRequest& request;
  const ResponseHandler& onResponse;
  const ChunkHandler& onChunk;
  const StopQuery& stop;
  CURL* curl = nullptr;
  Clock::time_point start = Clock::now();
  // Starts at the exchange's start, so the quiet time also counts while connecting. It must stay
  // declared after start.
  Clock::time_point lastData = start;
  bool responseBegun = false;
  bool headDelivered = false;
  bool ended = false;  // by a handler or the stop query: no failure
  std::exception_ptr failure;
  HttpWebResponse head;  // status line and Content-Range of the latest response head
  char errorText[CURL_ERROR_SIZE] = {};

  // False when a handler ended the exchange. Throws for an HTTP error status.
  bool DeliverHead() {
    // OnBody asks for every chunk and Send once more at the end; only the first call does the
    // work. The flag is set before anything can throw, so the handler never sees the head twice.
    if (headDelivered) return true;
    headDelivered = true;
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    head.StatusCode = static_cast<int>(status);
    head.ContentLength = length;
    // Thrown before onResponse is called, and from OnBody before onChunk, so the body of an error
    // page never reaches the caller.
    if (status >= 400) {
      throw WebException(Format("The server answered {0} {1} for {2}", head.StatusCode, head.StatusDescription,
                                request._url),
                         head.StatusCode);
    }
    if (onResponse && !onResponse(head)) ended = true;
    return !ended;
  }

  bool StopRequested() {
    if (stop && stop()) ended = true;
    return ended;
  }

  // Gets one header line per call, those of redirects included. The first line moves the exchange
  // from the _timeOut limit to the _timeOutWait limit.
  static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto& x = *static_cast<Exchange*>(user);
    const size_t length = size * count;
    x.responseBegun = true;
    x.lastData = Clock::now();
    const std::string_view line = Trim(std::string_view(data, length));
    if (line.starts_with("HTTP/")) {
      // A new response head (after a redirect or an interim response) replaces the previous one.
      x.head = {};
      // In "HTTP/1.1 206 Partial Content" the spaces are at 8 and 12, leaving "Partial Content".
      // "HTTP/2 200" has no second space, so the description stays empty.
      const std::size_t codeStart = line.find(' ');
      const std::size_t reasonStart = codeStart == std::string_view::npos ? codeStart : line.find(' ', codeStart + 1);
      if (reasonStart != std::string_view::npos) x.head.StatusDescription = std::string(Trim(line.substr(reasonStart)));
    } else if (StartsWithNoCase(line, "content-range:")) {
      // 14 is the length of "content-range:".
      x.head.ContentRange = std::string(Trim(line.substr(14)));
    }
    return length;
  }

  static size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto& x = *static_cast<Exchange*>(user);
    const size_t length = size * count;
    try {
      x.lastData = Clock::now();
      if (!x.DeliverHead()) return 0;
      if (!x.onChunk) return length;
      const std::span<const std::uint8_t> body(reinterpret_cast<const std::uint8_t*>(data), length);
      for (std::size_t at = 0; at < length; at += DownloadDefine::DownloadLen) {
        if (!x.onChunk(body.subspan(at, std::min<std::size_t>(DownloadDefine::DownloadLen, length - at)))) {
          x.ended = true;
          return 0;
        }
      }
      return length;
    } catch (...) {
      x.failure = std::current_exception();
      return 0;
    }
  }

  static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& x = *static_cast<Exchange*>(user);
    try {
      if (x.request._aborted.load(std::memory_order_relaxed)) {
        throw WebException(Format("The request to {0} was aborted", x.request._url));
      }
      const auto now = Clock::now();
      const HttpWebRequest& r = x.request;
      if (!x.responseBegun) {
        if (r._timeOut > 0 && now - x.start >= std::chrono::milliseconds(r._timeOut)) {
          throw WebException(
              Format("The operation has timed out: no response from {0} within {1} ms", r._url, r._timeOut), 0, true);
        }
      } else if (r._timeOutWait > 0 && now - x.lastData >= std::chrono::milliseconds(r._timeOutWait)) {
        throw WebException(
            Format("The operation has timed out: no data from {0} for {1} ms", r._url, r._timeOutWait));
      }
      if (now - x.lastData >= kStopPollQuiet && x.StopRequested()) return 1;
      return 0;
    } catch (...) {
      x.failure = std::current_exception();
      return 1;
    }
  }
};

HttpWebRequest::HttpWebRequest(std::string url, int timeOut, int timeOutWait)
    : _url(std::move(url)), _timeOut(timeOut), _timeOutWait(timeOutWait) {}

void HttpWebRequest::AddRange(std::int64_t from) {
  // Zero is accepted and sent as "0-"; the initial -1 means no range header.
  if (from < 0) throw ArgumentOutOfRangeException(Format("A byte range cannot start at {0}", from));
  _rangeFrom = from;
}

void HttpWebRequest::Send(const ResponseHandler& onResponse, const ChunkHandler& onChunk, const StopQuery& stop) {
  if (_aborted.load(std::memory_order_relaxed)) throw WebException(Format("The request to {0} was aborted", _url));
  EnsureCurlGlobal();
  HandleLease lease;
  CURL* curl = lease.get();
  Exchange x{*this, onResponse, onChunk, stop};
  x.curl = curl;

  curl_easy_setopt(curl, CURLOPT_URL, _url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 50L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBuffer);
  if (_timeOut > 0) curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(_timeOut));
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, x.errorText);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Exchange::OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &x);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Exchange::OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &x);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Exchange::OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &x);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  if (_method == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (_method != "GET") {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, _method.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  std::shared_ptr<const std::string> authorities;
  if (!_caFile.empty()) {
    authorities = TrustedAuthorities(curl, _caFile, _url);
    curl_blob blob{const_cast<char*>(authorities->data()), authorities->size(), CURL_BLOB_NOCOPY};
    curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
  }
  if (!_pinnedKey.empty()) curl_easy_setopt(curl, CURLOPT_PINNEDPUBLICKEY, _pinnedKey.c_str());
  const std::string range = _rangeFrom >= 0 ? std::to_string(_rangeFrom) + "-" : std::string();
  if (!range.empty()) curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());

  const CURLcode result = curl_easy_perform(curl);
  if (x.failure) std::rethrow_exception(x.failure);
  if (x.ended) return;
  if (result != CURLE_OK) throw WebException(Describe(result, x.errorText, _url), 0, IsConnectionFailure(result, x.responseBegun));
  // A head without a body (HEAD, or an empty body) reaches the caller here.
  x.DeliverHead();
}

}  // namespace DarozEzud
