#pragma once
// The hot-update state machine: finds the client's resource version, asks the resource server for its
// version, decides between starting at once, a hot update and a new package, downloads the changed
// files into the patch folder and commits the new version, reporting each step to the launcher.
#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/IModule.h"
#include "core/Singleton.h"
#include "hotupdate/DeltaIndex.h"
#include "hotupdate/FileVersionData.h"
#include "hotupdate/VersionCode.h"
#include "hotupdate/ZstdDelta.h"
#include "net/DownloadUnit.h"

namespace DarozEzud {

class IFileVersionModule;

enum class HotfixState : std::int32_t {
  None = 0,
  ReadLocalVersion = 1,
  CheckServerVersion = 2,
  DownloadVersionFile = 3,
  CompareAssetVersion = 4,
  DownloadFiles = 5,
  SaveVersion = 6,
  Finished = 7,
  // Part of the enumeration for the launcher; this module never enters them.
  RequestUpdatePackage = 8,
  RequestDownloadFiles = 9,
  RequestErrorRestart = 10,
};

// The state name, for messages ("CompareAssetVersion"; the number for a value outside the enumeration).
std::string ToString(HotfixState state);

// Told of the states the launcher acts on.
using HotfixCallback = std::function<void(HotfixState state)>;
// Told why the update cannot go on (a new package is needed, the server is behind, its files are unusable).
using OnFail = std::function<void(const std::string& reason)>;

class IHotFixModule {
 public:
  virtual ~IHotFixModule() = default;
  // The state callback; empty reports nothing.
  virtual const DarozEzud::HotfixCallback& HotfixCallback() const = 0;
  virtual void SetHotfixCallback(DarozEzud::HotfixCallback callback) = 0;
  // The failure callback; may be empty.
  virtual const DarozEzud::OnFail& OnFail() const = 0;
  virtual void SetOnFail(DarozEzud::OnFail callback) = 0;
  // Bytes to download: grows with every download list built and is never reset.
  virtual std::int64_t AllSize() const = 0;
  // Bytes of the listed files obtained so far, files complete before the download included.
  virtual std::int64_t CurDownloadSize() const = 0;
  // CurDownloadSize / AllSize, or 1 when there is nothing to download; above 1 when files were
  // already complete.
  virtual float Progress() const = 0;
  virtual const VersionCode& ClientVersion() const = 0;
  // The server's version once its version file has arrived; 0.0.0 before.
  virtual const VersionCode& SeverVersion() const = 0;
  virtual HotfixState State() const = 0;
  // Works out the client version and, with the hot update on, asks the server for its version. Every
  // start cancels all downloads first.
  virtual void StartVersionCheck() = 0;
  // Starts every download of the list built on CompareAssetVersion.
  virtual void StartDownload() = 0;
  virtual void Finish() = 0;
  // Forgets the download list; sizes and versions stay.
  virtual void Clear() = 0;
  // Attempts that have failed since the transfers last made headway, as of the last failure the
  // download module reported; 0 while they go well. For the launcher's network feedback.
  virtual int RetryCount() const { return 0; }
  // Bytes of the last download list's missing files that an earlier, interrupted run left in their
  // temporary files: they are resumed, not fetched again.
  virtual std::int64_t PartialSize() const { return 0; }
};

class HotFixModule final : public Singleton<HotFixModule>, public IHotFixModule, public IModule {
 public:
  // The reasons told to OnFail when the server's own files, or the commit of the new version, cannot
  // be used: the update cannot go on, and guessing a version from a damaged file would send the player
  // to the wrong outcome. The launcher offers to try again rather than a new package.
  static constexpr const char* BadServerVersion = "服务器版本文件无效";
  static constexpr const char* BadFileList = "版本文件清单无效";
  static constexpr const char* SaveFailed = "版本保存失败";
  // The file list's signature is missing or is not the publisher's: nothing is downloaded from it.
  static constexpr const char* BadListSignature = "版本文件清单签名无效";

  // Stops the downloads this module started, so that none reports to a module that has gone.
  ~HotFixModule() override;

  void Init(const std::any& intent = {}) override;
  void Dispose() override {}

  const DarozEzud::HotfixCallback& HotfixCallback() const override { return _hotfixCallback; }
  void SetHotfixCallback(DarozEzud::HotfixCallback callback) override { _hotfixCallback = std::move(callback); }
  const DarozEzud::OnFail& OnFail() const override { return _onFail; }
  void SetOnFail(DarozEzud::OnFail callback) override { _onFail = std::move(callback); }
  std::int64_t AllSize() const override { return _allSize; }
  std::int64_t CurDownloadSize() const override;
  float Progress() const override;
  const VersionCode& ClientVersion() const override { return _clientVersion; }
  const VersionCode& SeverVersion() const override { return _severVersion; }
  HotfixState State() const override { return _currentState; }
  void StartVersionCheck() override;
  void StartDownload() override;
  void Finish() override;
  void Clear() override;
  int RetryCount() const override { return _retryCount; }
  std::int64_t PartialSize() const override { return _partialSize; }

