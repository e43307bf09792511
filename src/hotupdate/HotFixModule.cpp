/*
 * Brings the patch folder to the version the server announces. StartVersionCheck settles which
 * version the device holds, then a chain of downloads runs in which each completion handler starts
 * the next step: version text, file list, its signature when a key is configured, and the delta
 * index; the resulting download list waits for StartDownload. New files gather in a staging
 * folder, and RollForward moves them into the patch folder once every unit has completed, with a
 * commit record on disk so that an interrupted commit is finished at the next start. Deltas are
 * optional, and trouble with them leads back to whole files. The launcher follows along through
 * the state callback and the failure callback.
 */
#include "hotupdate/HotFixModule.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <system_error>

#include "core/GameConfigHelper.h"
#include "diagnostics/Log.h"
#include "hotupdate/CodeSignature.h"
#include "hotupdate/FileVersionModule.h"
#include "hotupdate/PackagedAsset.h"
#include "hotupdate/PatchFilePath.h"
#include "hotupdate/ReleaseCodeCheck.h"
#include "hotupdate/VersionCodeOps.h"
#include "hotupdate/VersionTrial.h"
#include "hotupdate/ZstdDelta.h"
#include "net/DownloadModule.h"
#include "net/ResServerList.h"
#include "util/FileUtil.h"
#include "util/MD5Utility.h"

