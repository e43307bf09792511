/*
 * Builds the local paths and server URLs of the hot update and vets the names a file list
 * supplies. Local names are lower-cased and joined below a root folder, while URLs keep their case
 * and are percent-encoded. For listed names the checks build on each other: UnsafeNameReason
 * refuses what could leave the folder, PatchKey reduces the rest to one spelling, and
 * OwnRecordReason compares that spelling with the names the patch folder keeps for itself.
 */
#include "hotupdate/PatchFilePath.h"

#include <string>
#include <utility>
#include <vector>

#include "core/GameConfigHelper.h"
#include "core/MacroDefine.h"
#include "host/platform/Application.h"
#include "hotupdate/VersionCodeOps.h"
#include "util/FileUtil.h"

namespace DarozEzud {

namespace {

// The longest part of a listed name: file systems store names of up to 255 bytes, and a partial
// download adds ".temp".
constexpr std::size_t kMaxSegment = 250;

// Plain ASCII ranges, so the answer does not vary with the locale as isalnum could.
bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

// Joined without ToLowerName, so the file name keeps its case here, unlike in the patch folder.
std::string PatchFilePath::ResVersionPath() { return Host::Application::dataPath() + "/Resources/" + Version; }

std::string PatchFilePath::ResVersionFilesPath() {
  return Host::Application::dataPath() + "/Resources/" + VersionFile;
}

std::string PatchFilePath::AndroidPatchFolder() { return Host::Application::persistentDataPath() + "/Patches"; }

// Only the part below the folder is lower-cased. A ".." segment would survive the join, so a
// listed name has to pass UnsafeNameReason first.
std::string PatchFilePath::GetPatchFile(std::string_view path) {
  return AndroidPatchFolder() + "/" + ToLowerName(path);
}

std::string PatchFilePath::GetStreamFile(std::string_view path) { return StreamPath() + "/" + ToLowerName(path); }

std::string PatchFilePath::LocalVersionPath() { return GetPatchFile(Version); }
std::string PatchFilePath::ServerVersionPath() { return GetPatchFile(ServerVersion); }
std::string PatchFilePath::LocalFilePath() { return GetPatchFile(VersionFile); }
std::string PatchFilePath::ServerVersionFilePath() { return GetPatchFile(ServerVersionFile); }

std::string PatchFilePath::GetStagingFile(std::string_view path) {
  return StagingFolderPath() + "/" + ToLowerName(path);
}
std::string PatchFilePath::ServerListSignaturePath() { return GetPatchFile(ServerListSignature); }
std::string PatchFilePath::StagingFolderPath() { return GetPatchFile(StagingFolder); }
std::string PatchFilePath::DeltaFolderPath() { return GetPatchFile(DeltaFolder); }
std::string PatchFilePath::PreviousFolderPath() { return GetPatchFile(PreviousFolder); }
std::string PatchFilePath::CommitRecordPath() { return GetPatchFile(CommitRecord); }
std::string PatchFilePath::StartRecordPath() { return GetPatchFile(StartRecord); }
std::string PatchFilePath::SkippedVersionPath() { return GetPatchFile(SkippedVersion); }

// The downloaded server list wins while it exists, so the answer can change between calls. The
// fallback path is returned without checking that a file is there.
std::string PatchFilePath::FileListPath() {
  std::string downloaded = ServerVersionFilePath();
  return FileUtil::Exists(downloaded) ? downloaded : LocalFilePath();
}

// ResServerUrl goes in unencoded, because encoding would turn the colon of its scheme into "%3A".
// The other parts are encoded one by one, giving for example
// <server>/<product>/Resources/Test/<channel>/Android/<filePath>.
std::string PatchFilePath::GetServerResFile(std::string_view filePath) {
  std::string url = GameConfigHelper::ResServerUrl;
  url += '/';
  url += EncodeUrlPath(GameConfigHelper::Product);
  url += "/Resources/";
  url += EncodeUrlPath(EnvironmentFolder());
  url += '/';
  url += EncodeUrlPath(GameConfigHelper::Channel);
  url += '/';
  url += EncodeUrlPath(GetRunTimePlatform());
  url += '/';
  url += EncodeUrlPath(filePath);
  return url;
}

// This URL has no version folder, since it is what tells the client which version folder to ask
// for.
std::string PatchFilePath::ServerVersionUrl() { return GetServerResFile(Version); }

std::string PatchFilePath::GetServerResVersionFileUrl(const VersionCode& version) {
  return GetServerResFile(version.ToString() + "/" + VersionFile);
}

std::string PatchFilePath::GetServerResListSignatureUrl(const VersionCode& version) {
  return GetServerResFile(version.ToString() + "/" + VersionFile + ".sig");
}

// An entry without a version is looked up in the default version's folder. The name keeps the
// list's case here, although its local copy is stored in lower case.
std::string PatchFilePath::GetServerAssetFileUrl(const FileVersionData& file) {
  const std::string version = file.Version ? file.Version->ToString() : std::string(VersionCodeDefine::Default);
  return GetServerResFile(version + "/Assets/" + file.Name);
}

// A release build run in the editor still gets "Test"; both conditions must hold for "Release".
std::string PatchFilePath::EnvironmentFolder() {
  return MacroDefine::IsRelease() && !MacroDefine::IsEditor() ? "Release" : "Test";
}

// The first match wins, so the order decides if several checks hold. With no match the result is
// empty, which leaves an empty segment in the URLs.
std::string PatchFilePath::GetRunTimePlatform() {
  if (MacroDefine::IsAndroid()) return "Android";
  if (MacroDefine::IsiOS()) return "IOS";
  if (MacroDefine::IsStandaloneWin()) return "StandaloneWindows64";
  if (MacroDefine::IsEditorWin()) return "WindowEditor";
  return {};
}

std::string PatchFilePath::StreamPath() {
  if (MacroDefine::IsEditor()) return Host::Application::dataPath() + "/../AssetBundle/" + GetRunTimePlatform();
  return Host::Application::streamingAssetsPath() + "/" + GetRunTimePlatform();
}

// Works byte by byte, so a UTF-8 "é" (C3 A9) becomes "%C3%A9". A "%" is itself escaped to "%25",
// so a piece that is already encoded must not be passed in.
std::string PatchFilePath::EncodeUrlPath(std::string_view piece) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(piece.size());
  for (const char raw : piece) {
    // Without the unsigned cast, a byte above 0x7F could be negative and index outside kHex.
    const auto c = static_cast<unsigned char>(raw);
    if (IsUnreserved(c) || c == '/') {
      encoded += raw;
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 0x0F];
    }
  }
  return encoded;
}

