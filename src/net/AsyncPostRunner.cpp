/*
 * Runs form POSTs on one libcurl multi handle without blocking the frame loop. Start builds a
 * request, adds it to the handle and registers a frame stepper. The steppers share State::Step,
 * which drops requests whose owner is gone, advances the transfers, then delivers and releases the
 * finished ones. Steppers hold State only weakly, so destroying the runner ends the transfers, and
 * each stepper removes itself on its next call.
 */
#include "net/AsyncPostRunner.h"

#include <curl/curl.h>

#include <algorithm>
#include <exception>
#include <vector>

#include "host/platform/Console.h"
#include "host/scene/Lifecycle.h"
#include "host/Player.h"
#include "host/platform/Time.h"
#include "net/CurlGlobal.h"
#include "net/WebException.h"
#include "util/Exceptions.h"
#include "util/NrbfText.h"
#include "util/StringFormat.h"

namespace DarozEzud {

namespace {

// Header lines arrive with their line ending: "HTTP/1.1 404 Not Found\r\n" loses the last two
// characters.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

struct AsyncPostRunner::State {
  // libcurl keeps raw pointers to this object, its body and its error buffer, so it must stay at
  // one address until Release. Holding it by unique_ptr allows the vector to grow or shrink
  // meanwhile.
  struct Request {
    int serial = 0;
    CURL* easy = nullptr;
    std::string url;
    std::string body;
    std::string response;
    std::string statusLine;
    char errorText[CURL_ERROR_SIZE] = {};
    IHttpModule::ReceiveHandle receive;
    IHttpModule::PostErrorHandle error;
    Host::Ref<Host::Behaviour> owner;
    CURLcode result = CURLE_OK;
  };

  CURLM* multi = nullptr;
  std::vector<std::unique_ptr<Request>> requests;
  int nextSerial = 1;
  // Starts at -1 so that the first frame is not mistaken for one already stepped.
  int lastSteppedFrame = -1;

  State() {
    EnsureCurlGlobal();
    multi = curl_multi_init();
    if (!multi) throw WebException("The HTTP client could not create the handle for asynchronous requests");
  }
  ~State() {
    // Easy handles have to leave the multi handle before that is cleaned up.
    for (auto& request : requests) Release(*request);
    curl_multi_cleanup(multi);
  }

  void Release(Request& request) {
    curl_multi_remove_handle(multi, request.easy);
    curl_easy_cleanup(request.easy);
    request.easy = nullptr;
  }

  bool Has(int serial) const {
    return std::any_of(requests.begin(), requests.end(), [serial](const auto& r) { return r->serial == serial; });
  }

  static size_t OnBody(char* data, size_t size, size_t count, void* user) {
    static_cast<Request*>(user)->response.append(data, size * count);
    // libcurl takes any other count as a write error and aborts the transfer. The body may come in
    // several pieces, hence the append.
    return size * count;
  }
  static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* request = static_cast<Request*>(user);
    const std::string_view line(data, size * count);
    // Redirects and interim responses each bring a status line of their own; the last one replaces
    // those before it.
    if (line.starts_with("HTTP/")) request->statusLine = Trimmed(std::string(line));
    return size * count;
  }

  // Once a frame, whichever request's stepper runs first.
  void Step() {
    const int frame = Host::Time::frameCount();
    // With three requests in flight, three steppers call this in a frame; the first does the work
    // and the other two return here.
    if (frame == lastSteppedFrame) return;
    lastSteppedFrame = frame;

    // Done before the transfers advance, so a request without its owner gets no further network
    // work.
    std::erase_if(requests, [this](std::unique_ptr<Request>& request) {
      if (request->owner) return false;
      Release(*request);
      return true;
    });
    int running = 0;
    curl_multi_perform(multi, &running);

    std::vector<std::unique_ptr<Request>> finished;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      const auto found = std::find_if(requests.begin(), requests.end(),
                                      [message](const auto& r) { return r->easy == message->easy_handle; });
      if (found == requests.end()) continue;
      (*found)->result = message->data.result;
      finished.push_back(std::move(*found));
      requests.erase(found);
    }
    // Taken out of the list first, so that callbacks may start new requests.
    for (auto& request : finished) {
      // Deliver reads the response code from the easy handle, so Release has to follow it.
      Deliver(*request);
      Release(*request);
    }
  }

