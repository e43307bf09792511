#pragma once
// A failed HTTP exchange: name resolution, connection, time-out, an HTTP error status, an aborted or
// cut-off transfer. The status is the response's HTTP status when one arrived, 0 otherwise; a
// connection failure is one where no server answered: the name did not resolve, the connection or
// its TLS handshake failed, or no response came in time.
#include <string>

#include "util/Exceptions.h"

namespace DarozEzud {

class WebException : public InvalidOperationException {
 public:
  explicit WebException(const std::string& message, int status = 0, bool connectionFailed = false)
      : InvalidOperationException(message), _status(status), _connectionFailed(connectionFailed) {}

  int Status() const { return _status; }
  bool ConnectionFailed() const { return _connectionFailed; }

 private:
  int _status;
  bool _connectionFailed;
};

}  // namespace DarozEzud
