#include "hotupdate/HotFixModule.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>

#include "core/GameConfigHelper.h"
#include "diagnostics/Log.h"
#include "hotupdate/FileVersionModule.h"
#include "hotupdate/PackagedAsset.h"
#include "hotupdate/PatchFilePath.h"
#include "hotupdate/VersionCodeOps.h"
#include "net/DownloadModule.h"
#include "net/ResServerList.h"
#include "util/FileUtil.h"

namespace DarozEzud {

namespace {

// Told to the failure callback when the server's own files cannot be used: the update cannot go on,
// and guessing a version from a damaged file would send the player to the wrong outcome.
constexpr const char* kBadServerVersion = "服务器版本文件无效";
constexpr const char* kBadFileList = "版本文件清单无效";
constexpr const char* kSaveFailed = "版本保存失败";
// A version text is a few bytes; a server that sends more is refused before it fills the disk.
constexpr std::int64_t kVersionTextMaxSize = 64 * 1024;

// A version read from a version file, or none when the text does not hold three non-negative numbers.
std::optional<VersionCode> ReadVersionText(const std::string& text) {
  // Parts that fail to parse keep their old value, so a negative start shows which ones did.
  VersionCode version{-1, -1, -1};
  Init(version, text);
  if (version.MaxVer < 0 || version.MidVer < 0 || version.MinVer < 0) return std::nullopt;
  return version;
}

// The server's version text and file list carry no digest, and every version saves them under the
// same names: a partial download left by an earlier run may hold bytes of another version, which
// resuming would splice onto this one's. Both are small, so they are always fetched whole.
void DeleteWithPartial(const std::string& path) {
  FileUtil::Delete(path);
  FileUtil::Delete(path + ".temp");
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
  return std::to_string(static_cast<std::int32_t>(state));
}

HotFixModule::~HotFixModule() {
  if (!DownloadModule::HasInstance()) return;
  auto& downloads = DownloadModule::Inst();
  if (_versionUnit) downloads.StopDownload(_versionUnit);
  if (_fileListUnit) downloads.StopDownload(_fileListUnit);
  for (const auto& unit : _downloadList) downloads.StopDownload(unit);
}

void HotFixModule::Init(const std::any&) {
  _fileVersionModule = &FileVersionModule::Inst();
  _currentState = HotfixState::None;
  _downloadList.clear();
  _downloadMap.clear();
}

std::int64_t HotFixModule::CurDownloadSize() const {
  std::int64_t sum = 0;
  for (const auto& [name, size] : _downloadMap) sum += size;
  return sum;
}

float HotFixModule::Progress() const {
  if (_allSize == 0) return 1.0f;
  return static_cast<float>(CurDownloadSize()) / static_cast<float>(_allSize);
}

void HotFixModule::Report() {
  if (_hotfixCallback) _hotfixCallback(_currentState);
}

void HotFixModule::Fail(const std::string& reason) {
  if (_onFail) _onFail(reason);
}

void HotFixModule::StartVersionCheck() {
  if (!_fileVersionModule) _fileVersionModule = &FileVersionModule::Inst();
  _currentState = HotfixState::ReadLocalVersion;

  std::optional<VersionCode> patchVersion;
  const std::string localVersionPath = PatchFilePath::LocalVersionPath();
  if (FileUtil::Exists(localVersionPath)) {
    try {
      patchVersion = ParseVersionCode(FileUtil::ReadAllText(localVersionPath));
    } catch (const std::exception& e) {
      // An unreadable record of the last update counts as none: the package's version is then used.
      DZ_LOG_EXCEPTION("HotFixModule: the patch folder's version file could not be read:", e);
    }
  }
  VersionCode packageVersion;
  if (const auto text = PackagedAsset::ReadText(PatchFilePath::Version)) packageVersion = ParseVersionCode(*text);
  _clientVersion = patchVersion && Code(*patchVersion) >= Code(packageVersion) ? *patchVersion : packageVersion;

  if (!GameConfigHelper::IsHotfixMode) {
    _currentState = HotfixState::Finished;
    Report();
    return;
  }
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
  unit->ProgressHandle = [this](DownloadUnit&, int, int) { _currentState = HotfixState::DownloadVersionFile; };
  unit->ErrorHandle = [](DownloadUnit&, const std::string& msg) { DZ_LOG_ERROR("CheckVersion : {0}", msg); };
  unit->CompleteHandle = [this](DownloadUnit& done) { OnServerVersion(done); };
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
  if (!server) {
    DZ_LOG_ERROR("HotFixModule: the server version file {0} holds no version; the update stops", unit.SavePath);
    Fail(kBadServerVersion);
    return;
  }
  _severVersion = *server;

  if (_severVersion.MaxVer != _clientVersion.MaxVer || _severVersion.MidVer > _clientVersion.MidVer) {
    Fail("版本太低");
    return;
  }
  if (_severVersion.MinVer > _clientVersion.MinVer) {
    DZ_LOG_INFO("当前版本：{0}, 服务器版本：{1}。需要热更！", ToString(_clientVersion), ToString(_severVersion));
    DownloadFileList();
  } else if (_severVersion.MinVer == _clientVersion.MinVer) {
    DZ_LOG_INFO("当前版本：{0}; 不需要热更，直接进入", ToString(_clientVersion));
    // A downloaded list still here belongs to an update that never committed; the patch map must come
    // from the committed list, or files of that update would be looked for in the patch folder.
    FileUtil::Delete(PatchFilePath::ServerVersionFilePath());
    std::vector<std::shared_ptr<FileVersionData>> unused;
    if (!UpdateFiles(unused)) return;
    _currentState = HotfixState::Finished;
    Report();
  } else {
    DZ_LOG_ERROR("服务器资源版本小于本地版本，有问题！！！！强制同步为服务器版本");
    Fail("服务器版本落后于本地版本，异常！！！");
  }
}

void HotFixModule::DownloadFileList() {
  DeleteWithPartial(PatchFilePath::ServerVersionFilePath());

  auto unit = std::make_shared<DownloadUnit>();
  unit->Name = PatchFilePath::ServerVersionFile;
  // A version's list comes from the server that gave the version text.
  unit->DownUrl = ResServerList::OnServerOf(_versionUnit->DownUrl, PatchFilePath::GetServerResVersionFileUrl(_severVersion));
  unit->StayOnServer = true;
  unit->SavePath = PatchFilePath::ServerVersionFilePath();
  unit->MaxSize = GameConfigHelper::FileListMaxSize;
  unit->ProgressHandle = [this](DownloadUnit&, int, int) { _currentState = HotfixState::DownloadVersionFile; };
  unit->ErrorHandle = [](DownloadUnit&, const std::string& msg) { DZ_LOG_ERROR("下载版本文件清单失败 : {0}", msg); };
  unit->CompleteHandle = [this](DownloadUnit& done) { OnFileList(done); };
  _fileListUnit = unit;
  unit->StartAsync();
}

bool HotFixModule::UpdateFiles(std::vector<std::shared_ptr<FileVersionData>>& files) {
  try {
    files = _fileVersionModule->UpdateFiles(_clientVersion);
    return true;
  } catch (const std::exception& e) {
    // Without a usable list nothing can be fetched or opened from the patch folder; the launcher is
    // told instead of waiting for a step that never comes.
    DZ_LOG_EXCEPTION("HotFixModule: the file list cannot be used; the update stops:", e);
    Fail(kBadFileList);
    return false;
  }
}

void HotFixModule::OnFileList(DownloadUnit&) {
  _currentState = HotfixState::CompareAssetVersion;
  std::vector<std::shared_ptr<FileVersionData>> files;
  if (!UpdateFiles(files)) return;
  _downloadList = BuildDownloadList(files);
  DZ_LOG_INFO("补丁文件数量：{0}； 下载文件总大小：{1:F2}MB", DownloadMaxCount(),
              static_cast<double>(_allSize) / 1024 / 1024);
  Report();
}

std::vector<std::shared_ptr<DownloadUnit>> HotFixModule::BuildDownloadList(
    const std::vector<std::shared_ptr<FileVersionData>>& files) {
  _downloadMap.clear();
  std::vector<std::shared_ptr<DownloadUnit>> units;
  units.reserve(files.size());
  for (const auto& entry : files) {
    const std::string path = PatchFilePath::GetPatchFile(entry->Name);
    std::error_code error;
    const bool exists = FileUtil::Exists(path);
    const auto length = exists ? std::filesystem::file_size(path, error) : 0;
    if (exists && !error && length == static_cast<std::uintmax_t>(entry->Size)) {
      _downloadMap[entry->Name] = entry->Size;
    } else {
      if (exists) FileUtil::Delete(path);
      _allSize += entry->Size;
      _downloadMap[entry->Name] = 0;
    }
    units.push_back(FileUnit(*entry));
  }
  return units;
}

std::shared_ptr<DownloadUnit> HotFixModule::FileUnit(const FileVersionData& entry) {
  auto unit = std::make_shared<DownloadUnit>();
  unit->Md5 = entry.MD5;
  unit->Size = entry.Size;
  unit->Name = entry.Name;
  unit->SavePath = PatchFilePath::GetPatchFile(entry.Name);
  unit->DownUrl = PatchFilePath::GetServerAssetFileUrl(entry);
  unit->ErrorHandle = [](DownloadUnit&, const std::string& msg) { DZ_LOG_ERROR("Download Error :{0}", msg); };
  unit->ProgressHandle = [this](DownloadUnit& done, int curSize, int) { _downloadMap[done.Name] = curSize; };
  unit->CompleteHandle = [this](DownloadUnit&) { OnFileComplete(); };
  return unit;
}

void HotFixModule::StartDownload() {
  _currentState = HotfixState::DownloadFiles;
  _downloadCount = 0;
  for (const auto& unit : _downloadList) unit->StartAsync();
  Report();
}

void HotFixModule::OnFileComplete() {
  ++_downloadCount;
  if (_downloadCount == DownloadMaxCount()) SaveVersion();
}

void HotFixModule::SaveVersion() {
  _currentState = HotfixState::SaveVersion;
  _clientVersion.MinVer = _severVersion.MinVer;
  try {
    // The version file marks the commit, so it moves last: cut short before it, the next run still sees
    // the old version and completes the update; the other way round the new version would be committed
    // with the old version's list, and the next check would find nothing to do.
    FileUtil::MoveFile(PatchFilePath::ServerVersionFilePath(), PatchFilePath::LocalFilePath());
    FileUtil::MoveFile(PatchFilePath::ServerVersionPath(), PatchFilePath::LocalVersionPath());
  } catch (const std::exception& e) {
    DZ_LOG_EXCEPTION("HotFixModule: the new version could not be put in place:", e);
    Fail(kSaveFailed);
    return;
  }
  Report();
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
