#pragma once
// The HTTP module: blocking HEAD and ranged GET requests with the download time-outs, called from any
// thread at once, and asynchronous form POSTs owned by the application root. Created on first use; the
// framework does not drive it.
#include <memory>

#include "core/Singleton.h"
#include "net/IHttpModule.h"

namespace DarozEzud {

class AsyncPostRunner;

class HttpModule final : public Singleton<HttpModule>, public IHttpModule {
 public:
  ~HttpModule() override;

  // A request below a configured resource server carries ResServerCaFile and ResServerPinnedKey.
  std::unique_ptr<HttpWebRequest> CreateWebRequest(const std::string& url, int timeOut, int timeOutWait) override;
  void Get(const std::string& url, const FormFields& param, const ReceiveHandle& receiveHandle) override;
  // Main thread only. Throws NullReferenceException while the application root does not exist. The
  // body is `param` as a URL-encoded form; `timeOut` is in seconds, 0 for none. On success (a response
  // with a status below 400) `receiveHandle` gets the body as text; otherwise `errorHandle` gets the URL
  // and the error. A request whose root is destroyed first is dropped without a call.
  void Post(const std::string& url, const FormFields& param, ReceiveHandle receiveHandle,
            PostErrorHandle errorHandle, int timeOut) override;
  void LoadFileSize(const std::string& url, const SizeHandle& onLoadEnd, const ExceptionHandle& onException,
                    const InterruptQuery& onInterrupt = {}) override;
  // A ranged request the server answers with the whole resource still delivers only the bytes from
  // `offSet` on. A body that ends before its declared length is a failure; a body without a declared
  // length is complete when it ends.
  void Download(const std::string& url, std::int64_t offSet, const ChunkHandle& onDownLoad,
                const LoadEndHandle& onLoadEnd, const ExceptionHandle& onException,
                const InterruptQuery& onInterrupt, const FinallyHandle& onFinally) override;

  // Inside an `onException` call of LoadFileSize or Download: true when the failure was a connection
  // failure or a 5xx answer, one that another server may not share.
  static bool LastFailureMovesServer();

 private:
  friend class Singleton<HttpModule>;
  HttpModule();

  // The POSTs in flight; main thread only.
  std::unique_ptr<AsyncPostRunner> _posts;
};

}  // namespace DarozEzud
