/*
 * Generates a small tree of exception classes from one macro, each passing its message on to its
 * base. Handlers can catch a group through its base: ArgumentException also takes the null and
 * out-of-range kinds, and IOException the missing file and directory.
 */
#pragma once
// The kinds of failure the framework raises to its callers. All derive from the one base that records
// where they were thrown; log lines name them by their full class name.
#include <string>

#include "host/platform/Exception.h"

namespace DarozEzud {

using Exception = Host::Exception;

// The default argument lets a kind be thrown without a message: IOException() carries "I/O error
// occurred." The expansion ends in its own semicolon, so the uses below have none.
#define DZ_EXCEPTION_KIND(Name, Base, DefaultMessage)                         \
  class Name : public Base {                                                  \
   public:                                                                    \
    explicit Name(const std::string& message = DefaultMessage) : Base(message) {} \
  };

// A base must be listed before the kinds derived from it. UnauthorizedAccessException derives
// directly from Exception, so a handler for IOException does not catch it.
DZ_EXCEPTION_KIND(ArgumentException, Exception, "Value does not fall within the expected range.")
DZ_EXCEPTION_KIND(ArgumentNullException, ArgumentException, "Value cannot be null.")
DZ_EXCEPTION_KIND(ArgumentOutOfRangeException, ArgumentException, "Specified argument was out of the range of valid values.")
DZ_EXCEPTION_KIND(InvalidOperationException, Exception, "Operation is not valid due to the current state of the object.")
DZ_EXCEPTION_KIND(ObjectDisposedException, InvalidOperationException, "Cannot access a disposed object.")
DZ_EXCEPTION_KIND(InvalidCastException, Exception, "Specified cast is not valid.")
DZ_EXCEPTION_KIND(NullReferenceException, Exception, "Object reference not set to an instance of an object.")
DZ_EXCEPTION_KIND(FormatException, Exception, "Input string was not in a correct format.")
DZ_EXCEPTION_KIND(NotSupportedException, Exception, "Specified method is not supported.")
DZ_EXCEPTION_KIND(IOException, Exception, "I/O error occurred.")
DZ_EXCEPTION_KIND(FileNotFoundException, IOException, "Unable to find the specified file.")
DZ_EXCEPTION_KIND(DirectoryNotFoundException, IOException, "Could not find a part of the path.")
DZ_EXCEPTION_KIND(UnauthorizedAccessException, Exception, "Attempted to perform an unauthorized operation.")

#undef DZ_EXCEPTION_KIND

}  // namespace DarozEzud