namespace DarozEzud {

namespace {

namespace fs = std::filesystem;
// A version text is a few bytes; a server that sends more is refused before it fills the disk.
constexpr std::int64_t kVersionTextMaxSize = 64 * 1024;
// A detached signature is 64 bytes.
constexpr std::int64_t kListSignatureMaxSize = 4 * 1024;
// A delta index that keeps failing is given up after this many attempts: the whole files still come.
constexpr int kDeltaIndexTries = 3;
// So is a delta: one that fails its digest this often is damaged on the server.
constexpr int kDeltaTries = 3;

// The HTTP status is known here only from the message text, so the wording "answered 404" has to
// stay the same as what the download code writes. Callers take a match as final and stop retrying.
bool IsGone(const std::string& msg) {
  return msg.find("answered 404") != std::string::npos || msg.find("answered 410") != std::string::npos;
}

// A version read from a version file, or none when the text does not hold three non-negative numbers.
std::optional<VersionCode> ReadVersionText(const std::string& text) {
  // Parts that fail to parse keep their old value, so a negative start shows which ones did.
  VersionCode version{-1, -1, -1};
  version.Init(text);
  // One part left at -1 refuses the whole text, so OnServerVersion does not compare a half-read
  // version.
  if (version.MaxVer < 0 || version.MidVer < 0 || version.MinVer < 0) return std::nullopt;
  return version;
}

// The server's version text and file list carry no digest, and every version saves them under the
// same names: a partial download left by an earlier run may hold bytes of another version, which
// resuming would splice onto this one's. Both are small, so they are always fetched whole.
void DeleteWithPartial(const std::string& path) {
  FileUtil::Delete(path);
  // Unfinished bytes lie under the save path plus ".temp". BuildDownloadList and RollForward count
  // on the same suffix.
  FileUtil::Delete(path + ".temp");
}

bool HasSize(const std::string& path, std::int32_t size) {
  std::error_code error;
  // The error_code overloads turn a missing file into false instead of an exception. A failed
  // fs::file_size returns the largest std::uintmax_t, which a size of -1 converts to as well, so
  // the error is looked at after the comparison.
  return fs::is_regular_file(path, error) && fs::file_size(path, error) == static_cast<std::uintmax_t>(size) && !error;
}

}  // namespace

std::string ToString(HotfixState state) {
  switch (state) {
    case HotfixState::None: return "None";
    case HotfixState::ReadLocalVersion: return "ReadLocalVersion";
    case HotfixState::CheckServerVersion: return "CheckServerVersion";
    case HotfixState::DownloadVersionFile: return "DownloadVersionFile";
    case HotfixState::CompareAssetVersion: return "CompareAssetVersion";
    case HotfixState::DownloadFiles: return "DownloadFiles";
    case HotfixState::SaveVersion: return "SaveVersion";
    case HotfixState::Finished: return "Finished";
    case HotfixState::RequestUpdatePackage: return "RequestUpdatePackage";
    case HotfixState::RequestDownloadFiles: return "RequestDownloadFiles";
    case HotfixState::RequestErrorRestart: return "RequestErrorRestart";
  }
  // Reached by a value outside the enumerators, which is shown as its number. The switch has no
  // default label, so a compiler that warns about unhandled enumerators points here when a state
  // is added.
  return std::to_string(static_cast<std::int32_t>(state));
}

HotFixModule::~HotFixModule() {
  // The handlers of the units capture this, so the units the module still holds are stopped before
  // it goes. At shutdown the download module may be gone already, and Inst must not be called
  // then.
  if (!DownloadModule::HasInstance()) return;
  auto& downloads = DownloadModule::Inst();
  if (_versionUnit) downloads.StopDownload(_versionUnit);
  if (_fileListUnit) downloads.StopDownload(_fileListUnit);
  if (_signatureUnit) downloads.StopDownload(_signatureUnit);
  if (_deltaIndexUnit) downloads.StopDownload(_deltaIndexUnit);
  if (_deltaSignatureUnit) downloads.StopDownload(_deltaSignatureUnit);
  for (const auto& unit : _downloadList) downloads.StopDownload(unit);
}

void HotFixModule::Init(const std::any&) {
  _fileVersionModule = &FileVersionModule::Inst();
  _currentState = HotfixState::None;
  _downloadList.clear();
  _downloadMap.clear();
}

// A file's entry starts again at 0 when FetchWhole replaces its delta, so the sizes of deltas
// given up are kept apart in _abandonedSize and added here.
std::int64_t HotFixModule::CurDownloadSize() const {
  std::int64_t sum = _abandonedSize;
  for (const auto& [name, size] : _downloadMap) sum += size;
  return sum;
}

float HotFixModule::Progress() const {
  // With nothing to download the division would be zero by zero; that case counts as complete.
  if (_allSize == 0) return 1.0f;
  return static_cast<float>(CurDownloadSize()) / static_cast<float>(_allSize);
}

void HotFixModule::Report() {
  if (_hotfixCallback) _hotfixCallback(_currentState);
}

// _currentState is left alone, so after a failure it still names the step that stopped.
void HotFixModule::Fail(const std::string& reason) {
  if (_onFail) _onFail(reason);
}

void HotFixModule::StartVersionCheck() {
  // Lets the check run without an earlier Init.
  if (!_fileVersionModule) _fileVersionModule = &FileVersionModule::Inst();
  _currentState = HotfixState::ReadLocalVersion;
  _retryCount = 0;
  try {
    // A commit cut short is finished first, then a version that failed to start is taken back: both
    // decide which version the patch folder holds.
    if (FileUtil::Exists(PatchFilePath::CommitRecordPath())) RollForward();
  } catch (const std::exception& e) {
    // The check goes on with whatever version the folder now shows. The commit record is still
    // there unless its own deletion was the last thing left, so the next start tries again.
    DZ_LOG_EXCEPTION("HotFixModule: the patch folder could not be brought to one version:", e);
  }
  // This has its own try block, so a version on trial is still examined when finishing the commit
  // has thrown.
  try {
    VersionTrial::RollBackIfFailed();
  } catch (const std::exception& e) {
    DZ_LOG_EXCEPTION("HotFixModule: the version on trial could not be taken back:", e);
  }

  std::optional<VersionCode> patchVersion;
  const std::string localVersionPath = PatchFilePath::LocalVersionPath();
  if (FileUtil::Exists(localVersionPath)) {
    try {
      patchVersion = VersionCode(FileUtil::ReadAllText(localVersionPath));
    } catch (const std::exception& e) {
      // An unreadable record of the last update counts as none: the package's version is then used.
      DZ_LOG_EXCEPTION("HotFixModule: the patch folder's version file could not be read:", e);
    }
  }
  VersionCode packageVersion;
  if (const auto text = PackagedAsset::ReadText(PatchFilePath::Version)) packageVersion = VersionCode(*text);
  // The patch folder wins a tie. With 1.0.5 in the patch folder and 1.0.7 in the package, as after
  // installing a newer app, the client version is 1.0.7 and _clientFromPatch is false. SaveVersion
  // later hands that flag to VersionTrial::KeepCommitted.
  _clientFromPatch = patchVersion && patchVersion->Code() >= packageVersion.Code();
  _clientVersion = _clientFromPatch ? *patchVersion : packageVersion;

  // With hot updating off the check ends here: the local version is known and no request goes out.
  if (!GameConfigHelper::IsHotfixMode) {
    _currentState = HotfixState::Finished;
    Report();
    return;
  }
  // Units of an earlier check have handlers that write the same fields and files, so they are
  // stopped before a new chain begins.
  DownloadModule::Inst().StopAll();
  CheckServerVersion();
}

void HotFixModule::CheckServerVersion() {
  _currentState = HotfixState::CheckServerVersion;
  DeleteWithPartial(PatchFilePath::ServerVersionPath());

  auto unit = std::make_shared<DownloadUnit>();
  unit->Name = PatchFilePath::ServerVersion;
  unit->DownUrl = PatchFilePath::ServerVersionUrl();
  unit->SavePath = PatchFilePath::ServerVersionPath();
  unit->MaxSize = kVersionTextMaxSize;
  unit->ProgressHandle = [this](DownloadUnit&, int, int) { OnVersionFileProgress(); };
  unit->ErrorHandle = [this](DownloadUnit& failed, const std::string& msg) {
    CountFailure(failed);
    DZ_LOG_ERROR("CheckVersion : {0}", msg);
  };
  unit->CompleteHandle = [this](DownloadUnit& done) {
    _retryCount = 0;
    OnServerVersion(done);
  };
  // Has to be kept after its download is done: PinnedUnit reads DownUrl from it for the list, the
  // signatures and the delta index.
  _versionUnit = unit;
  unit->StartAsync();
  Report();
}

void HotFixModule::OnServerVersion(DownloadUnit& unit) {
  if (!FileUtil::Exists(unit.SavePath)) {
    DZ_LOG_ERROR("版本文件没有成功下载：{0}", unit.SavePath);
    return;
  }
  std::optional<VersionCode> server;
  try {
    server = ReadVersionText(FileUtil::ReadAllText(unit.SavePath));
  } catch (const std::exception& e) {
    DZ_LOG_EXCEPTION("HotFixModule: the server version file could not be read:", e);
  }
  // Covers both a file that could not be read and one whose text holds no version.
  if (!server) {
    DZ_LOG_ERROR("HotFixModule: the server version file {0} holds no version; the update stops", unit.SavePath);
    Fail(BadServerVersion);
    return;
  }
  _severVersion = *server;

  // Only a difference in MinVer is bridged by downloading resource files. A client at 1.2.5 stops
  // here against a server at 2.0.0 or 1.3.0, and goes on against 1.2.9.
  if (_severVersion.MaxVer != _clientVersion.MaxVer || _severVersion.MidVer > _clientVersion.MidVer) {
    Fail("版本太低");
    return;
  }
  // The mark on a skipped version lasts until the server offers a higher one. With 1.0.5 skipped,
  // a server at 1.0.6 clears the mark, and 1.0.6 is then treated like any other update.
  const auto skipped = VersionTrial::Skipped();
  if (skipped && _severVersion.Code() > skipped->Code()) VersionTrial::ClearSkipped();
  // With client 1.0.4 and both server and skipped version at 1.0.5, the update is passed over and
  // 1.0.4 starts. The last condition keeps a client that already has 1.0.5, for instance from a
  // new package, on the ordinary path for equal versions.
  const bool passOver = skipped && _severVersion.Code() == skipped->Code() && _severVersion.Code() > _clientVersion.Code();
  if (passOver) {
    DZ_LOG_INFO("HotFixModule: the server's version {0} failed to start on this device and is passed over until a "
                "newer one is published; version {1} starts",
                _severVersion.ToString(), _clientVersion.ToString());
  }
  if (_severVersion.MinVer > _clientVersion.MinVer && !passOver) {
    DZ_LOG_INFO("当前版本：{0}, 服务器版本：{1}。需要热更！", _clientVersion.ToString(), _severVersion.ToString());
    DownloadFileList();
  } else if (_severVersion.MinVer == _clientVersion.MinVer || passOver) {
    if (!passOver) DZ_LOG_INFO("当前版本：{0}; 不需要热更，直接进入", _clientVersion.ToString());
    // A downloaded list still here belongs to an update that never committed; the patch map must come
    // from the committed list, or files of that update would be looked for in the patch folder.
    FileUtil::Delete(PatchFilePath::ServerVersionFilePath());
    // The returned entries do not matter here; the call is made because it rebuilds the patch map.
    std::vector<std::shared_ptr<FileVersionData>> unused;
    // On false, UpdateFiles has already called Fail, so Finished must not be reported as well.
    if (!UpdateFiles(unused)) return;
    _currentState = HotfixState::Finished;
    Report();
  } else {
    DZ_LOG_ERROR("服务器资源版本小于本地版本，有问题！！！！强制同步为服务器版本");
    Fail("服务器版本落后于本地版本，异常！！！");
  }
}

std::shared_ptr<DownloadUnit> HotFixModule::PinnedUnit(const char* name, const std::string& url, const std::string& savePath,
                                                      std::int64_t maxSize) const {
  // _versionUnit must be set, so this can be called only after CheckServerVersion. Md5 and Size
  // stay unset because no list names them for these files; MaxSize is what bounds the download.
  auto unit = std::make_shared<DownloadUnit>();
  unit->Name = name;
  // What describes a version comes from the server that gave its version text: another server may be
  // a publish behind or ahead.
  unit->DownUrl = ResServerList::OnServerOf(_versionUnit->DownUrl, url);
  // Goes with the pinned address: a retry on another server could mix files of two publishes.
  unit->StayOnServer = true;
  unit->SavePath = savePath;
  unit->MaxSize = maxSize;
  return unit;
}

// Takes the larger of the module's count plus one and the unit's own count. Progress on one file
// clears _retryCount while another keeps failing, and that other brings its count back: 0 with
// FailedTries at 3 gives 3, and 4 with FailedTries at 1 gives 5.
void HotFixModule::CountFailure(const DownloadUnit& failed) {
  _retryCount = std::max(_retryCount + 1, failed.FailedTries.load());
}

// Arriving bytes show that the server answers, so the count of failures starts over. The state
// changes without a Report; the callback hears of the next one that is reported.
void HotFixModule::OnVersionFileProgress() {
  _retryCount = 0;
  _currentState = HotfixState::DownloadVersionFile;
}

void HotFixModule::DownloadFileList() {
  DeleteWithPartial(PatchFilePath::ServerVersionFilePath());
  // An older signature goes together with the list, so that OnListSignature cannot pair it with
  // the new one.
  DeleteWithPartial(PatchFilePath::ServerListSignaturePath());

  auto unit = PinnedUnit(PatchFilePath::ServerVersionFile, PatchFilePath::GetServerResVersionFileUrl(_severVersion),
                         PatchFilePath::ServerVersionFilePath(), GameConfigHelper::FileListMaxSize);
  unit->ProgressHandle = [this](DownloadUnit&, int, int) { OnVersionFileProgress(); };
  unit->ErrorHandle = [this](DownloadUnit& failed, const std::string& msg) {
    CountFailure(failed);
    DZ_LOG_ERROR("下载版本文件清单失败 : {0}", msg);
  };
  unit->CompleteHandle = [this](DownloadUnit& done) {
    _retryCount = 0;
    OnFileList(done);
  };
  _fileListUnit = unit;
  unit->StartAsync();
}

// Turns an exception into Fail plus false, so callers need only return. Besides filling `files`
// with the entries newer than _clientVersion, the call rebuilds the patch map from the list now in
// place, which makes it matter which list files exist beforehand.
bool HotFixModule::UpdateFiles(std::vector<std::shared_ptr<FileVersionData>>& files) {
  try {
    files = _fileVersionModule->UpdateFiles(_clientVersion);
    return true;
  } catch (const std::exception& e) {
    // Without a usable list nothing can be fetched or opened from the patch folder; the launcher is
    // told instead of waiting for a step that never comes.
    DZ_LOG_EXCEPTION("HotFixModule: the file list cannot be used; the update stops:", e);
    Fail(BadFileList);
    return false;
  }
}

void HotFixModule::OnFileList(DownloadUnit&) {
  // Without a key the list is used as it arrived. With one, its entries are not read until
  // OnListSignature has checked the bytes.
  if (GameConfigHelper::CodeSigningPublicKey.empty()) {
    BuildFromList();
    return;
  }
  DownloadListSignature();
}

void HotFixModule::DownloadListSignature() {
  auto unit = PinnedUnit(PatchFilePath::ServerListSignature, PatchFilePath::GetServerResListSignatureUrl(_severVersion),
                         PatchFilePath::ServerListSignaturePath(), kListSignatureMaxSize);
  unit->ProgressHandle = [this](DownloadUnit&, int, int) { OnVersionFileProgress(); };
  unit->ErrorHandle = [this](DownloadUnit& failed, const std::string& msg) {
    CountFailure(failed);
    DZ_LOG_ERROR("下载版本文件清单失败 : {0}", msg);
    // A server that has no signature for the list will never have one: retrying changes nothing.
    if (msg.find("answered 404") != std::string::npos || msg.find("answered 410") != std::string::npos) {
      // Stopped first, because the unit would otherwise go on retrying after the launcher has been
      // told. Other errors stay with the unit's retries, since the update cannot go on without
      // this signature.
      DownloadModule::Inst().StopDownload(failed.shared_from_this());
      RefuseList("the server has no signature for it");
    }
  };
  unit->CompleteHandle = [this](DownloadUnit&) { OnListSignature(); };
  _signatureUnit = unit;
  unit->StartAsync();
}

void HotFixModule::OnListSignature() {
  const std::string& key = GameConfigHelper::CodeSigningPublicKey;
  // Checked before anything is verified, so that a mistyped key is reported as such and not as a
  // mismatch.
  if (!CodeSignature::IsPublicKey(key)) {
    RefuseList("the code signing key is not an Ed25519 public key (64 hexadecimal digits)");
    return;
  }
  const auto list = FileUtil::ReadAllBytes(PatchFilePath::ServerVersionFilePath());
  const auto signature = FileUtil::ReadAllBytes(PatchFilePath::ServerListSignaturePath());
  if (!list || !signature) {
    RefuseList("the list or its signature did not arrive");
    return;
  }
  // The message is made from the exact bytes of the list, the version and the platform, so whoever
  // signs the list must use the same three. The file is read as raw bytes for that reason.
  const auto message = CodeSignature::ReleaseListMessage(std::as_bytes(std::span(*list)), _severVersion.ToString(),
                                                         PatchFilePath::GetRunTimePlatform());
  if (!CodeSignature::Verify(message, std::as_bytes(std::span(*signature)), key)) {
    RefuseList("it does not match its signature");
    return;
  }
  BuildFromList();
}

void HotFixModule::RefuseList(const std::string& why) {
  DZ_LOG_ERROR("HotFixModule: the file list of version {0} is refused: {1}; nothing is downloaded from it",
               _severVersion.ToString(), why);
  // Nothing may be taken from the refused list, and the patch map must not come from it either.
  DeleteWithPartial(PatchFilePath::ServerVersionFilePath());
  DeleteWithPartial(PatchFilePath::ServerListSignaturePath());
  // Told last, when both files are gone, so that a launcher starting a new check from the callback
  // does not meet them.
  Fail(BadListSignature);
}

void HotFixModule::BuildFromList() {
  _currentState = HotfixState::CompareAssetVersion;
  _pendingFiles.clear();
  _deltaIndex.reset();
  if (!UpdateFiles(_pendingFiles)) return;
  // True from here until BuildListNow runs. OnDeltaIndex and GoWithoutDeltas return at once when
  // it is false, so a late answer about the delta index cannot build the download list a second
  // time.
  _listPending = true;
  // No delta index is fetched when there is nothing to update or when a DeltaMaxWindow of 0 or
  // less turns deltas off.
  if (_pendingFiles.empty() || GameConfigHelper::DeltaMaxWindow <= 0) {
    BuildListNow();
    return;
  }
  // The delta index is one more of the version's own files; the list is compared once it is here.
  _currentState = HotfixState::DownloadVersionFile;
  DownloadDeltaIndex();
}

void HotFixModule::DownloadDeltaIndex() {
  DeleteWithPartial(PatchFilePath::GetPatchFile(PatchFilePath::ServerDeltaIndex));
  DeleteWithPartial(PatchFilePath::GetPatchFile(PatchFilePath::ServerDeltaIndexSignature));
  auto unit = PinnedUnit(PatchFilePath::ServerDeltaIndex,
                         PatchFilePath::GetServerResFile(_severVersion.ToString() + "/" + DeltaIndex::FileName),
                         PatchFilePath::GetPatchFile(PatchFilePath::ServerDeltaIndex), GameConfigHelper::FileListMaxSize);
  // A 404 or 410 ends the attempt at once and is logged as information, since a version may be
  // published without deltas. Other errors get kDeltaIndexTries attempts and then a warning.
  // Neither touches _retryCount, because the update does not depend on this file.
  unit->ErrorHandle = [this](DownloadUnit& failed, const std::string& msg) {
    if (IsGone(msg)) {
      DownloadModule::Inst().StopDownload(failed.shared_from_this());
      GoWithoutDeltas("the server offers no delta index for it", false);
    } else if (failed.FailedTries >= kDeltaIndexTries) {
      DownloadModule::Inst().StopDownload(failed.shared_from_this());
      GoWithoutDeltas("its delta index could not be fetched: " + msg, true);
    }
  };
  unit->CompleteHandle = [this](DownloadUnit&) {
    if (GameConfigHelper::CodeSigningPublicKey.empty()) {
      OnDeltaIndex();
    } else {
      DownloadDeltaSignature();
    }
  };
  _deltaIndexUnit = unit;
  unit->StartAsync();
}

void HotFixModule::DownloadDeltaSignature() {
  auto unit = PinnedUnit(PatchFilePath::ServerDeltaIndexSignature,
                         PatchFilePath::GetServerResFile(_severVersion.ToString() + "/" + DeltaIndex::FileName + ".sig"),
                         PatchFilePath::GetPatchFile(PatchFilePath::ServerDeltaIndexSignature), kListSignatureMaxSize);
  unit->ErrorHandle = [this](DownloadUnit& failed, const std::string& msg) {
    // Unlike a missing index, a missing signature is a warning: the index is there, but with a key
    // configured it cannot be used.
    if (IsGone(msg) || failed.FailedTries >= kDeltaIndexTries) {
      DownloadModule::Inst().StopDownload(failed.shared_from_this());
      GoWithoutDeltas("its delta index has no signature: " + msg, true);
    }
  };
  unit->CompleteHandle = [this](DownloadUnit&) { OnDeltaIndex(); };
  _deltaSignatureUnit = unit;
  unit->StartAsync();
}

void HotFixModule::OnDeltaIndex() {
  if (!_listPending) return;
  const auto index = FileUtil::ReadAllBytes(PatchFilePath::GetPatchFile(PatchFilePath::ServerDeltaIndex));
  if (!index) {
    GoWithoutDeltas("its delta index did not arrive", true);
    return;
  }
  const std::string& key = GameConfigHelper::CodeSigningPublicKey;
  // The signature is checked before Parse, so with a key configured the parser does not see an
  // index that fails the check. A missing signature file ends the same way as a wrong one.
  if (!key.empty()) {
    const auto signature = FileUtil::ReadAllBytes(PatchFilePath::GetPatchFile(PatchFilePath::ServerDeltaIndexSignature));
    const auto message = DeltaIndex::SignedMessage(std::as_bytes(std::span(*index)), _severVersion.ToString(),
                                                   PatchFilePath::GetRunTimePlatform());
    if (!signature || !CodeSignature::Verify(message, std::as_bytes(std::span(*signature)), key)) {
      GoWithoutDeltas("its delta index does not match its signature", true);
      return;
    }
  }
  std::string error;
  auto parsed = DeltaIndex::Parse(std::string_view(reinterpret_cast<const char*>(index->data()), index->size()), &error);
  if (!parsed) {
    GoWithoutDeltas("its delta index is refused: " + error, true);
    return;
  }
  _deltaIndex = std::move(parsed);
  BuildListNow();
}

void HotFixModule::GoWithoutDeltas(const std::string& why, bool warn) {
  if (!_listPending) return;
  if (warn) {
    DZ_LOG_WARN("HotFixModule: version {0} is downloaded as whole files: {1}", _severVersion.ToString(), why);
  } else {
    DZ_LOG_INFO("HotFixModule: version {0} is downloaded as whole files: {1}", _severVersion.ToString(), why);
  }
  // With no index, DeltaUnit returns null for each entry and BuildDownloadList makes whole-file
  // units.
  _deltaIndex.reset();
  BuildListNow();
}

void HotFixModule::BuildListNow() {
  _listPending = false;
  _currentState = HotfixState::CompareAssetVersion;
  // The files are no longer needed: DeltaUnit works from the parsed copy in _deltaIndex.
  DeleteWithPartial(PatchFilePath::GetPatchFile(PatchFilePath::ServerDeltaIndex));
  DeleteWithPartial(PatchFilePath::GetPatchFile(PatchFilePath::ServerDeltaIndexSignature));
  // The exchange leaves _pendingFiles empty while its entries are being turned into units.
  _downloadList = BuildDownloadList(std::exchange(_pendingFiles, {}));
  DZ_LOG_INFO("补丁文件数量：{0}； 下载文件总大小：{1:F2}MB", DownloadMaxCount(),
              static_cast<double>(_allSize) / 1024 / 1024);
  // The launcher hears CompareAssetVersion once the sizes are known. The units exist but none has
  // started; that is left to StartDownload.
  Report();
}

// Gives each entry one unit, chosen in this order: a staged file of the right size, a patch folder
// file with the listed digest, a delta, the whole file. Files already present get a unit too, so
// that completions can be counted against the list. _newFiles records where each file will lie
// before the commit, for NewVersionFile.
std::vector<std::shared_ptr<DownloadUnit>> HotFixModule::BuildDownloadList(
    const std::vector<std::shared_ptr<FileVersionData>>& files) {
  _downloadMap.clear();
  _partialSize = 0;
  _abandonedSize = 0;
  _newFiles.clear();
  _deltaFiles.clear();
  _wholeAfterDelta.clear();
  std::set<std::string> keys;
  for (const auto& entry : files) keys.insert(PatchFilePath::PatchKey(entry->Name));
  // What an earlier update staged and this one does not list must not be committed with it.
  const fs::path staging = PatchFilePath::StagingFolderPath();
  std::error_code error;
  // Paths are collected first and removed after the walk, so that the directory does not change
  // under its iterator.
  std::vector<fs::path> stale;
  for (fs::recursive_directory_iterator it(staging, error), end; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file()) continue;
    std::string key = fs::relative(it->path(), staging).generic_string();
    // A partial download is judged by the file it belongs to: "a/b.bytes.temp" stays as long as
    // "a/b.bytes" is listed.
    if (key.ends_with(".temp")) key.resize(key.size() - 5);
    if (!keys.contains(key)) stale.push_back(it->path());
  }
  for (const auto& path : stale) fs::remove(path, error);

