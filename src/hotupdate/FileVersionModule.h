#pragma once
// Reads the file list of a resource version, answers which files are newer than a given version, and
// remembers which files now live in the patch folder, so that every resource file is opened from the
// patch folder when patched and from the installed package otherwise.
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/Singleton.h"
#include "hotupdate/FileVersionConf.h"
#include "hotupdate/FileVersionData.h"
#include "hotupdate/VersionCode.h"

namespace DarozEzud {

class IFileVersionModule {
 public:
  virtual ~IFileVersionModule() = default;
  // The entries of the current file list newer than `version`, in list order; rebuilds the patch map.
  // Raises an error when there is no readable list or the list names a file that could not stay
  // inside the patch folder.
  virtual std::vector<std::shared_ptr<FileVersionData>> UpdateFiles(const VersionCode& version) = 0;
  // The file list is saved by moving the downloaded list into place, so there is nothing to do here.
  virtual void SaveVersionFile(const VersionCode& versionCode) = 0;
  // Where to open the resource file `filePath`: the patch folder when the patch map lists it, the
  // installed package otherwise.
  virtual std::string GetFilePath(const std::string& filePath) = 0;
};

class FileVersionModule : public Singleton<FileVersionModule>, public IFileVersionModule {
  friend class Singleton<FileVersionModule>;

 public:
  void Init() {}
  void Dispose() {}

  std::vector<std::shared_ptr<FileVersionData>> UpdateFiles(const VersionCode& version) override;
  void SaveVersionFile(const VersionCode&) override {}
  std::string GetFilePath(const std::string& filePath) override;

  // The names (exactly as listed) whose current copy is in the patch folder; null before the first
  // successful UpdateFiles.
  const std::unordered_set<std::string>* PatchMap() const { return _patchMap ? &*_patchMap : nullptr; }

 private:
  FileVersionModule() = default;
  // The list at FileListPath, or the packaged one when the patch folder holds none; `source` names
  // where it came from, for messages.
  static std::shared_ptr<FileVersionConf> ReadFileList(std::string& source);

  std::optional<std::unordered_set<std::string>> _patchMap;
};

}  // namespace DarozEzud
