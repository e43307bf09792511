#pragma once
// Where the log streams keep their buffers and flushed files. The log root defaults to "Logs" under the
// application's persistent data directory; every path can also be taken for another root (tools, tests).
#include <string>

#include "diagnostics/LogLevel.h"

namespace DarozEzud {

class LogFileUtil {
 public:
  // Size of each stream's buffer file, header included.
  static constexpr int LogMemorySize = 1048576;

  // The log root: the persistent data directory + "/Logs".
  static std::string LogDirector();

  // "code" or "event".
  static std::string GetMMFileMapName(LogType type);
  // The stream's directory of flushed files: root/Codes or root/Events.
  static std::string GetFileDirector(LogType type, const std::string& logRoot = LogDirector());
  // The stream's buffer file: root/codelogmemory.bytes or root/eventlogmemory.bytes.
  static std::string GetMemoryPath(LogType type, const std::string& logRoot = LogDirector());
  // A flushed file of the stream: its directory + "/" + file + ".bytes".
  static std::string GetCopyFilePath(LogType type, const std::string& file, const std::string& logRoot = LogDirector());
  // The note a writer leaves while it copies into a flushed file: the buffer file's path + ".flush".
  static std::string GetFlushJournalPath(LogType type, const std::string& logRoot = LogDirector());
};

}  // namespace DarozEzud