  std::vector<std::shared_ptr<DownloadUnit>> units;
  units.reserve(files.size());
  for (const auto& entry : files) {
    const std::string key = PatchFilePath::PatchKey(entry->Name);
    const std::string staged = PatchFilePath::GetStagingFile(key);
    const std::string current = PatchFilePath::GetPatchFile(key);
    std::string savePath = staged;
    if (HasSize(staged, entry->Size)) {
      // Downloaded whole by an earlier run; the unit's digest check decides whether it stays.
      _downloadMap[entry->Name] = entry->Size;
    } else if (HasSize(current, entry->Size) && MD5Utility::GetFileMD5(current) == entry->MD5) {
      // The patch folder holds the listed bytes already: nothing to fetch or to move.
      FileUtil::Delete(staged);
      // The unit points at the copy already in the patch folder. The staged leftover of another
      // size had to be deleted, or RollForward would move it over this good copy.
      savePath = current;
      _downloadMap[entry->Name] = entry->Size;
    } else if (auto delta = DeltaUnit(*entry, staged)) {
      FileUtil::Delete(staged);
      _allSize += delta->Size;
      _downloadMap[entry->Name] = 0;
      const auto partial = fs::file_size(delta->SavePath + ".temp", error);
      // A delta of 1000 bytes with 400 in its temporary file adds 400 to _partialSize. A missing
      // temporary file sets the error and adds nothing.
      if (!error && partial < static_cast<std::uintmax_t>(delta->Size)) _partialSize += static_cast<std::int64_t>(partial);
      // Records the staged path, not the delta's, because that is where OnDeltaComplete puts the
      // finished file.
      _newFiles[key] = savePath;
      units.push_back(std::move(delta));
      continue;
    } else {
      FileUtil::Delete(staged);
      _allSize += entry->Size;
      _downloadMap[entry->Name] = 0;
      // What an interrupted run left is resumed; a temporary file as long as the whole one or longer
      // is no partial download.
      const auto partial = fs::file_size(staged + ".temp", error);
      if (!error && partial < static_cast<std::uintmax_t>(entry->Size)) _partialSize += static_cast<std::int64_t>(partial);
    }
    _newFiles[key] = savePath;
    units.push_back(FileUnit(*entry, savePath));
  }
  // Deltas and patched files an earlier download list left and this one does not use.
  const fs::path deltas = PatchFilePath::DeltaFolderPath();
  stale.clear();
  for (fs::recursive_directory_iterator it(deltas, error), end; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file()) continue;
    std::string file = it->path().generic_string();
    if (file.ends_with(".temp")) file.resize(file.size() - 5);
    // Names are compared as strings with forward slashes, so DeltaUnit has to build the entries of
    // _deltaFiles in the same form. The walk must come after the loop above, which fills that set.
    if (!_deltaFiles.contains(file)) stale.push_back(it->path());
  }
  for (const auto& path : stale) fs::remove(path, error);
  return units;
}

