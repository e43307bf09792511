#pragma once
// Turns a failed file-system call into the platform's exception kind and message, so that callers of
// the file utilities see the same errors whichever call failed.
#include <string>
#include <system_error>

namespace DarozEzud {

class FileSystemError {
 public:
  // Throws for the error number `errorNumber` of an operation on `path`. `isDirectory` says that the
  // path names a directory, so that a missing one reads as a missing directory, not a missing file.
  [[noreturn]] static void Throw(int errorNumber, const std::string& path, bool isDirectory = false);
  [[noreturn]] static void Throw(const std::error_code& error, const std::string& path, bool isDirectory = false);
  // The same for the current errno.
  [[noreturn]] static void ThrowLast(const std::string& path, bool isDirectory = false);
};

}  // namespace DarozEzud
