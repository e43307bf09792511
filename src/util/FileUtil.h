#pragma once
// Guarded file operations on platform paths: existence checks, whole-file reads and writes, moves and
// recursive searches. Apart from the guarded cases each operation names, failures reach the caller as
// the platform's errors (FileNotFoundException, DirectoryNotFoundException, IOException, ...).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/FileEntry.h"
#include "util/FileStream.h"

namespace DarozEzud {

class FileUtil {
 public:
  using Bytes = std::vector<std::uint8_t>;
  // Gets the file name without its extension and the file's path.
  using NameAction = std::function<void(const std::string& name, const std::string& fullPath)>;
  using EntryAction = std::function<void(const FileEntry& file)>;

  // Whether a file (not a directory) exists at the path.
  static bool Exists(const std::string& path);
  // Deletes the file if it exists; a missing file is no error.
  static void Delete(const std::string& path);
  // Does nothing when `source` is missing; otherwise moves it to `dest`, replacing an existing `dest`
  // in one step, so that there is no moment at which neither file exists.
  static void MoveFile(const std::string& source, const std::string& dest);
  // Opens the file for writing without sharing, creating it when missing. An existing file is not
  // truncated; the position is 0.
  static std::unique_ptr<FileStream> OpenWrite(const std::string& path);
  // Creates the file's directory when missing, then replaces the whole content with `content` (UTF-8,
  // no byte-order mark). The new content appears complete or not at all. Through a symbolic link the
  // link's target is written and the link stays; a replaced file keeps its permission bits.
  static void WriteFile(const std::string& savePath, std::string_view content);
  // Replaces the whole content with `bytes`; the file's directory must exist. Otherwise as above.
  static void WriteFile(const std::string& savePath, std::span<const std::uint8_t> bytes);
  // The whole file as UTF-8 text, a leading byte-order mark skipped and invalid sequences replaced by
  // U+FFFD; a missing file is an error.
  static std::string ReadAllText(const std::string& filePath);
  // Like ReadAllText, but a missing file is first created empty.
  static std::string ReadFile(const std::string& filePath);
  // The whole file, or none when it does not exist.
  static std::optional<Bytes> ReadAllBytes(const std::string& filePath);
  // The text split into lines at CR LF, LF or CR; none when the file does not exist.
  static std::optional<std::vector<std::string>> ReadAllLines(const std::string& path);
  // Reports every file below `folder` whose name ends with `filter` (every file for an empty filter):
  // a folder's own files first, then each sub-directory's, in name order. Linked directories are not
  // entered; each one skipped is logged at Warn.
  static void SearchAllFile(const std::string& folder, std::string_view filter, const NameAction& onAction);
  static void SearchAllFile(const std::string& folder, std::string_view filter, const EntryAction& onAction);
  // Gives a file its lower-case name; for a directory, every file in its tree (directory names stay).
  // A path that is neither writes "wrong" to standard output. A lower-case name that another file
  // already has is an error, never an overwrite.
  // Lower-case form of a UTF-8 name (every letter, not only ASCII); bytes that are not valid UTF-8 stay
  // as they are.
  static std::string ToLowerName(std::string_view name);
  static void FileName2Lower(const std::string& path);
  static void FileName2Lower(const DirectoryEntry& dir);
};

}  // namespace DarozEzud
