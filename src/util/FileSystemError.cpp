/*
 * Sorts error numbers into exception kinds that callers can catch by meaning. The error_code and
 * errno variants only extract a number and hand it to the switch, where unlisted numbers become an
 * IOException with the system's text.
 */
#include "util/FileSystemError.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "util/Exceptions.h"

namespace DarozEzud {

void FileSystemError::Throw(int errorNumber, const std::string& path, bool isDirectory) {
  switch (errorNumber) {
    case ENOENT: {
      // A missing file inside an existing directory is a missing file; anything else is a missing part
      // of the path.
      std::error_code ignored;
      const std::filesystem::path parent = std::filesystem::path(path).parent_path();
      // For "a/b.txt" the file is reported missing if "a" exists, otherwise the directory is. A
      // bare name has no parent and counts as a missing file.
      if (!isDirectory && (parent.empty() || std::filesystem::is_directory(parent, ignored))) {
        throw FileNotFoundException("Could not find file '" + path + "'.");
      }
      throw DirectoryNotFoundException("Could not find a part of the path '" + path + "'.");
    }
    case ENOTDIR:
      throw DirectoryNotFoundException("Could not find a part of the path '" + path + "'.");
    case EACCES:
    case EPERM:
    case EBADF:
    case EISDIR:
    case EROFS:
      throw UnauthorizedAccessException("Access to the path '" + path + "' is denied.");
    case EWOULDBLOCK:
      throw IOException("The process cannot access the file '" + path +
                        "' because it is being used by another process.");
    case EEXIST:
      throw IOException("The file '" + path + "' already exists.");
    case ENAMETOOLONG:
      throw IOException("The specified file name or path is too long, or a component of the specified path is too long.");
    default:
      throw IOException(std::string(std::strerror(errorNumber)) + " : '" + path + "'");
  }
}

void FileSystemError::Throw(const std::error_code& error, const std::string& path, bool isDirectory) {
  // A value from another category is not an errno number and could hit an unrelated case, so it
  // becomes EIO.
  Throw(error.category() == std::generic_category() || error.category() == std::system_category() ? error.value() : EIO,
        path, isDirectory);
}

// Call this directly after the failing call, before anything else can change errno.
void FileSystemError::ThrowLast(const std::string& path, bool isDirectory) { Throw(errno, path, isDirectory); }

}  // namespace DarozEzud
