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
  // The detached signature of the server's file list, as downloaded beside it.
  static constexpr const char* ServerListSignature = "ServerVersionFile.sig";
  // The server version's delta index and its signature, as downloaded beside the file list.
  static constexpr const char* ServerDeltaIndex = "ServerDeltaIndex.txt";
  static constexpr const char* ServerDeltaIndexSignature = "ServerDeltaIndex.sig";
  // The patch folder's own records beside the version files, named as they are stored.
  // Deltas of a version being downloaded, and the files patched from them, until they are staged.
  static constexpr const char* DeltaFolder = ".deltas";
  // Files of a version being downloaded wait here until it is committed.
  static constexpr const char* StagingFolder = ".staging";
  // The files a commit replaced, with the replaced version's version file and list, kept until the new
  // version has started once so that a version that cannot start can be taken back.
  static constexpr const char* PreviousFolder = ".previous";
  // Present while a commit moves the staged files into place; names the version being committed.
  static constexpr const char* CommitRecord = "commit.txt";
  // The committed version still on trial: how often it was started and whether a start failed.
  static constexpr const char* StartRecord = "startrecord.txt";
  // A version taken back after it failed to start: the version check passes it over.
  static constexpr const char* SkippedVersion = "skippedversion.txt";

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

  // Where a listed file waits until its version is committed.
  static std::string GetStagingFile(std::string_view path);
  static std::string ServerListSignaturePath();
  static std::string StagingFolderPath();
  static std::string DeltaFolderPath();
  static std::string PreviousFolderPath();
  static std::string CommitRecordPath();
  static std::string StartRecordPath();
  static std::string SkippedVersionPath();

  // ResServerUrl/Product/Resources/<environment>/Channel/<platform>/filePath. Every piece after the
  // configured server address is percent-encoded where it is not URL-safe; "/" stays a separator.
  static std::string GetServerResFile(std::string_view filePath);
  static std::string ServerVersionUrl();
  // The complete file list of `version`: "<version>/VersionFile.bytes" on the server.
  static std::string GetServerResVersionFileUrl(const VersionCode& version);
  // The publisher's signature of that list: "<version>/VersionFile.bytes.sig" on the server.
  static std::string GetServerResListSignatureUrl(const VersionCode& version);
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
  // empty names, absolute paths, drive prefixes, backslashes, NUL characters, ".." segments, parts
  // longer than 250 bytes (a file name with ".temp" added) and names that name no file.
  static std::string UnsafeNameReason(std::string_view name);

  // The path a file-list name takes below the patch folder, as the file system resolves it: lower case,
  // without empty or "." segments ("UI//./Login" and "ui/login" take the same path). Only for names
  // UnsafeNameReason accepts.
  static std::string PatchKey(std::string_view name);
  // Why a file-list name cannot be stored in the patch folder because the folder keeps a record of its
  // own there (its version files, their partial downloads, the staging and rollback records), or
  // empty when it can. `key` is the name's PatchKey.
  static std::string OwnRecordReason(std::string_view key);

  // Lower case of a UTF-8 name, letter by letter; bytes that are not valid UTF-8 stay as they are.
  static std::string ToLowerName(std::string_view name);
};

}  // namespace DarozEzud
