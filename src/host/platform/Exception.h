#pragma once
// The one exception base of the system: it records the stack where it was thrown, so that log lines
// that report "the stack trace" of a failure can show it.
#include <exception>
#include <stdexcept>
#include <string>

#include "host/platform/StackTrace.h"

namespace Host {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message);

  const StackTrace& Trace() const { return _trace; }

 private:
  StackTrace _trace;
};

// The full (namespace-qualified, demangled) class name of an exception's dynamic type.
std::string TypeNameOf(const std::exception& error);

// The stack trace recorded by an exception: empty text for exceptions that do not derive from Exception.
std::string StackTraceOf(const std::exception& error);

}  // namespace Host
