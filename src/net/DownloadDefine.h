#pragma once
// The sizes and time-outs shared by the blocking HTTP requests and the download tasks, and the states
// a download task goes through.
#include <cstdint>

namespace DarozEzud {

class DownloadDefine {
 public:
  // Read buffer of a download, bytes.
  static constexpr std::int32_t DownloadLen = 16384;
  // Reserved for reading files to digest them.
  static constexpr std::int32_t Md5ReadLen = 16384;
  // Until the response arrives, ms.
  static constexpr std::int32_t TimeOut = 10000;
  // Longest wait for more data once the response has begun, ms.
  static constexpr std::int32_t TimeOutWait = 7000;
  // Most worker threads the download module keeps.
  static constexpr std::int32_t MAX_TASK_COUNT = 20;
};

enum class DownloadTaskState : std::int32_t {
  None = 0,      // not running, or the attempt was stopped by the unit's stop flag
  ReadSize = 1,  // finding the file size
  Download = 2,  // transferring
  Md5 = 3,       // checking the digest
  Complete = 4,  // the file is in place and verified
  Error = 5,     // the attempt failed; the task's Error holds the reason
};

const char* DownloadTaskStateName(DownloadTaskState state);

}  // namespace DarozEzud
