#include "time/CallbackFailure.h"

#include "host/platform/Exception.h"

namespace DarozEzud {

std::string DescribeCallbackFailure(const std::exception_ptr& cause) {
  try {
    std::rethrow_exception(cause);
  } catch (const std::exception& error) {
    return Host::TypeNameOf(error) + ": " + error.what();
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace DarozEzud
