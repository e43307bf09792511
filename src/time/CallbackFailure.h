#pragma once
// How a failure raised by a timer or alarm callback is described in the error that the clock update
// raises in its place.
#include <exception>
#include <string>

namespace DarozEzud {

// The cause's class name and message ("DarozEzud::IOException: disk full"); its stack trace travels
// with the cause itself, which the raised error carries as its nested exception.
std::string DescribeCallbackFailure(const std::exception_ptr& cause);

}  // namespace DarozEzud
