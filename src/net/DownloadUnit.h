#pragma once
// What a caller fills in to download one file: where from, where to, the expected size and digest, and
// the callbacks, which run on the main thread. Units are shared between the caller and the download
// module's queues, so they live in a std::shared_ptr (make them with std::make_shared).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace DarozEzud {

class DownloadUnit;

using DownloadErrorHandle = std::function<void(DownloadUnit& downloadUnit, const std::string& msg)>;
using DownloadProgressHandle = std::function<void(DownloadUnit& downloadUnit, int curSize, int allSize)>;
using DownloadCompleteHandle = std::function<void(DownloadUnit& downloadUnit)>;

class DownloadUnit : public std::enable_shared_from_this<DownloadUnit> {
 public:
  // Passed back to the caller (the hot-update module keys its progress by it).
  std::string Name;
  // Below a configured resource server, the task moves it onto the server in use before each attempt
  // (ResServerList), so after a completion it names the server the file came from.
  std::string DownUrl;
  // The file must come from the server DownUrl names: a version's file list from the server that
  // gave the version text, since another server may hold another version.
  bool StayOnServer = false;
  // The final path; the bytes arrive in SavePath + ".temp" first.
  std::string SavePath;
  // Expected size in bytes; 0 or less makes the task ask the server first. The task stores what the
  // server says here.
  std::atomic<std::int32_t> Size{0};
  // Most bytes a file without a known Size may have (a server's version text or file list): a larger
  // declared size or a body that grows past it fails the attempt and its temp file goes. 0 or less:
  // no limit. A known Size is a limit of its own.
  std::int64_t MaxSize = 0;
  // Expected digest, 32 lower-case hexadecimal digits; empty means no check.
  std::string Md5;
  // Set by the stop operations and once completion has been reported. A stopped unit handed over again
  // is dropped unless the caller clears the flag first.
  std::atomic<bool> IsStop{false};
  // Attempts made since the unit was handed over, as of its last failure; written by the worker that
  // ran the attempt. The caller's error handler reads it to say how often a file has been tried.
  std::atomic<std::int32_t> FailedTries{0};
  // Carried for the caller; the module never touches them.
  bool IsPause = false;
  float Speed = 0;
  DownloadErrorHandle ErrorHandle;
  DownloadProgressHandle ProgressHandle;
  DownloadCompleteHandle CompleteHandle;
  // Runs on the worker thread once the file is complete and its digest matched, before the completion
  // is reported on the main thread: work on the file that would stall a frame (applying a delta). It
  // keeps its own result for the completion handler; a failure it raises is logged and the completion
  // is still reported.
  DownloadCompleteHandle FinishOnWorker;

  // Hands the unit to DownloadModule::Inst() to run on a worker.
  void StartAsync();
  // Downloads on the calling thread; the result is dropped.
  void StartSync();
  void Stop();
};

}  // namespace DarozEzud
