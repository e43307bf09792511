#pragma once
// Where hot-update files live: the patch folder under the persistent data directory with its version
// files, the installed package's bundle folder, and the resource server's URLs for versions and files.
// Folders are read from the application at each call, so a folder set at start-up (or by a test) is
// always the one used.
#include <string>
#include <string_view>

#include "hotupdate/FileVersionData.h"
#include "hotupdate/VersionCode.h"

namespace DarozEzud {

class PatchFilePath {
 public:
  static constexpr const char* Version = "Version.txt";
  static constexpr const char* ServerVersion = "ServerVersion.txt";
  static constexpr const char* VersionFile = "VersionFile.bytes";
  static constexpr const char* ServerVersionFile = "ServerVersionFile.txt";

  // The authoring-side copies below the project's built-in resources.
  static std::string ResVersionPath();
  static std::string ResVersionFilesPath();
  // The patch folder, on every platform: persistent data directory + "/Patches".
  static std::string AndroidPatchFolder();

  // Patch folder + "/" + `path` in lower case.
  static std::string GetPatchFile(std::string_view path);
  // The installed package's bundle folder + "/" + `path` in lower case.
  static std::string GetStreamFile(std::string_view path);

  static std::string LocalVersionPath();       // version of the last completed hot update
  static std::string ServerVersionPath();      // server version just downloaded
  static std::string LocalFilePath();          // file list of the last completed hot update
  static std::string ServerVersionFilePath();  // file list just downloaded
  // The list a file-list read takes: the downloaded one when it exists, else the last completed one.
  static std::string FileListPath();

  // ResServerUrl/Product/Resources/<environment>/Channel/<platform>/filePath. Every piece after the
  // configured server address is percent-encoded where it is not URL-safe; "/" stays a separator.
  static std::string GetServerResFile(std::string_view filePath);
  static std::string ServerVersionUrl();
  // The complete file list of `version`: "<version>/VersionFile.bytes" on the server.
  static std::string GetServerResVersionFileUrl(const VersionCode& version);
  // One patched file: "<its version>/Assets/<its name>" on the server.
  static std::string GetServerAssetFileUrl(const FileVersionData& file);

  // "Release" in release builds outside the editor, "Test" in every other flavour: the same choice
  // that picks the test game server.
  static std::string EnvironmentFolder();
  // The platform folder of bundles and server paths ("Android", "IOS", ...; empty when none applies).
  static std::string GetRunTimePlatform();
  // The installed package's bundle folder: the bundle build's output folder in the editor, the
  // streaming-assets folder + "/" + platform elsewhere.
  static std::string StreamPath();

  // `piece` with every byte that is not an unreserved URL character (letters, digits, "-._~") or "/"
  // written as %XX.
  static std::string EncodeUrlPath(std::string_view piece);

  // Why a file-list name cannot become a path below the patch folder, or empty when it can. Refused:
  // empty names, absolute paths, drive prefixes, backslashes, NUL characters, ".." segments and names
  // that name no file.
  static std::string UnsafeNameReason(std::string_view name);

  // Lower case of a UTF-8 name, letter by letter; bytes that are not valid UTF-8 stay as they are.
  static std::string ToLowerName(std::string_view name);
};

}  // namespace DarozEzud
