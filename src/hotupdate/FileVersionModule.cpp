#include "hotupdate/FileVersionModule.h"

#include <cstdio>
#include <span>
#include <unordered_map>

#include "diagnostics/Log.h"
#include "hotupdate/PackagedAsset.h"
#include "hotupdate/PatchFilePath.h"
#include "hotupdate/VersionCodeOps.h"
#include "util/BinaryUtility.h"
#include "util/Exceptions.h"
#include "util/FileUtil.h"
#include "util/StringFormat.h"

namespace DarozEzud {

namespace {

// A name as it can be shown in a message: control characters (NUL included) as \xNN.
std::string Printable(const std::string& name) {
  std::string shown;
  shown.reserve(name.size());
  for (const char c : name) {
    // The cast keeps bytes from 0x80 up, such as UTF-8 text, from counting as negative and being
    // escaped; a newline becomes \x0A.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      // Four characters and the closing NUL.
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
      shown += escape;
    } else {
      shown += c;
    }
  }
  return shown;
}

// Refuses a list that the patch map and the downloads could not use as it is: a server name becomes a
// path in the patch folder and part of a URL, so one that could lead outside the folder rejects the
// whole list before anything is taken from it. So does a list with two names that take one path in the
// patch folder, or a name that takes the path of a record the folder keeps for itself: they would
// overwrite each other, and the version committed from such a list could never start.
void CheckEntries(const List<std::shared_ptr<FileVersionData>>& entries, const std::string& source) {
  const auto refuse = [&](std::size_t i, const std::string& name, const std::string& reason) {
    throw FormatException(Format("UpdateFiles: the file list {0} is refused: entry {1} \"{2}\": {3}", source, i,
                                 Printable(name), reason));
  };
  // Patch key -> index of the entry that takes it; folders the keys pass through -> an entry below them.
  std::unordered_map<std::string, std::size_t> files;
  std::unordered_map<std::string, std::size_t> folders;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& entry = entries[i];
    if (!entry) continue;
    std::string reason = PatchFilePath::UnsafeNameReason(entry->Name);
    if (!reason.empty()) refuse(i, entry->Name, reason);
    const std::string key = PatchFilePath::PatchKey(entry->Name);
    reason = PatchFilePath::OwnRecordReason(key);
    if (!reason.empty()) refuse(i, entry->Name, reason);
    const auto other = [&](std::size_t j) { return Format("entry {0} \"{1}\"", j, Printable(entries[j]->Name)); };
    if (const auto same = files.find(key); same != files.end()) {
      refuse(i, entry->Name, "it takes the same path in the patch folder as " + other(same->second));
    }
    if (const auto below = folders.find(key); below != folders.end()) {
      refuse(i, entry->Name, "it takes the path of a folder that " + other(below->second) + " lies in");
    }
    // A file's partial download lies beside it under the name + ".temp".
    if (key.ends_with(".temp")) {
      if (const auto partial = files.find(key.substr(0, key.size() - 5)); partial != files.end()) {
        refuse(i, entry->Name, "it takes the path of the partial download of " + other(partial->second));
      }
    }
    if (const auto partial = files.find(key + ".temp"); partial != files.end()) {
      refuse(i, entry->Name, "its partial download takes the path of " + other(partial->second));
    }
    for (std::size_t slash = key.find('/'); slash != std::string::npos; slash = key.find('/', slash + 1)) {
      const std::string folder = key.substr(0, slash);
      if (const auto file = files.find(folder); file != files.end()) {
        refuse(i, entry->Name, "it lies in a folder whose path " + other(file->second) + " takes");
      }
      folders.emplace(folder, i);
    }
    files.emplace(key, i);
    if (!entry->Version) {
      throw FormatException(Format("UpdateFiles: the file list {0} is refused: entry {1} \"{2}\" has no version",
                                   source, i, Printable(entry->Name)));
    }
  }
}

}  // namespace

std::shared_ptr<FileVersionConf> FileVersionModule::ReadFileList(std::string& source) {
  const std::string path = PatchFilePath::FileListPath();
  source = path;
  if (FileUtil::Exists(path)) {
    // A list that is present but unreadable raises an error; the packaged list is not used in its
    // place.
    auto list = BinaryUtility::Read<FileVersionConf>(path);
    if (!list) throw IOException("UpdateFiles: the file list " + path + " could not be read as a file list");
    return list;
  }
  source = std::string("packaged ") + PatchFilePath::VersionFile;
  const auto bytes = PackagedAsset::ReadBytes(PatchFilePath::VersionFile);
  if (!bytes) {
    throw FileNotFoundException("UpdateFiles: there is no file list at " + path + " and the package has no " +
                                PatchFilePath::VersionFile);
  }
  auto list = BinaryUtility::Read<FileVersionConf>(std::span<const std::uint8_t>(*bytes));
  if (!list) {
    throw IOException(std::string("UpdateFiles: the packaged ") + PatchFilePath::VersionFile +
                      " could not be read as a file list");
  }
  return list;
}

std::vector<std::shared_ptr<FileVersionData>> FileVersionModule::UpdateFiles(const VersionCode& version) {
  std::string source;
  const auto list = ReadFileList(source);
  if (!list->DataList) throw FormatException("UpdateFiles: the file list " + source + " holds no list of entries");
  const auto& entries = *list->DataList;
  CheckEntries(entries, source);

  std::unordered_set<std::string> patchMap;
  patchMap.reserve(entries.size());
  std::vector<std::shared_ptr<FileVersionData>> newer;
  const std::int32_t code = version.Code();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& entry = entries[i];
    if (!entry) {
      DZ_LOG_ERROR("UpdateFiles: file list entry {0} is null and names no file", i);
      continue;
    }
    if (entry->Version->MinVer != 0) patchMap.insert(entry->Name);
    if (entry->Version->Code() > code) newer.push_back(entry);
  }
  _patchMap = std::move(patchMap);
  return newer;
}

std::string FileVersionModule::GetFilePath(const std::string& filePath) {
  // Before the first successful UpdateFiles there is no map, and each path resolves to the
  // package.
  if (_patchMap && _patchMap->contains(filePath)) return PatchFilePath::GetPatchFile(filePath);
  return PatchFilePath::GetStreamFile(filePath);
}

}  // namespace DarozEzud
