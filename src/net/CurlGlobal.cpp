/*
 * Sets up libcurl once per process and keeps the result, so every call after a failed set-up
 * throws the same error.
 */
#include "net/CurlGlobal.h"

#include <curl/curl.h>

#include <mutex>

#include "net/WebException.h"

namespace DarozEzud {

void EnsureCurlGlobal() {
  static std::once_flag once;
  static CURLcode result = CURLE_OK;
  std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (result != CURLE_OK) {
    throw WebException(std::string("The HTTP client could not be set up: ") + curl_easy_strerror(result));
  }
}

}  // namespace DarozEzud