  static void Deliver(Request& request) {
    // Checked again because a callback delivered earlier in the same step may have destroyed this
    // owner.
    if (!request.owner) return;
    long status = 0;
    curl_easy_getinfo(request.easy, CURLINFO_RESPONSE_CODE, &status);
    try {
      // A completed transfer can still be an HTTP failure: status 200 goes to receive, while 404
      // goes to error with its status line as the text.
      if (request.result == CURLE_OK && status < 400) {
        if (request.receive) request.receive(NrbfText::ToValidUtf8(request.response));
      } else if (request.error) {
        std::string error;
        if (request.result != CURLE_OK) {
          error = request.errorText[0] != '\0' ? request.errorText : curl_easy_strerror(request.result);
        } else {
          error = request.statusLine.empty() ? Format("HTTP status {0}", status) : request.statusLine;
        }
        request.error(request.url, error);
      }
    } catch (const std::exception& e) {
      Host::ReportException(e, "web request callback");
    } catch (...) {
      Host::Console::LogError("A web request callback failed with an exception of unknown type");
    }
  }
};

AsyncPostRunner::AsyncPostRunner() : _state(std::make_shared<State>()) {}
AsyncPostRunner::~AsyncPostRunner() = default;

std::size_t AsyncPostRunner::PendingCount() const { return _state->requests.size(); }

void AsyncPostRunner::Start(Host::Ref<Host::Behaviour> owner, const std::string& url,
                            const IHttpModule::FormFields& param, IHttpModule::ReceiveHandle receiveHandle,
                            IHttpModule::PostErrorHandle errorHandle, int timeOutSeconds) {
  Host::Player* player = Host::Player::Current();
  if (!player) throw InvalidOperationException("An asynchronous request needs a running player to step it");
  auto request = std::make_unique<State::Request>();
  request->easy = curl_easy_init();
  if (!request->easy) throw WebException("The HTTP client could not create a request handle");
  CURL* easy = request->easy;
  for (const auto& [key, value] : param) {
    // Escaping keeps separators inside a value apart from those of the form: key "q" with value
    // "a&b" gives "q=a%26b". A failed escape returns null and is appended as empty text.
    char* k = curl_easy_escape(easy, key.data(), static_cast<int>(key.size()));
    char* v = curl_easy_escape(easy, value.data(), static_cast<int>(value.size()));
    if (!request->body.empty()) request->body += '&';
    request->body.append(k ? k : "").append("=").append(v ? v : "");
    curl_free(k);
    curl_free(v);
  }
  request->url = url;
  request->receive = std::move(receiveHandle);
  request->error = std::move(errorHandle);
  request->owner = std::move(owner);
  request->serial = _state->nextSerial++;

  curl_easy_setopt(easy, CURLOPT_URL, request->url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are followed, so their targets need the same limit; one to another scheme fails the
  // transfer.
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  // Keeps libcurl from using signals for its timeouts, which is unsuitable in a program with
  // several threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_POST, 1L);
  // libcurl does not copy this text, so the body must not change from here until the request is
  // released.
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request->body.c_str());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request->body.size()));
  if (timeOutSeconds > 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT, static_cast<long>(timeOutSeconds));
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, request->errorText);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &State::OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, request.get());
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &State::OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, request.get());
  if (curl_multi_add_handle(_state->multi, easy) != CURLM_OK) {
    // The request is not in the list yet, so Release will not reach its handle and it has to be
    // freed here.
    curl_easy_cleanup(easy);
    throw WebException(Format("The request to {0} could not be started", url));
  }

  // Each request has a stepper of its own, which leaves the loop it runs in once its request is gone:
  // so no stepper outlives its work, and none is ever removed from a player that has since been replaced.
  const int serial = request->serial;
  _state->requests.push_back(std::move(request));
  // The id exists only after AddFrameStepper returns, but the lambda needs it to remove itself, so
  // both share this holder.
  auto stepperId = std::make_shared<int>(0);
  *stepperId = player->AddFrameStepper([weak = std::weak_ptr<State>(_state), serial, stepperId] {
    const auto state = weak.lock();
    // A request that finishes in one frame is gone from the list by its stepper's next call, which
    // then takes this branch.
    if (!state || !state->Has(serial)) {
      if (Host::Player* current = Host::Player::Current()) current->RemoveFrameStepper(*stepperId);
      return;
    }
    state->Step();
  });
}

}  // namespace DarozEzud