// Returns the reason for refusing the name, or an empty string when it is acceptable. The empty
// check must stay first, because front() and name[0] below need a character.
std::string PatchFilePath::UnsafeNameReason(std::string_view name) {
  if (name.empty()) return "the name is empty";
  if (name.find('\0') != std::string_view::npos) return "the name contains a NUL character";
  // With backslashes refused, splitting on "/" alone finds every segment, even where the system
  // also accepts "\" as a separator.
  if (name.find('\\') != std::string_view::npos) return "the name contains a backslash";
  if (name.front() == '/') return "the name is an absolute path";
  const auto first = static_cast<unsigned char>(name[0]);
  const bool letter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
  if (name.size() >= 2 && letter && name[1] == ':') return "the name starts with a drive prefix";
  bool namesFile = false;
  std::size_t start = 0;
  // With "<=", the empty piece after a trailing slash is visited too: "a/" yields "a", then "" at
  // start 2, and start 3 ends the loop.
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view segment = name.substr(start, end - start);
    if (segment == "..") return "the name has a \"..\" segment";
    // Stored below the patch folder it could never be created, and its download would fail for ever.
    if (segment.size() > kMaxSegment) return "a part of the name is longer than 250 bytes, more than a file name can be with \".temp\" added";
    // Empty and "." segments are tolerated, but a name made only of them, such as "./", is refused
    // below.
    if (!segment.empty() && segment != ".") namesFile = true;
    start = end + 1;
  }
  if (!namesFile) return "the name names no file";
  return {};
}

// Spellings of the same file share one key: "UI//./A.ab" becomes "ui/a.ab". A ".." segment is
// kept, not resolved, so UnsafeNameReason has to come first.
std::string PatchFilePath::PatchKey(std::string_view name) {
  const std::string lower = ToLowerName(name);
  std::string key;
  key.reserve(lower.size());
  std::size_t start = 0;
  while (start <= lower.size()) {
    std::size_t end = lower.find('/', start);
    if (end == std::string::npos) end = lower.size();
    const std::string_view segment = std::string_view(lower).substr(start, end - start);
    if (!segment.empty() && segment != ".") {
      if (!key.empty()) key += '/';
      key += segment;
    }
    start = end + 1;
  }
  return key;
}

// Expects a key from PatchKey; a raw name with capitals or a leading "./" would not match the
// lower-cased entries. Empty means that the name is free to use.
std::string PatchFilePath::OwnRecordReason(std::string_view key) {
  // Lower-cased once: every entry of a list is checked against them.
  static const std::vector<std::pair<const char*, std::string>> folders = [] {
    // Each pair keeps the original spelling for the message and the lower-case one for the
    // comparison.
    std::vector<std::pair<const char*, std::string>> lower;
    for (const char* own : {StagingFolder, PreviousFolder, DeltaFolder}) lower.emplace_back(own, ToLowerName(own));
    return lower;
  }();
  static const std::vector<std::string> records = [] {
    std::vector<std::string> lower;
    for (const char* own : {Version, ServerVersion, VersionFile, ServerVersionFile, ServerListSignature, ServerDeltaIndex,
                            ServerDeltaIndexSignature, CommitRecord, StartRecord, SkippedVersion}) {
      lower.push_back(ToLowerName(own));
    }
    return lower;
  }();
  // For a key without "/", find gives npos and the whole key is taken, so a file named like one of
  // the folders is refused as well.
  const std::string_view folder = key.substr(0, key.find('/'));
  for (const auto& [own, lower] : folders) {
    if (folder == lower) return "the name lies in the patch folder's own folder \"" + std::string(own) + "\"";
  }
  constexpr std::string_view kTemp = ".temp";
  const bool partial = key.ends_with(kTemp);
  for (const std::string& record : records) {
    // Records match on the whole key, so the same name inside a subfolder is allowed. The ".temp"
    // form is refused too, since a partial download of the record uses that name.
    if (key == record || (partial && key.substr(0, key.size() - kTemp.size()) == record)) {
      return "the name is the patch folder's own record \"" + record + (key == record ? "\"" : ".temp\"");
    }
  }
  return {};
}

// Paths and keys share this one conversion, so a key and the file stored for it agree on case.
std::string PatchFilePath::ToLowerName(std::string_view name) { return FileUtil::ToLowerName(name); }

}  // namespace DarozEzud
