#include "PatchFolderCheck.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <system_error>

#include "hotupdate/PatchFilePath.h"
#include "util/MD5Utility.h"

namespace DzTest {

namespace {

namespace fs = std::filesystem;
using DarozEzud::MD5Utility;
using DarozEzud::PatchFilePath;

std::string ReadOrThrow(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class Checker {
 public:
  Checker(const PatchChain& chain, const PublishedVersion* finishedAtLeast) : _chain(chain), _finishedAtLeast(finishedAtLeast) {}

  PatchFolderReport Run() {
    const fs::path folder = PatchFilePath::AndroidPatchFolder();
    ReadCommitted();
    if (!_report.committed) return _report;
    for (const auto& version : _chain.Versions()) {
      if (version.code < _report.committed->code) continue;
      for (const auto& [name, file] : version.files) {
        _allowed[PatchFilePath::ToLowerName(name)].insert(file.md5);
        _names[PatchFilePath::ToLowerName(name)] = name;
      }
    }
    _commitUnderWay = fs::exists(PatchFilePath::CommitRecordPath());
    CheckCommittedFiles();
    std::error_code code;
    for (fs::recursive_directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) {
      if (!it->is_regular_file()) continue;
      CheckFile(it->path(), fs::relative(it->path(), folder).generic_string());
    }
    if (_finishedAtLeast) CheckFinished();
    return _report;
  }

 private:
  void Wrong(const std::string& line) {
    ++_report.wrongFiles;
    _report.problems.push_back("wrong file: " + line);
  }
  void Break(const std::string& line) {
    ++_report.breaks;
    _report.problems.push_back("broken: " + line);
  }

  // The list and the version file are moved into place one after the other: the list must be the
  // committed version's, or belong to the newer version a commit cut short was putting in place.
  void ReadCommitted() {
    const fs::path versionFile = PatchFilePath::LocalVersionPath();
    const fs::path listFile = PatchFilePath::LocalFilePath();
    if (!fs::exists(versionFile)) {
      _report.committed = &_chain.Versions().front();
    } else {
      const std::string text = ReadOrThrow(versionFile);
      _report.committed = _chain.Find(text);
      if (!_report.committed) {
        Wrong("version.txt holds '" + text + "', which was never published");
        return;
      }
    }
    if (!fs::exists(listFile)) {
      if (_report.committed != &_chain.Versions().front()) Break(_report.committed->text + " is committed without its file list");
      return;
    }
    const std::string list = ReadOrThrow(listFile);
    if (list == _report.committed->listBytes) return;
    for (const auto& version : _chain.Versions()) {
      // The list goes into place first: a commit cut short there leaves the newer list with the older
      // version, which the next update completes.
      if (list == version.listBytes && version.code > _report.committed->code) return;
      if (list == version.listBytes) {
        Break(_report.committed->text + " is committed with the file list of " + version.text);
        return;
      }
    }
    Wrong("versionfile.bytes is no published file list");
  }

  // Whether a later published version than the committed one changes the file, so that an update
  // under way may have taken the committed bytes away.
  bool PendingChange(const std::string& name, const PublishedFile& committed) const {
    // Downloads wait in the staging folder: only a commit cut short mixes two versions in place.
    if (!_commitUnderWay) return false;
    for (const auto& version : _chain.Versions()) {
      if (version.code <= _report.committed->code) continue;
      const auto found = version.files.find(name);
      if (found != version.files.end() && found->second.md5 != committed.md5) return true;
    }
    return false;
  }

  void CheckCommittedFiles() {
    for (const auto& [name, file] : _report.committed->files) {
      if (!file.patched) continue;
      const std::string path = PatchFilePath::GetPatchFile(name);
      if (!fs::exists(path) && !PendingChange(name, file)) {
        Break(name + " of " + _report.committed->text + " is missing from the patch folder");
      }
    }
  }

  void CheckFile(const fs::path& path, std::string relative) {
    // Deltas and the files patched from them are a download's work in progress, as temporary files
    // are: the game never opens them, and a patched file is staged only once its digest matched.
    if (relative.ends_with(".temp") || relative.starts_with(".deltas/")) {
      ++_report.tempFiles;
      return;
    }
    // The files a commit replaced are kept for a rollback; the records say how the version on trial fares.
    if (relative.starts_with(".previous/") || relative == "startrecord.txt" || relative == "skippedversion.txt" ||
        relative == "commit.txt" || relative == "version.txt" || relative == "versionfile.bytes") {
      return;
    }
    const bool staged = relative.starts_with(".staging/");
    if (staged) relative = relative.substr(std::string(".staging/").size());
    if (relative == "serverversion.txt") {
      if (!_chain.Find(ReadOrThrow(path))) Wrong("serverversion.txt holds '" + ReadOrThrow(path) + "', which was never published");
      return;
    }
    if (relative == "serverversionfile.txt") {
      const std::string list = ReadOrThrow(path);
      for (const auto& version : _chain.Versions()) {
        if (list == version.listBytes) return;
      }
      Wrong("serverversionfile.txt is no published file list");
      return;
    }
    const auto allowed = _allowed.find(relative);
    if (allowed == _allowed.end()) {
      Wrong(relative + " is named by no version from " + _report.committed->text + " on");
      return;
    }
    const std::string md5 = MD5Utility::GetFileMD5(path.string());
    if (!allowed->second.contains(md5)) {
      Wrong(_names.at(relative) + " (" + std::to_string(fs::file_size(path)) + " bytes, MD5 " + md5 +
            ") holds bytes no version from " + _report.committed->text + " on published");
      return;
    }
    if (staged) return;
    const auto committed = _report.committed->files.find(_names.at(relative));
    if (committed != _report.committed->files.end() && committed->second.md5 != md5 &&
        !PendingChange(committed->first, committed->second)) {
      Break(committed->first + " was changed though no update replaces it");
    }
  }

  // A client that finished has a version committed whole that was the latest at some moment of its
  // run, and nothing half-done left.
  void CheckFinished() {
    const PublishedVersion& committed = *_report.committed;
    if (committed.code < _finishedAtLeast->code) {
      Break("the client finished at " + committed.text + " while " + _finishedAtLeast->text + " was published");
      return;
    }
    for (const auto& [name, file] : committed.files) {
      // Bytes that differ from the list were counted as a wrong file already.
      if (file.patched && !fs::exists(PatchFilePath::GetPatchFile(name))) {
        Break(name + " of " + committed.text + " is missing after the client finished");
      }
    }
    if (_report.tempFiles > 0) Break(std::to_string(_report.tempFiles) + " partial downloads are left after the client finished");
    // A check that found nothing to fetch keeps the server's version text; an update moves it into place.
    const std::string serverVersion = PatchFilePath::ServerVersionPath();
    if (fs::exists(serverVersion) && ReadOrThrow(serverVersion) != committed.text) Break("serverversion.txt is left after the client finished");
    if (fs::exists(PatchFilePath::ServerVersionFilePath())) Break("serverversionfile.txt is left after the client finished");
  }

  const PatchChain& _chain;
  const PublishedVersion* const _finishedAtLeast;
  PatchFolderReport _report;
  bool _commitUnderWay = false;
  std::map<std::string, std::set<std::string>> _allowed;  // lower-case name -> MD5s of the versions from the committed one on
  std::map<std::string, std::string> _names;              // lower-case name -> listed name
};

}  // namespace

PatchFolderReport CheckPatchFolder(const PatchChain& chain, const PublishedVersion* finishedAtLeast) {
  return Checker(chain, finishedAtLeast).Run();
}

}  // namespace DzTest
