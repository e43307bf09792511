#pragma once
// The framework's HTTP front: blocking requests for the download workers (a size probe and a resumable,
// streamed GET) and an asynchronous form POST for the game, stepped on the main thread.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>

#include "net/HttpWebRequest.h"

namespace DarozEzud {

class IHttpModule {
 public:
  using FormFields = std::map<std::string, std::string>;
  using ReceiveHandle = std::function<void(const std::string& text)>;
  using PostErrorHandle = std::function<void(const std::string& url, const std::string& error)>;
  using SizeHandle = std::function<void(std::int64_t size)>;
  using ExceptionHandle = std::function<void(const std::string& message)>;
  // The bytes that follow those delivered before; the view is valid during the call only.
  using ChunkHandle = std::function<void(std::span<const std::uint8_t> buffer)>;
  using LoadEndHandle = std::function<void(std::int64_t end)>;
  using InterruptQuery = std::function<bool()>;
  using FinallyHandle = std::function<void()>;

  virtual ~IHttpModule() = default;

  // A request for `url` with its time-outs in ms; nothing is sent yet.
  virtual std::unique_ptr<HttpWebRequest> CreateWebRequest(const std::string& url, int timeOut, int timeOutWait) = 0;
  // Makes no request and calls nothing.
  virtual void Get(const std::string& url, const FormFields& param, const ReceiveHandle& receiveHandle) = 0;
  // Starts a form POST and returns at once; its callbacks run on the main thread on a later frame.
  virtual void Post(const std::string& url, const FormFields& param, ReceiveHandle receiveHandle,
                    PostErrorHandle errorHandle, int timeOut) = 0;
  // Blocking HEAD: `onLoadEnd` with the declared length (-1 when none), or `onException`. When given,
  // `onInterrupt` is asked while the response is awaited, as in Download; true ends the probe with
  // neither callback.
  virtual void LoadFileSize(const std::string& url, const SizeHandle& onLoadEnd, const ExceptionHandle& onException,
                            const InterruptQuery& onInterrupt = {}) = 0;
  // Blocking GET of the bytes from `offSet` on, streamed to `onDownLoad`; `onLoadEnd` with the end
  // position once every byte has arrived, `onException` on failure, nothing when `onInterrupt` stopped
  // it; `onFinally` in every case.
  virtual void Download(const std::string& url, std::int64_t offSet, const ChunkHandle& onDownLoad,
                        const LoadEndHandle& onLoadEnd, const ExceptionHandle& onException,
                        const InterruptQuery& onInterrupt, const FinallyHandle& onFinally) = 0;
};

}  // namespace DarozEzud