// Returns null whenever a delta is not possible or not worthwhile, and BuildDownloadList then
// takes the whole file. A delta fits only one base, so a local copy must have exactly the digest
// the index names.
std::shared_ptr<DownloadUnit> HotFixModule::DeltaUnit(const FileVersionData& entry, const std::string& staged) {
  if (!_deltaIndex || !entry.Version) return nullptr;
  // Looking up name and target digest first spares hashing local files for which the index has no
  // delta at all.
  const bool offered = std::any_of(_deltaIndex->Entries().begin(), _deltaIndex->Entries().end(),
                                   [&](const DeltaEntry& delta) { return delta.name == entry.Name && delta.targetMd5 == entry.MD5; });
  if (!offered) return nullptr;
  const DeltaEntry* delta = nullptr;
  std::string base;
  // The patched copy is tried before the one in the installed package; the first whose digest has
  // a delta becomes the base.
  for (const std::string& candidate : {PatchFilePath::GetPatchFile(PatchFilePath::PatchKey(entry.Name)),
                                       PatchFilePath::GetStreamFile(entry.Name)}) {
    std::error_code error;
    const auto size = fs::file_size(candidate, error);
    if (error || !fs::is_regular_file(candidate, error)) continue;
    // A base beyond the window limit is passed over before its digest is computed.
    if (static_cast<std::int64_t>(size) > GameConfigHelper::DeltaMaxWindow) continue;
    delta = _deltaIndex->Find(entry.Name, MD5Utility::GetFileMD5(candidate), entry.MD5);
    if (delta) {
      base = candidate;
      break;
    }
  }
  if (!delta) return nullptr;
  // A delta larger than its file could only be a damaged index: the whole file is cheaper.
  if (delta->deltaSize >= entry.Size) return nullptr;

  // The base's digest is part of the path, so a partial delta left for another base is not resumed
  // as this one.
  const std::string saved = PatchFilePath::DeltaFolderPath() + "/" + delta->baseMd5 + "/" + PatchFilePath::PatchKey(entry.Name);
  _deltaFiles.insert(saved);
  _deltaFiles.insert(saved + ".out");
  auto unit = std::make_shared<DownloadUnit>();
  unit->Md5 = delta->deltaMd5;
  unit->Size = static_cast<std::int32_t>(delta->deltaSize);
  unit->Name = entry.Name;
  unit->SavePath = saved;
  // Deltas lie beside the file they make, in the version that changed it.
  unit->DownUrl = PatchFilePath::GetServerResFile(entry.Version->ToString() + "/" + DeltaIndex::RelativePath(*delta));
  // Copied because the handlers run later, when the entry behind the reference may be gone.
  const FileVersionData file = entry;
  unit->ErrorHandle = [this, file, staged](DownloadUnit& failed, const std::string& msg) {
    CountFailure(failed);
    DZ_LOG_ERROR("Download Error :{0}", msg);
    if (IsGone(msg) || failed.FailedTries >= kDeltaTries) {
      DownloadModule::Inst().StopDownload(failed.shared_from_this());
      FetchWhole(failed, file, staged, "its delta could not be downloaded: " + msg);
    }
  };
  unit->ProgressHandle = [this](DownloadUnit& done, int curSize, int) {
    // The delta and the whole file that replaces it share one name, so a late report from the
    // delta would overwrite the count of the whole file.
    if (_wholeAfterDelta.contains(done.Name)) return;
    if (curSize > _downloadMap[done.Name]) _retryCount = 0;
    _downloadMap[done.Name] = curSize;
  };
  // Applying a large delta takes a good part of a second: it runs on the worker that downloaded it, and
  // the main thread only stages the result.
  auto applied = std::make_shared<ZstdDelta::Applied>();
  // The reason OnDeltaComplete logs if the worker step has not filled in the result.
  applied->error = "it was not applied";
  const std::int64_t size = entry.Size;
  const std::int64_t maxWindow = GameConfigHelper::DeltaMaxWindow;
  // Captures copies and the shared result but not this, so the worker touches no field of the
  // module. The main thread reads the result in the completion handler.
  unit->FinishOnWorker = [base, size, maxWindow, applied](DownloadUnit& done) {
    *applied = ZstdDelta::Apply(base, done.SavePath, done.SavePath + ".out", size, maxWindow);
  };
  unit->CompleteHandle = [this, file, staged, applied](DownloadUnit& done) {
    _retryCount = 0;
    OnDeltaComplete(done, file, staged, *applied);
  };
  return unit;
}

