#include "hotupdate/VersionTrial.h"

#include <filesystem>
#include <sstream>
#include <system_error>
#include <vector>

#include "diagnostics/Log.h"
#include "hotupdate/PatchFilePath.h"
#include "hotupdate/VersionCodeOps.h"
#include "util/FileUtil.h"
#include "util/StringFormat.h"

namespace DarozEzud {

namespace {

namespace fs = std::filesystem;

constexpr const char* kFilesFolder = "files";

struct Trial {
  VersionCode version;
  int starts = 0;
  std::string failure;  // empty while no start has failed
};

std::string KeptVersionPath() { return PatchFilePath::PreviousFolderPath() + "/" + PatchFilePath::ToLowerName(PatchFilePath::Version); }
std::string KeptListPath() { return PatchFilePath::PreviousFolderPath() + "/" + PatchFilePath::ToLowerName(PatchFilePath::VersionFile); }
std::string KeptFilesFolder() { return PatchFilePath::PreviousFolderPath() + "/" + kFilesFolder; }

// The record: the version on its first line, the starts counted on the second, a failure on the third.
std::optional<Trial> ReadTrial() {
  const std::string path = PatchFilePath::StartRecordPath();
  if (!FileUtil::Exists(path)) return std::nullopt;
  const auto lines = FileUtil::ReadAllLines(path);
  Trial trial;
  if (!lines || lines->empty()) return trial;
  trial.version = VersionCode((*lines)[0]);
  if (lines->size() > 1) {
    try {
      trial.starts = std::stoi((*lines)[1]);
    } catch (const std::exception&) {
      // A damaged count is taken as the worst: the version is taken back.
      trial.starts = VersionTrial::MaxUnfinishedStarts;
    }
  }
  if (lines->size() > 2) trial.failure = (*lines)[2];
  return trial;
}

void WriteTrial(const Trial& trial) {
  std::ostringstream text;
  text << trial.version.ToString() << "\n" << trial.starts << "\n" << trial.failure << "\n";
  FileUtil::WriteFile(PatchFilePath::StartRecordPath(), text.str());
}

void MoveInto(const fs::path& from, const fs::path& to) {
  fs::create_directories(to.parent_path());
  fs::rename(from, to);
}

void CopyInto(const std::string& from, const std::string& to) {
  fs::create_directories(fs::path(to).parent_path());
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

}  // namespace

void VersionTrial::KeepCommitted(const VersionCode& committed, bool fromPatchFolder) {
  if (OnTrial()) return;
  // Anything kept without a version on trial is left from a commit that never happened.
  fs::remove_all(PatchFilePath::PreviousFolderPath());
  if (fromPatchFolder && FileUtil::Exists(PatchFilePath::LocalFilePath())) CopyInto(PatchFilePath::LocalFilePath(), KeptListPath());
  // The version file is written last: with it the keeping is whole.
  FileUtil::WriteFile(KeptVersionPath(), committed.ToString());
}

void VersionTrial::KeepReplaced(const std::string& key) {
  const fs::path current = PatchFilePath::AndroidPatchFolder() + "/" + key;
  const fs::path kept = KeptFilesFolder() + "/" + key;
  std::error_code error;
  if (!fs::is_regular_file(current, error) || fs::exists(kept, error)) return;
  MoveInto(current, kept);
}

void VersionTrial::Begin(const VersionCode& version) { WriteTrial(Trial{version, 0, {}}); }

bool VersionTrial::OnTrial() { return FileUtil::Exists(PatchFilePath::StartRecordPath()); }

void VersionTrial::OnStarting() {
  try {
    auto trial = ReadTrial();
    if (!trial || !trial->failure.empty()) return;
    ++trial->starts;
    WriteTrial(*trial);
  } catch (const std::exception& e) {
    DZ_LOG_EXCEPTION("VersionTrial: the start of the version on trial could not be counted:", e);
  }
}

void VersionTrial::OnStartFailed(const std::string& reason) {
  try {
    auto trial = ReadTrial();
    if (!trial) return;
    trial->failure = reason.empty() ? std::string("the start failed") : reason;
    for (char& c : trial->failure) {
      if (c == '\n' || c == '\r') c = ' ';
    }
    WriteTrial(*trial);
  } catch (const std::exception& e) {
    DZ_LOG_EXCEPTION("VersionTrial: the failed start could not be recorded:", e);
  }
}

void VersionTrial::OnOrderlyExit() {
  try {
    auto trial = ReadTrial();
    if (!trial || !trial->failure.empty() || trial->starts <= 0) return;
    --trial->starts;
    WriteTrial(*trial);
  } catch (const std::exception& e) {
    DZ_LOG_EXCEPTION("VersionTrial: the orderly exit could not be recorded:", e);
  }
}

void VersionTrial::OnStarted() {
  if (!OnTrial()) return;
  try {
    fs::remove_all(PatchFilePath::PreviousFolderPath());
    FileUtil::Delete(PatchFilePath::StartRecordPath());
  } catch (const std::exception& e) {
    DZ_LOG_EXCEPTION("VersionTrial: the files kept for a rollback could not be removed:", e);
  }
}

bool VersionTrial::RollBackIfFailed() {
  const auto trial = ReadTrial();
  if (!trial) return false;
  if (trial->failure.empty() && trial->starts < MaxUnfinishedStarts) return false;
  // Every step can be repeated: a rollback cut short is finished by the next start, and the record
  // goes last.
  if (FileUtil::Exists(KeptVersionPath())) {
    const std::string keptVersion = FileUtil::ReadAllText(KeptVersionPath());
    const fs::path files = KeptFilesFolder();
    std::vector<fs::path> kept;
    std::error_code error;
    for (fs::recursive_directory_iterator it(files, error), end; !error && it != end; it.increment(error)) {
      if (it->is_regular_file()) kept.push_back(it->path());
    }
    for (const auto& file : kept) MoveInto(file, fs::path(PatchFilePath::AndroidPatchFolder()) / fs::relative(file, files));
    if (FileUtil::Exists(KeptListPath())) {
      CopyInto(KeptListPath(), PatchFilePath::LocalFilePath());
      FileUtil::WriteFile(PatchFilePath::LocalVersionPath(), keptVersion);
    } else {
      // The kept version was the package's: without the patch folder's records the package is read.
      FileUtil::Delete(PatchFilePath::LocalVersionPath());
      FileUtil::Delete(PatchFilePath::LocalFilePath());
    }
    Skip(trial->version);
    const std::string why = trial->failure.empty()
                                ? Format("the process ended {0} times before the game had run {1} s", trial->starts,
                                         StartedAfterMilliseconds / 1000)
                                : trial->failure;
    DZ_LOG_WARN("HotFixModule: version {0} failed to start ({1}); the device is back on version {2}, and {0} is passed "
                "over until a newer version is published",
                trial->version.ToString(), why, VersionCode(keptVersion).ToString());
    fs::remove_all(PatchFilePath::PreviousFolderPath());
  }
  FileUtil::Delete(PatchFilePath::StartRecordPath());
  return true;
}

std::optional<VersionCode> VersionTrial::Skipped() {
  const std::string path = PatchFilePath::SkippedVersionPath();
  if (!FileUtil::Exists(path)) return std::nullopt;
  try {
    return VersionCode(FileUtil::ReadAllText(path));
  } catch (const std::exception& e) {
    DZ_LOG_EXCEPTION("VersionTrial: the skipped version could not be read:", e);
    return std::nullopt;
  }
}

void VersionTrial::Skip(const VersionCode& version) { FileUtil::WriteFile(PatchFilePath::SkippedVersionPath(), version.ToString()); }

void VersionTrial::ClearSkipped() { FileUtil::Delete(PatchFilePath::SkippedVersionPath()); }

}  // namespace DarozEzud
