#pragma once
// Directory operations on platform paths: existence, creation, guarded deletion, recursive copies,
// walks and sizes, plus the project directory that project-relative paths hang from. Walks visit
// entries in name order and do not enter linked directories (a link can lead out of the tree or into a
// cycle); each one skipped is logged at Warn. Apart from the copies, which log their failures, errors reach the caller as the platform's.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "util/FileEntry.h"

namespace DarozEzud {

class DirectoryUtil {
 public:
  using SearchAction = std::function<void(const FileEntry& file)>;

  // The process's working directory at first use, with slashes only.
  static const std::string& ProjectDirectory();
  static bool ExistInProject(const std::string& path);
  static void CreateInProject(const std::string& path);

  static bool Exists(const std::string& dir);
  // Creates the directory with all missing parents; an existing one is no error.
  static void Create(const std::string& dir);
  // True when the directory directly holds no file (sub-directories and their files do not count).
  static bool IsEmpty(const std::string& dir);
  // Removes the directory if it exists; one that still holds entries is kept and the call fails.
  static void Delete(const std::string& dir);
  // Deletes files of the whole tree, keeping every directory: all of them without a filter, none with
  // an empty filter, otherwise those whose name does not contain the filter.
  static void DeleteDeep(const std::string& dir, std::optional<std::string_view> filter = std::nullopt);
  // Copies the content of `fromDir` into `toDir`, overwriting; a non-empty `filter` is a suffix of the
  // files directly in `fromDir` that are left out (sub-directories are copied whole).
  static void CopyAllFiles(const std::string& fromDir, const std::string& toDir, std::string_view filter = {});
  // Copies the directory `sourcePath` itself, by its last name, into `targetPath`.
  static void Copy(const std::string& sourcePath, const std::string& targetPath);
  // Calls `onSearch` for every file of the tree: a directory's own files, then each sub-directory's.
  static void TraverseFileOnFolder(const std::string& dir, const SearchAction& onSearch);
  // Removes, in one pass from the top, the directories below `folder` that are empty when reached.
  static void KillEmptyDirectory(const std::string& folder);
  // Total length in bytes of all files in the tree; 0 when the directory does not exist.
  static std::int64_t GetDirectorySize(const std::string& dirPath);
};

}  // namespace DarozEzud