void HotFixModule::OnDeltaComplete(DownloadUnit& unit, const FileVersionData& entry, const std::string& staged,
                                   const ZstdDelta::Applied& applied) {
  if (_wholeAfterDelta.contains(entry.Name)) return;
  const std::string out = unit.SavePath + ".out";
  if (!applied.ok) {
    FetchWhole(unit, entry, staged, "its delta cannot be applied: " + applied.error);
    return;
  }
  // The unit's own digest covers only the delta. This one covers the file made from it, and a file
  // that differs from the list is deleted before it can be staged.
  if (applied.md5 != entry.MD5) {
    FileUtil::Delete(out);
    FetchWhole(unit, entry, staged, "its delta makes a file whose MD5 " + applied.md5 + " is not the listed " + entry.MD5);
    return;
  }
  try {
    fs::create_directories(fs::path(staged).parent_path());
    // One rename puts the finished file in place, so a half-written one does not appear in staging
    // under its final name, where a later run would judge it by size.
    fs::rename(out, staged);
  } catch (const std::exception& e) {
    FetchWhole(unit, entry, staged, std::string("its patched file could not be staged: ") + e.what());
    return;
  }
  FileUtil::Delete(unit.SavePath);
  // Counts the delta's size, not the file's, because that is what BuildDownloadList added to
  // _allSize.
  _downloadMap[entry.Name] = unit.Size;
  OnFileComplete();
}

