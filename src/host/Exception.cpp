/*
 * Stores a stack trace in an Exception built from a message; StackTraceOf returns an empty string
 * for exceptions not derived from it.
 */
#include "host/Exception.h"

#include <typeinfo>

namespace Host {

Exception::Exception(const std::string& message) : std::runtime_error(message), _trace(StackTrace::Capture(1)) {}

std::string TypeNameOf(const std::exception& error) { return Demangle(typeid(error).name()); }

std::string StackTraceOf(const std::exception& error) {
  if (const auto* traced = dynamic_cast<const Exception*>(&error)) return traced->Trace().ToString();
  return {};
}

}  // namespace Host
