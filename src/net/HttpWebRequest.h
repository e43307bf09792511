#pragma once
// One blocking HTTP request on the platform's client: a URL, a method, an open-ended byte range and the
// two time-outs (until the response begins, and without data once it has). Send performs the exchange on
// the calling thread and hands the response's head and then its body, chunk by chunk, to the caller.
#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace DarozEzud {

// The head of the final response (after redirects).
struct HttpWebResponse {
  int StatusCode = 0;
  // The status line's reason phrase ("Partial Content").
  std::string StatusDescription;
  // Body length the response declares, or -1 when it declares none.
  std::int64_t ContentLength = -1;
  // The Content-Range header's value; empty when absent.
  std::string ContentRange;
};

class HttpWebRequest {
 public:
  // Returning false ends the exchange at that point, without a failure.
  using ResponseHandler = std::function<bool(const HttpWebResponse& response)>;
  using ChunkHandler = std::function<bool(std::span<const std::uint8_t> chunk)>;
  using StopQuery = std::function<bool()>;

  // Only http and https URLs are sent (also after redirects). `timeOut` ms until the response begins
  // (connecting included), `timeOutWait` ms without data while it arrives; 0 or less means no limit.
  // The client looks at the clock at least once a second while it waits, so a time-out can end the
  // exchange up to a second after it expired.
  HttpWebRequest(std::string url, int timeOut, int timeOutWait);
  HttpWebRequest(const HttpWebRequest&) = delete;
  HttpWebRequest& operator=(const HttpWebRequest&) = delete;

  const std::string& Url() const { return _url; }
  int Timeout() const { return _timeOut; }
  int ReadWriteTimeout() const { return _timeOutWait; }
  // "GET" unless set; "HEAD" asks for the head only.
  const std::string& Method() const { return _method; }
  void SetMethod(std::string method) { _method = std::move(method); }
  // Asks for the bytes from `from` to the end of the resource.
  void AddRange(std::int64_t from);
  std::int64_t RangeFrom() const { return _rangeFrom; }
  // Certificate authorities (a PEM bundle) trusted beside the system's for an https URL; empty for
  // the system's alone. Certificates are always verified, host name included.
  void SetCaFile(std::string path) { _caFile = std::move(path); }
  const std::string& CaFile() const { return _caFile; }
  // The server's public key must have this digest ("sha256//<base64>", several joined by ";");
  // empty for no pin.
  void SetPinnedKey(std::string pin) { _pinnedKey = std::move(pin); }
  const std::string& PinnedKey() const { return _pinnedKey; }

  // Sends the request and blocks until the exchange ends. `onResponse` sees the final response's head
  // before any of its body; `onChunk` then gets the body in chunks of at most DownloadDefine::DownloadLen
  // bytes (the view is valid during the call only). `stop`, when given, is asked whenever a chunk is due
  // or the wait for one goes on; true ends the exchange without a failure.
  // Throws WebException for a failed exchange (an HTTP status of 400 or more included) and passes on a
  // failure raised by a handler unchanged.
  void Send(const ResponseHandler& onResponse, const ChunkHandler& onChunk, const StopQuery& stop = {});

  // Ends an exchange under way from any thread: Send then throws WebException. A request aborted before
  // it is sent fails at once.
  void Abort() { _aborted.store(true, std::memory_order_relaxed); }

 private:
  struct Exchange;

  std::string _url;
  int _timeOut;
  int _timeOutWait;
  std::string _method = "GET";
  std::int64_t _rangeFrom = -1;
  std::string _caFile;
  std::string _pinnedKey;
  std::atomic<bool> _aborted{false};
};

}  // namespace DarozEzud
