/*
 * Carries out directory work by combining single-level listings with recursion. Two helpers
 * flatten a tree into a list of files or of directories, which deletion, size counting and the
 * removal of empty directories then go through; the copies and the callback walk recurse on their
 * own. Both copies compare resolved paths before they create anything, and they catch failures at
 * each level of the recursion.
 */
#include "util/DirectoryUtil.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "host/platform/Console.h"
#include "util/AtomicFile.h"
#include "util/DirectoryListing.h"
#include "util/Exceptions.h"
#include "util/FileSystemError.h"
#include "util/FileUtil.h"
#include "util/StringFormat.h"

namespace DarozEzud {
namespace {

// The files of the tree below `dir`, a directory's own files before those of its sub-directories.
void CollectFiles(const std::string& dir, std::vector<std::string>& files) {
  const DirectoryListing listing = DirectoryListing::Of(dir);
  for (const DirectoryListing::Entry& file : listing.files) files.push_back(file.path);
  for (const DirectoryListing::Entry& sub : listing.directories) {
    if (DirectoryListing::Enters(sub)) CollectFiles(sub.path, files);
  }
}

// The directories below `dir`, each before its own sub-directories.
void CollectDirectories(const std::string& dir, std::vector<std::string>& dirs) {
  const DirectoryListing listing = DirectoryListing::Of(dir);
  for (const DirectoryListing::Entry& sub : listing.directories) {
    if (!DirectoryListing::Enters(sub)) continue;
    dirs.push_back(sub.path);
    CollectDirectories(sub.path, dirs);
  }
}

// The absolute form of a path with links and dots resolved as far as it exists, without a trailing slash.
std::string Resolved(const std::string& path) {
  // weakly_canonical resolves the part that exists and normalises the rest, so a destination not
  // yet created can still be compared with its source. If that fails, the path is only tidied as
  // text.
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
  std::string text = (error ? std::filesystem::path(path).lexically_normal() : resolved).string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// Copying a directory into its own tree would copy its copies again without end. `allowSame` accepts
// the directory itself as the destination.
void RefuseCopyIntoItself(const std::string& source, const std::string& dest, bool allowSame) {
  const std::string from = Resolved(source);
  const std::string to = Resolved(dest);
  // The character after the common prefix must be a slash: with source /a/b, /a/b/c is inside,
  // while /a/bc merely starts with the same letters. The root is tested separately because its own
  // slash is already part of the prefix.
  const bool inside = to.size() > from.size() && to.starts_with(from) && (from == "/" || to[from.size()] == '/');
  if (inside || (to == from && !allowSame)) {
    throw IOException("Cannot copy the directory '" + source + "' into its own tree ('" + dest + "').");
  }
}

}  // namespace

const std::string& DirectoryUtil::ProjectDirectory() {
  // The static is initialised once, also with several threads calling; if the initialiser throws,
  // the next call tries again. A later change of working directory does not alter the result.
  static const std::string directory = [] {
    std::error_code error;
    std::string cwd = std::filesystem::current_path(error).string();
    if (error) FileSystemError::Throw(error, ".", true);
    for (char& c : cwd) {
      if (c == '\\') c = '/';
    }
    return cwd;
  }();
  return directory;
}

bool DirectoryUtil::ExistInProject(const std::string& path) { return Exists(ProjectDirectory() + "/" + path); }

void DirectoryUtil::CreateInProject(const std::string& path) { Create(ProjectDirectory() + "/" + path); }

bool DirectoryUtil::Exists(const std::string& dir) {
  struct stat info {};
  // stat follows links, so a link to a directory counts as an existing directory.
  return !dir.empty() && ::stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void DirectoryUtil::Create(const std::string& dir) {
  if (dir.empty()) throw ArgumentException("Path cannot be the empty string or all whitespace.");
  if (Exists(dir)) return;
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  // Another thread may have created it meanwhile; only a directory that is still missing is a failure.
  if (error && !Exists(dir)) FileSystemError::Throw(error, dir, true);
  // Checked again even without an error, so that the caller can rely on a directory being there; a
  // path that is still not one is reported as EEXIST.
  if (!Exists(dir)) FileSystemError::Throw(EEXIST, dir, true);
}

bool DirectoryUtil::IsEmpty(const std::string& dir) { return DirectoryListing::Of(dir).files.empty(); }

void DirectoryUtil::Delete(const std::string& dir) {
  if (!Exists(dir)) return;
  struct stat info {};
  // lstat looks at the link itself. A link is unlinked and its target stays untouched, since rmdir
  // does not accept a link.
  if (::lstat(dir.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    if (::unlink(dir.c_str()) != 0) FileSystemError::ThrowLast(dir, true);
    return;
  }
  if (::rmdir(dir.c_str()) != 0) FileSystemError::ThrowLast(dir, true);
}

void DirectoryUtil::DeleteDeep(const std::string& dir, std::optional<std::string_view> filter) {
  if (!Exists(dir)) return;
  std::vector<std::string> files;
  CollectFiles(dir, files);
  for (const std::string& file : files) {
    if (!FileUtil::Exists(file)) continue;
    bool remove = true;
    if (filter) {
      // Only the file name is searched, not the directories above it: with the filter ".meta",
      // a.png is deleted and a.png.meta is kept.
      remove = !filter->empty() && std::filesystem::path(file).filename().string().find(*filter) == std::string::npos;
    }
    if (remove) FileUtil::Delete(file);
  }
}

void DirectoryUtil::CopyAllFiles(const std::string& fromDir, const std::string& toDir, std::string_view filter) {
  try {
    // The same directory is accepted because each entry then maps to its own path and the tree
    // does not grow.
    RefuseCopyIntoItself(fromDir, toDir, true);
    Create(toDir);
    const DirectoryListing listing = DirectoryListing::Of(fromDir);
    for (const DirectoryListing::Entry& entry : listing.all) {
      const std::string dest = DirectoryListing::Join(toDir, entry.name);
      if (entry.isDirectory) {
        if (!DirectoryListing::Enters(entry)) continue;
        Create(dest);
        // The nested call gets an empty filter, so suffixes are tested at the top level only. It
        // also catches its own failures: a failed file ends the copy of its own directory, while
        // the parent goes on with the next entry.
        CopyAllFiles(entry.path, dest, {});
      } else if (filter.empty() || !std::string_view(entry.path).ends_with(filter)) {
        AtomicFile::Copy(entry.path, dest);
      }
    }
  } catch (const std::exception& error) {
    Host::Console::LogError(Format("复制文件出现异常 : {0}", error.what()));
  }
}

void DirectoryUtil::Copy(const std::string& sourcePath, const std::string& targetPath) {
  try {
    Create(targetPath);
    // Copying a/b into out gives out/b/. A source written a/b/ has an empty last name, so its
    // content goes directly into out.
    const std::string name = std::filesystem::path(sourcePath).filename().string();
    std::string dest = name.empty() ? targetPath : DirectoryListing::Join(targetPath, name);
    // File names are appended to dest below without a separator, so the slash has to be there.
    if (Exists(sourcePath) && !dest.ends_with('/')) dest += '/';
    // The source itself is refused as destination here: copying a/b into a resolves to a/b again.
    RefuseCopyIntoItself(sourcePath, dest, false);
    Create(dest);
    const DirectoryListing listing = DirectoryListing::Of(sourcePath);
    for (const DirectoryListing::Entry& entry : listing.all) {
      if (entry.isDirectory) {
        // Passes dest without the entry's name, because the nested call appends that itself.
        if (DirectoryListing::Enters(entry)) Copy(entry.path, dest);
      } else {
        AtomicFile::Copy(entry.path, dest + entry.name);
      }
    }
  } catch (const std::exception&) {
    Host::Console::LogError("无法复制:" + sourcePath + "到" + targetPath);
  }
}

void DirectoryUtil::TraverseFileOnFolder(const std::string& dir, const SearchAction& onSearch) {
  const DirectoryListing listing = DirectoryListing::Of(dir);
  for (const DirectoryListing::Entry& file : listing.files) {
    // An empty callback is skipped, but the tree is still walked and listing errors are still
    // thrown.
    if (onSearch) onSearch(FileEntry::Describe(file.path));
  }
  for (const DirectoryListing::Entry& sub : listing.directories) {
    if (DirectoryListing::Enters(sub)) TraverseFileOnFolder(sub.path, onSearch);
  }
}

void DirectoryUtil::KillEmptyDirectory(const std::string& folder) {
  std::vector<std::string> dirs;
  // The list holds parents before children and leaves out `folder` itself. If a contains only the
  // empty directory b, a is reached first and kept because it still holds b, then b is removed.
  CollectDirectories(folder, dirs);
  for (const std::string& dir : dirs) {
    // ENOTEMPTY is tolerated because an entry may appear between the listing and rmdir; the
    // directory then simply stays.
    if (DirectoryListing::Of(dir).all.empty() && ::rmdir(dir.c_str()) != 0 && errno != ENOTEMPTY) {
      FileSystemError::ThrowLast(dir, true);
    }
  }
}

std::int64_t DirectoryUtil::GetDirectorySize(const std::string& dirPath) {
  if (!Exists(dirPath)) return 0;
  std::vector<std::string> files;
  CollectFiles(dirPath, files);
  std::int64_t total = 0;
  for (const std::string& file : files) {
    struct stat info {};
    // A linked file counts with the length of its target, and a file that cannot be examined adds
    // nothing.
    if (::stat(file.c_str(), &info) == 0) total += static_cast<std::int64_t>(info.st_size);
  }
  return total;
}

}  // namespace DarozEzud
