#pragma once
// One hand-over of a download unit: the attempts to get its file into place, each a size probe, a
// transfer into the temp file (resumed from what it already holds) and a digest check, with one
// refetch in the same attempt when the digest does not match.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/DownloadDefine.h"
#include "net/DownloadUnit.h"
#include "net/FolderIndex.h"
#include "net/IHttpModule.h"
#include "util/Md5Digest.h"
#include "util/FileStream.h"

namespace DarozEzud {

class DownloadTask {
 public:
  // Takes the HTTP module instance.
  explicit DownloadTask(std::shared_ptr<DownloadUnit> unit);
  DownloadTask(const DownloadTask&) = delete;
  DownloadTask& operator=(const DownloadTask&) = delete;

  const std::shared_ptr<DownloadUnit> Unit;
  // Bytes of the file obtained so far in the current attempt (a resumed transfer starts at the bytes
  // the temp file already held).
  std::atomic<std::int32_t> CurSize{0};
  // The file size progress is reported against: the unit's Size after the size probe.
  std::atomic<std::int32_t> AllSize{0};
  // Attempts since the task was created or last reset.
  std::atomic<std::int32_t> TryCount{0};
  std::atomic<DownloadTaskState> State{DownloadTaskState::None};
  // Why the last attempt failed. Written by the thread running the attempt.
  std::string Error;
  // Kept for game code written against it; the module never sets or reads it.
  bool IsWriting = false;

  // One attempt, on the calling thread; it ends in Complete, Error, or None when the unit was stopped.
  // With `checkLater`, a file with a digest to match that is not yet vouched for (written through the
  // temp file or from memory, or found in place) is left unchecked, unless its unit has a FinishOnWorker:
  // the attempt ends in Md5 and AcceptDigest ends it, with a digest taken beside other files'.
  // With `folders`, the files it lists as missing are not looked up.
  void Run(bool checkLater = false, FolderIndex* folders = nullptr);
  // Ends an attempt that Run left in Md5, with the digest of the file at SavePath (empty when it could
  // not be read): Complete when it matches. Otherwise the file is deleted and the attempt goes on with
  // one more transfer and an immediate check when the task next runs, as a check within the attempt
  // would have done; false then.
  bool AcceptDigest(const std::string& actual);
  // The bytes of a file gathered in memory that Run put in place and left for its check, kept until
  // AcceptDigest; empty for any other file.
  std::span<const std::uint8_t> PlacedBytes() const { return _gathered; }
  // Back to a fresh task: state None, no attempts counted, no error, no held temp-file stream. The
  // main thread asks for it while the task may be running on a worker, so it takes effect when the
  // next attempt begins and never disturbs one that is under way.
  void Reset();
  // True on the attempts whose failure is reported: the 3rd, 10th and 100th.
  bool IsNeedErrorCall() const;
  // Does nothing: a download is stopped through its unit (DownloadUnit::Stop), whose flag reaches the
  // task in the queue, in its size probe and in its transfer alike.
  void Stop() {}
  // Closes the temp-file stream a stopped transfer left open.
  void CloseStream() { fs.reset(); }
  // Counts one more failed attempt in a row and returns the count, which starts again when
  // `completions` differs from its value at the last failure. Reset leaves it alone: reporting a
  // failure does not make the server answer.
  int CountFailure(std::uint64_t completions) {
    if (completions != _completionsAtFailure) _failuresInARow = 0;
    _completionsAtFailure = completions;
    return ++_failuresInARow;
  }

 private:
  bool ReadSize();
  // With `checkLater` a file written to disk is not hashed as it arrives; with `folders` the files
  // it lists as missing are not looked up.
  bool Transfer(bool checkLater = false, FolderIndex* folders = nullptr);
  bool CheckMd5();
  void FailTransfer(const std::string& message, const std::string& tempPath);
  // Puts the unit's URL on the resource server in use, unless it must stay where it is.
  void FollowServerInUse();
  // The temp file, resumed or new (its folder made when missing), unshared.
  static std::unique_ptr<FileStream> OpenTemp(const std::string& temp);
  void ReleaseGathered();
  // Puts the whole of a file gathered in memory at `savePath`: made unnamed and named once whole, or,
  // for a file with a digest to match (`checked`), made at its name and written in one call, since a
  // file that a crash cut short there fails its digest when it is next found in place.
  static void WriteInPlace(const std::string& savePath, std::span<const std::uint8_t> bytes, bool checked);

  IHttpModule& _httpModule;
  // The temp file while a transfer is under way, and after a stop until the transfer resumes.
  std::unique_ptr<FileStream> fs;
  std::atomic<bool> _resetRequested{false};
  // A later check found the file wrong: the attempt goes on when the task next runs.
  bool _refetch = false;
  // The unit's size came from the server, not from the caller: it is asked again on every attempt,
  // since the file may have changed since (a version text published anew grows by a digit).
  bool _sizeProbed = false;
  // The attempt's failure was one another server may not share (a connection failure or a 5xx).
  bool _failureMovesServer = false;
  // Files up to this size with nothing to resume are gathered in memory and written in one step.
  static constexpr std::int32_t kGatherLimit = 64 * 1024;
  // The bytes of such a file while it arrives, and until its check when that is left for later.
  std::vector<std::uint8_t> _gathered;
  // The digest of the bytes a transfer put in place, taken as they arrived; `_digestReady` while it
  // describes the file at SavePath.
  Md5Digest _digest;
  std::string _digestHex;
  bool _digestReady = false;
  // Kept by the download module under its lock.
  int _failuresInARow = 0;
  std::uint64_t _completionsAtFailure = 0;
};

}  // namespace DarozEzud