void HotFixModule::FetchWhole(DownloadUnit& unit, const FileVersionData& entry, const std::string& staged,
                              const std::string& why) {
  // The insertion doubles as a guard: a second failure report for the same file finds its name
  // present and does not start another download.
  if (!_wholeAfterDelta.insert(entry.Name).second) return;
  DZ_LOG_WARN("HotFixModule: {0} is downloaded whole: {1}", entry.Name, why);
  FileUtil::Delete(unit.SavePath);
  FileUtil::Delete(unit.SavePath + ".temp");
  FileUtil::Delete(unit.SavePath + ".out");
  // The delta the size prompt announced counts as spent, so that the progress still ends at one with
  // the whole file added to what is downloaded.
  _abandonedSize += unit.Size;
  // For a delta of 100 bytes giving way to a file of 900, this file's share of _allSize grows from
  // 100 to 1000, while 100 moves to _abandonedSize and the file's own count climbs from 0 to 900.
  _allSize += entry.Size;
  _downloadMap[entry.Name] = 0;
  auto whole = FileUnit(entry, staged);
  // Keeps the old unit alive when the list lets go of it, since this runs inside one of that
  // unit's handlers.
  const auto self = unit.shared_from_this();
  // Replacing in place keeps the length of the list. The abandoned delta does not reach
  // OnFileComplete, so the file is counted once, by its new unit.
  std::replace(_downloadList.begin(), _downloadList.end(), self, whole);
  // StartDownload has dealt with the list already, so the replacement is started here.
  whole->StartAsync();
}

