/*
 * Describes an entry by first asking the system with stat, which follows links and fails on a
 * missing path, and then deriving names from the absolute path.
 */
#include "util/FileEntry.h"

#include <sys/stat.h>

#include <filesystem>

#include "util/FileSystemError.h"

namespace DarozEzud {
namespace {

std::filesystem::path FullPath(const std::string& path) {
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(path, error);
  if (error) FileSystemError::Throw(error, path);
  // Collapses "." and ".." by text alone, without resolving links.
  return full.lexically_normal();
}

}  // namespace

FileEntry FileEntry::Describe(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) FileSystemError::ThrowLast(path);
  const std::filesystem::path full = FullPath(path);
  return FileEntry{full.filename().string(), full.string(), full.parent_path().string(),
                   static_cast<std::int64_t>(info.st_size)};
}

DirectoryEntry DirectoryEntry::Describe(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) FileSystemError::ThrowLast(path, true);
  std::filesystem::path full = FullPath(path);
  // "/data/logs/" has an empty last component, so its parent "/data/logs" is taken, which gives
  // the name "logs".
  if (!full.has_filename()) full = full.parent_path();
  return DirectoryEntry{full.filename().string(), full.string()};
}

}  // namespace DarozEzud
