#pragma once
// The entries directly inside one directory, sorted by name so that walks visit them in a stable order.
#include <string>
#include <string_view>
#include <vector>

namespace DarozEzud {

struct DirectoryListing {
  struct Entry {
    std::string name;
    std::string path;   // the directory's path joined with the name by "/"
    bool isDirectory;   // after following a symbolic link
    bool isSymlink;     // walks do not descend into linked directories: a link can lead out of the tree or into a cycle
  };
  std::vector<Entry> files;
  std::vector<Entry> directories;
  // Files and directories together, in name order.
  std::vector<Entry> all;

  // Lists `dir`; throws the platform's error when it is missing or unreadable.
  static DirectoryListing Of(const std::string& dir);
  // Whether a walk goes into the listed directory: not when it is a link, and then the skip is logged
  // at Warn, so that a walk that left part of the tree out says so.
  static bool Enters(const Entry& directory);
  // `dir` + "/" + `name`, without doubling a trailing slash of `dir`.
  static std::string Join(std::string_view dir, std::string_view name);
};

}  // namespace DarozEzud