std::shared_ptr<DownloadUnit> HotFixModule::FileUnit(const FileVersionData& entry, const std::string& savePath) {
  auto unit = std::make_shared<DownloadUnit>();
  unit->Md5 = entry.MD5;
  unit->Size = entry.Size;
  unit->Name = entry.Name;
  unit->SavePath = savePath;
  unit->DownUrl = PatchFilePath::GetServerAssetFileUrl(entry);
  // A whole file has nothing to fall back on, so failures are only counted and logged and the unit
  // is not stopped.
  unit->ErrorHandle = [this](DownloadUnit& failed, const std::string& msg) {
    CountFailure(failed);
    DZ_LOG_ERROR("Download Error :{0}", msg);
  };
  unit->ProgressHandle = [this](DownloadUnit& done, int curSize, int) {
    // Only a report above the recorded count clears the failures. With 500 recorded, a restarted
    // download that reports 300 leaves _retryCount alone and lowers the record to 300; a following
    // report of 400 clears it.
    if (curSize > _downloadMap[done.Name]) _retryCount = 0;
    _downloadMap[done.Name] = curSize;
  };
  unit->CompleteHandle = [this](DownloadUnit&) {
    _retryCount = 0;
    OnFileComplete();
  };
  return unit;
}

void HotFixModule::StartDownload() {
  _currentState = HotfixState::DownloadFiles;
  // Zeroed before the first unit starts, because completions count up from here.
  _downloadCount = 0;
  for (const auto& unit : _downloadList) unit->StartAsync();
  Report();
  // A version that changes no file has nothing to wait for.
  if (_downloadList.empty()) SaveVersion();
}

