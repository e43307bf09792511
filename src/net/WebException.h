#pragma once
// A failed HTTP exchange: name resolution, connection, time-out, an HTTP error status, an aborted or
// cut-off transfer. The status is the response's HTTP status when one arrived, 0 otherwise.
#include <string>

#include "util/Exceptions.h"

namespace DarozEzud {

class WebException : public InvalidOperationException {
 public:
  explicit WebException(const std::string& message, int status = 0)
      : InvalidOperationException(message), _status(status) {}

  int Status() const { return _status; }

 private:
  int _status;
};

}  // namespace DarozEzud
