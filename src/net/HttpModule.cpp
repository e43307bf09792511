/*
 * Runs size probes and ranged downloads to their end on the calling thread, and hands form POSTs
 * to a runner that is created on first use. Both blocking calls follow one pattern: a request is
 * built, lambdas passed to Send track its progress in local variables, and exceptions caught
 * around it reach the caller through its failure handler. The kind of failure is left in a
 * per-thread flag just before that handler runs. A stopped call reports neither success nor
 * failure.
 */
#include "net/HttpModule.h"

#include <charconv>
#include <exception>
#include <string_view>

#include "core/GameConfigHelper.h"
#include "core/MirselApp.h"
#include "diagnostics/Log.h"
#include "net/AsyncPostRunner.h"
#include "net/DownloadDefine.h"
#include "net/ResServerList.h"
#include "net/WebException.h"
#include "util/StringFormat.h"

namespace DarozEzud {

namespace {

// Per thread, because several workers can fail at once. The next failure on the same thread
// overwrites it, so it has to be read inside the failure handler.
thread_local bool tFailureMovesServer = false;

// A failure handler that fails itself is logged: nothing leaves the blocking calls.
void ReportFailure(const IHttpModule::ExceptionHandle& onException, const char* what, bool movesServer = false) {
  // Written on every failure, false included, so that a true left by an earlier request on this
  // thread cannot be taken for this one's.
  tFailureMovesServer = movesServer;
  if (!onException) return;
  try {
    onException(what);
  } catch (const std::exception& e) {
    DZ_LOG_EXCEPTION("HttpModule: the failure handler failed", e);
  } catch (...) {
    DZ_LOG_ERROR("HttpModule: the failure handler failed with an exception of unknown type");
  }
}

// The first byte position of a Content-Range value ("bytes 40000-99999/100000"), or -1.
std::int64_t RangeStart(std::string_view contentRange) {
  constexpr std::string_view unit = "bytes ";
  if (!contentRange.starts_with(unit)) return -1;
  contentRange.remove_prefix(unit.size());
  std::int64_t start = -1;
  const auto [end, error] = std::from_chars(contentRange.data(), contentRange.data() + contentRange.size(), start);
  if (error != std::errc() || end == contentRange.data() + contentRange.size() || *end != '-') return -1;
  return start;
}

// A 503 counts; a 404 that came over a working connection does not.
bool MovesServer(const WebException& e) { return e.ConnectionFailed() || e.Status() >= 500; }

}  // namespace

bool HttpModule::LastFailureMovesServer() { return tFailureMovesServer; }

HttpModule::HttpModule() = default;
// Defined here, where AsyncPostRunner is complete: the header only declares it, and the unique_ptr
// needs the full type to delete it.
HttpModule::~HttpModule() = default;

std::unique_ptr<HttpWebRequest> HttpModule::CreateWebRequest(const std::string& url, int timeOut, int timeOutWait) {
  auto request = std::make_unique<HttpWebRequest>(url, timeOut, timeOutWait);
  if (ResServerList::IndexOf(url) != ResServerList::None) {
    request->SetCaFile(GameConfigHelper::ResServerCaFile);
    request->SetPinnedKey(GameConfigHelper::ResServerPinnedKey);
  }
  return request;
}

void HttpModule::Get(const std::string&, const FormFields&, const ReceiveHandle&) {}

void HttpModule::Post(const std::string& url, const FormFields& param, ReceiveHandle receiveHandle,
                      PostErrorHandle errorHandle, int timeOut) {
  if (!MirselApp::Root) {
    throw NullReferenceException("HttpModule.Post: the application root does not exist yet, so nothing can run the request");
  }
  // Created without a lock, which holds only while Post stays on the main thread.
  if (!_posts) _posts = std::make_unique<AsyncPostRunner>();
  _posts->Start(MirselApp::Root, url, param, std::move(receiveHandle), std::move(errorHandle), timeOut);
}

void HttpModule::LoadFileSize(const std::string& url, const SizeHandle& onLoadEnd, const ExceptionHandle& onException,
                              const InterruptQuery& onInterrupt) {
  try {
    auto request = CreateWebRequest(url, DownloadDefine::TimeOut, DownloadDefine::TimeOutWait);
    request->SetMethod("HEAD");
    std::int64_t length = -1;
    bool answered = false;
    bool interrupted = false;
    request->Send(
        [&](const HttpWebResponse& response) {
          length = response.ContentLength;
          answered = true;
          return true;
        },
        {},
        [&] {
          // Once the headers are in, a stop is no longer asked about, so a size already received
          // is still delivered.
          interrupted = !answered && onInterrupt && onInterrupt();
          return interrupted;
        });
    if (interrupted) return;
    // Still inside the try: an exception from this handler goes to `onException` like a failed
    // request.
    if (onLoadEnd) onLoadEnd(length);
  } catch (const WebException& e) {
    ReportFailure(onException, e.what(), MovesServer(e));
  } catch (const std::exception& e) {
    ReportFailure(onException, e.what());
  } catch (...) {
    ReportFailure(onException, "The size probe failed with an exception of unknown type");
  }
}

void HttpModule::Download(const std::string& url, std::int64_t offSet, const ChunkHandle& onDownLoad,
                          const LoadEndHandle& onLoadEnd, const ExceptionHandle& onException,
                          const InterruptQuery& onInterrupt, const FinallyHandle& onFinally) {
  // Once onLoadEnd has returned, the transfer is done: a failure of what is left of the exchange
  // changes nothing for the caller.
  bool completed = false;
  try {
    // Thrown inside the try, so a missing query reaches `onException` and `onFinally` still runs.
    if (!onInterrupt) throw ArgumentNullException("HttpModule.Download needs an interrupt query");
    auto request = CreateWebRequest(url, DownloadDefine::TimeOut, DownloadDefine::TimeOutWait);
    if (offSet > 0) request->AddRange(offSet);

    std::int64_t end = -1;  // where the transfer is complete; -1 while the length is unknown
    // Counted from the start of the file, not of the response body, so it compares directly with
    // `end`.
    std::int64_t position = offSet;
    std::int64_t skip = 0;  // leading bytes the caller holds already (a server that ignored the range)
    bool interrupted = false;
    const auto complete = [&](std::int64_t at) {
      if (onLoadEnd) onLoadEnd(at);
      // Set only after the handler returns; if `onLoadEnd` throws, the transfer still counts as
      // failed and is reported.
      completed = true;
    };

    const auto onResponse = [&](const HttpWebResponse& response) {
      const std::int64_t length = response.ContentLength;
      if (offSet > 0 && response.ContentRange.empty() && response.StatusCode != 206) {
        // The whole resource came back: drop the part that is already there.
        if (length >= 0 && length < offSet) {
          throw WebException(Format("{0} has {1} bytes, fewer than the {2} already received", url, length, offSet));
        }
        skip = offSet;
        end = length;
      } else {
        // Bytes from another start would land at the wrong place in the caller's file. A 206
        // without a Content-Range fails here too, as RangeStart gives -1.
        if (offSet > 0 && RangeStart(response.ContentRange) != offSet) {
          throw WebException(Format("{0} answered the range from byte {1} with \"{2}\"", url, offSet,
                                    response.ContentRange));
        }
        // The length of a partial answer covers only the rest: offset 40000 with 60000 bytes to
        // come ends at 100000.
        end = length >= 0 ? offSet + length : -1;
      }
      // The exchange runs to its end even when nothing is left to read, so that the connection stays
      // open for the thread's next request.
      if (end == offSet) complete(offSet);
      return true;
    };
    const auto onChunk = [&](std::span<const std::uint8_t> chunk) {
      if (skip > 0) {
        // The boundary may fall inside a chunk. With 40000 to skip and chunks of 16384, two are
        // dropped whole, then 7232 bytes of the third, and its last 9152 are passed on.
        const auto dropped = static_cast<std::size_t>(std::min<std::int64_t>(skip, static_cast<std::int64_t>(chunk.size())));
        skip -= static_cast<std::int64_t>(dropped);
        chunk = chunk.subspan(dropped);
        if (chunk.empty()) return true;
      }
      // Asked before the chunk is handed over, so the caller gets no more bytes once a stop is
      // seen.
      if (onInterrupt()) {
        interrupted = true;
        return false;
      }
      if (onDownLoad) onDownLoad(chunk);
      position += static_cast<std::int64_t>(chunk.size());
      if (position == end) complete(end);
      return true;
    };
    const auto stop = [&] {
      // After completion a stop is ignored, letting the exchange finish and keep its connection.
      interrupted = !completed && onInterrupt();
      return interrupted;
    };
    request->Send(onResponse, onChunk, stop);

    if (!completed && !interrupted) {
      if (end >= 0) {
        // A body that breaks off at 70000 of 100000 fails here, though its chunks have already
        // been handed to the caller.
        throw WebException(Format("The body from {0} ended at byte {1} of {2}", url, position, end));
      }
      // Without a declared length the end of the body is the end of the resource.
      complete(position);
    }
  } catch (const WebException& e) {
    if (!completed) ReportFailure(onException, e.what(), MovesServer(e));
  } catch (const std::exception& e) {
    if (!completed) ReportFailure(onException, e.what());
  } catch (...) {
    if (!completed) ReportFailure(onException, "The download failed with an exception of unknown type");
  }
  // Reached after completion, failure and stop alike, and after the failure handler, so cleanup
  // placed here covers each outcome.
  if (onFinally) onFinally();
}

}  // namespace DarozEzud