  // The number of units in the download list.
  int DownloadMaxCount() const { return static_cast<int>(_downloadList.size()); }

 private:
  friend class Singleton<HotFixModule>;
  HotFixModule() = default;

  void Report();
  void Fail(const std::string& reason);
  // A download of one of the records that describe the server's version (its list, the list's
  // signature, the delta index and its signature), from the server that gave the version text, capped.
  std::shared_ptr<DownloadUnit> PinnedUnit(const char* name, const std::string& url, const std::string& savePath,
                                           std::int64_t maxSize) const;
  // A failed attempt, for the retry count the launcher shows.
  void CountFailure(const DownloadUnit& failed);
  // A version file made headway.
  void OnVersionFileProgress();
  void CheckServerVersion();
  void OnServerVersion(DownloadUnit& unit);
  void DownloadFileList();
  void OnFileList(DownloadUnit& unit);
  // With a code-signing key the list counts only with the publisher's signature beside it.
  void DownloadListSignature();
  void OnListSignature();
  void RefuseList(const std::string& why);
  void BuildFromList();
  // Fetches the server version's delta index (and, with a code-signing key, its signature); every
  // outcome goes on to the download list, without deltas when the index cannot be used.
  void DownloadDeltaIndex();
  void DownloadDeltaSignature();
  void OnDeltaIndex();
  void GoWithoutDeltas(const std::string& why, bool warn);
  void BuildListNow();
  // Runs UpdateFiles of the file version module; a list it refuses fails the update and gives none.
  bool UpdateFiles(std::vector<std::shared_ptr<FileVersionData>>& files);
  std::vector<std::shared_ptr<DownloadUnit>> BuildDownloadList(const std::vector<std::shared_ptr<FileVersionData>>& files);
  std::shared_ptr<DownloadUnit> FileUnit(const FileVersionData& entry, const std::string& savePath);
  // The delta for `entry` from a base this device holds (its patch folder copy or the package's), when
  // the index offers one: the unit downloads the delta, its worker applies it to the base and its
  // completion stages the patched file.
  std::shared_ptr<DownloadUnit> DeltaUnit(const FileVersionData& entry, const std::string& staged);
  void OnDeltaComplete(DownloadUnit& unit, const FileVersionData& entry, const std::string& staged,
                       const ZstdDelta::Applied& applied);
  // The delta of `entry` cannot be used: the whole file is fetched in its place.
  void FetchWhole(DownloadUnit& unit, const FileVersionData& entry, const std::string& staged, const std::string& why);
  void OnFileComplete();
  void SaveVersion();
  // Moves the staged files into place, then the server's version file and list; named by the commit
  // record, so that a commit cut short is finished at the next start.
  void RollForward();
  // The version a commit under way puts in place: its record's, or the server version text's when the
  // record is damaged; none when neither is a version.
  static std::optional<VersionCode> CommittingVersion();
  // The new version's code was refused before the commit: the device stays on its version, which
  // starts, and the refused version is passed over.
  void KeepWorkingVersion(const std::string& why);
  // Where bundle `name` of the new version lies before its commit; empty when the list names none.
  std::string NewVersionFile(const std::string& name) const;

  DarozEzud::HotfixCallback _hotfixCallback;
  DarozEzud::OnFail _onFail;
  std::int64_t _allSize = 0;
  HotfixState _currentState = HotfixState::None;
  IFileVersionModule* _fileVersionModule = nullptr;
  VersionCode _clientVersion;
  VersionCode _severVersion;
  // Whether the client version came from the patch folder's version file (not the package's).
  bool _clientFromPatch = false;
  // Patch key -> where the new version's file lies until the commit (staged or already in place).
  std::map<std::string, std::string> _newFiles;
  int _downloadCount = 0;
  std::vector<std::shared_ptr<DownloadUnit>> _downloadList;
  std::map<std::string, std::int64_t> _downloadMap;
  int _retryCount = 0;
  std::int64_t _partialSize = 0;
  // The two version-file downloads of the current check, kept so that they can be stopped.
  std::shared_ptr<DownloadUnit> _versionUnit;
  std::shared_ptr<DownloadUnit> _fileListUnit;
  std::shared_ptr<DownloadUnit> _signatureUnit;
  std::shared_ptr<DownloadUnit> _deltaIndexUnit;
  std::shared_ptr<DownloadUnit> _deltaSignatureUnit;
  // The list's entries waiting for the delta index before the download list is built.
  std::vector<std::shared_ptr<FileVersionData>> _pendingFiles;
  bool _listPending = false;
  std::optional<DeltaIndex> _deltaIndex;
  // Delta files this download list uses (the rest of the delta folder is left over and goes).
  std::set<std::string> _deltaFiles;
  // Names whose delta was given up for the whole file, so that a delta fails over once.
  std::set<std::string> _wholeAfterDelta;
  // Bytes of the deltas given up for their whole files.
  std::int64_t _abandonedSize = 0;
};

}  // namespace DarozEzud
