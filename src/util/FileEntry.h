#pragma once
// Descriptions of existing file-system entries handed to the callbacks of the file and directory walks.
#include <cstdint>
#include <string>

namespace DarozEzud {

// One existing file: its name with extension, its absolute path, its containing directory and its
// length in bytes at the time it was described.
struct FileEntry {
  std::string Name;
  std::string FullName;
  std::string DirectoryName;
  std::int64_t Length = 0;

  // Describes the file at `path`; throws the platform's error when it is missing.
  static FileEntry Describe(const std::string& path);
};

// One existing directory: its own name and its absolute path.
struct DirectoryEntry {
  std::string Name;
  std::string FullName;

  static DirectoryEntry Describe(const std::string& path);
};

}  // namespace DarozEzud
