/*
 * Reads one directory, classifies each entry and splits the sorted result into files and
 * directories. A link keeps two answers, that it is a link and whether its target is a directory,
 * so a walk can see a linked directory and ask Enters before descending.
 */
#include "util/DirectoryListing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "diagnostics/Log.h"
#include "util/FileSystemError.h"

namespace DarozEzud {

std::string DirectoryListing::Join(std::string_view dir, std::string_view name) {
  std::string path(dir);
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

bool DirectoryListing::Enters(const Entry& directory) {
  if (!directory.isSymlink) return true;
  DZ_LOG_WARN("Skipped the linked directory {0}: walks do not follow links", directory.path);
  return false;
}

DirectoryListing DirectoryListing::Of(const std::string& dir) {
  std::unique_ptr<DIR, int (*)(DIR*)> handle(::opendir(dir.empty() ? "." : dir.c_str()), &::closedir);
  if (!handle) FileSystemError::ThrowLast(dir, true);
  DirectoryListing listing;
  while (true) {
    // readdir returns null both at the end and on failure, and only errno tells them apart; the
    // stat calls of the previous round may have left it set.
    errno = 0;
    const dirent* item = ::readdir(handle.get());
    if (item == nullptr) {
      if (errno != 0) FileSystemError::ThrowLast(dir, true);
      break;
    }
    const std::string_view name(item->d_name);
    if (name == "." || name == "..") continue;
    Entry entry{std::string(name), Join(dir, name), false, false};
    struct stat info {};
    if (::lstat(entry.path.c_str(), &info) != 0) continue;  // removed while listing
    if (S_ISLNK(info.st_mode)) {
      entry.isSymlink = true;
      struct stat target {};
      // A dangling link fails stat and is therefore listed among the files.
      entry.isDirectory = ::stat(entry.path.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
    } else {
      entry.isDirectory = S_ISDIR(info.st_mode);
    }
    listing.all.push_back(std::move(entry));
  }
  std::sort(listing.all.begin(), listing.all.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  // Splitting after the sort gives both lists the name order.
  for (const Entry& entry : listing.all) (entry.isDirectory ? listing.directories : listing.files).push_back(entry);
  return listing;
}

}  // namespace DarozEzud