void HotFixModule::OnFileComplete() {
  ++_downloadCount;
  // The comparison is for equality, so each unit in the list must complete exactly once. The last
  // one commits the version.
  if (_downloadCount == DownloadMaxCount()) SaveVersion();
}

void HotFixModule::SaveVersion() {
  _currentState = HotfixState::SaveVersion;
  std::string refused;
  // Runs before anything in the patch folder changes. The lookup lets the check read the new
  // version's files where they lie now, mostly in staging.
  if (!ReleaseCodeCheck::Accept([this](const std::string& name) { return NewVersionFile(name); }, &refused)) {
    KeepWorkingVersion(refused);
    return;
  }
  try {
    // The order matters: what a rollback needs is kept first, then the record is written, then
    // files move. Cut short before the record, the patch folder still holds the old version; after
    // it, the next start finishes the commit.
    VersionTrial::KeepCommitted(_clientVersion, _clientFromPatch);
    FileUtil::WriteFile(PatchFilePath::CommitRecordPath(), _severVersion.ToString());
    RollForward();
  } catch (const std::exception& e) {
    DZ_LOG_EXCEPTION("HotFixModule: the new version could not be put in place:", e);
    Fail(SaveFailed);
    return;
  }
  _clientVersion.MinVer = _severVersion.MinVer;
  _clientFromPatch = true;
  // Reported as SaveVersion. After a commit, Finished is set only by Finish.
  Report();
}

std::optional<VersionCode> HotFixModule::CommittingVersion() {
  // Written whole by the commit; anything else (a damaged disk, a hand-edited folder) is not a commit
  // under way.
  for (const std::string& path : {PatchFilePath::CommitRecordPath(), PatchFilePath::ServerVersionPath()}) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    if (error || size > kVersionTextMaxSize) continue;
    std::string text = FileUtil::ReadAllText(path);
    text.erase(0, text.find_first_not_of(" \t\r\n"));
    text.erase(text.find_last_not_of(" \t\r\n") + 1);
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) continue;
    const VersionCode version(text);
    if (version.ToString() == text) return version;
  }
  return std::nullopt;
}

void HotFixModule::RollForward() {
  const std::string record = PatchFilePath::CommitRecordPath();
  const std::optional<VersionCode> committing = CommittingVersion();
  if (!committing) {
    DZ_LOG_ERROR("HotFixModule: the commit record names no version; the update under way is dropped and the "
                 "committed version stays");
    fs::remove_all(PatchFilePath::StagingFolderPath());
    DeleteWithPartial(PatchFilePath::ServerVersionFilePath());
    DeleteWithPartial(PatchFilePath::ServerListSignaturePath());
    FileUtil::Delete(PatchFilePath::ServerVersionPath());
    FileUtil::Delete(record);
    return;
  }
  const VersionCode version = *committing;
  const fs::path staging = PatchFilePath::StagingFolderPath();
  std::vector<std::string> staged;
  std::error_code error;
  for (fs::recursive_directory_iterator it(staging, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file() && it->path().extension() != ".temp") {
      staged.push_back(fs::relative(it->path(), staging).generic_string());
    }
  }
  for (const std::string& key : staged) {
    VersionTrial::KeepReplaced(key);
    const fs::path target = PatchFilePath::GetPatchFile(key);
    fs::create_directories(target.parent_path());
    fs::rename(staging / key, target);
  }
  // The version file marks the commit, so it moves last: cut short before it, the next run still sees
  // the old version and completes the update; the other way round the new version would be committed
  // with the old version's list, and the next check would find nothing to do.
  FileUtil::MoveFile(PatchFilePath::ServerVersionFilePath(), PatchFilePath::LocalFilePath());
  FileUtil::MoveFile(PatchFilePath::ServerVersionPath(), PatchFilePath::LocalVersionPath());
  FileUtil::Delete(PatchFilePath::ServerListSignaturePath());
  VersionTrial::Begin(version);
  fs::remove_all(staging, error);
  fs::remove_all(PatchFilePath::DeltaFolderPath(), error);
  FileUtil::Delete(record);
}

void HotFixModule::KeepWorkingVersion(const std::string& why) {
  DZ_LOG_ERROR("HotFixModule: version {0} is not committed: {1}; version {2} starts instead, and {0} is passed over "
               "until a newer version is published",
               _severVersion.ToString(), why, _clientVersion.ToString());
  try {
    VersionTrial::Skip(_severVersion);
    DeleteWithPartial(PatchFilePath::ServerVersionFilePath());
    DeleteWithPartial(PatchFilePath::ServerListSignaturePath());
    FileUtil::Delete(PatchFilePath::ServerVersionPath());
    fs::remove_all(PatchFilePath::StagingFolderPath());
    fs::remove_all(PatchFilePath::DeltaFolderPath());
  } catch (const std::exception& e) {
    DZ_LOG_EXCEPTION("HotFixModule: the refused version could not be set aside:", e);
  }
  std::vector<std::shared_ptr<FileVersionData>> unused;
  if (!UpdateFiles(unused)) return;
  _currentState = HotfixState::Finished;
  Report();
}

std::string HotFixModule::NewVersionFile(const std::string& name) const {
  const std::string key = PatchFilePath::PatchKey(name);
  if (const auto file = _newFiles.find(key); file != _newFiles.end()) return file->second;
  const std::string file = _fileVersionModule->GetFilePath(name);
  return FileUtil::Exists(file) ? file : std::string();
}

void HotFixModule::Finish() {
  _currentState = HotfixState::Finished;
  Report();
}

void HotFixModule::Clear() {
  _downloadList.clear();
  _downloadMap.clear();
}

}  // namespace DarozEzud
