/*
 * Builds a log stream's names and paths by joining strings, from the stream type and a log root;
 * no function here touches the disk, so a returned path need not exist.
 */
#include "diagnostics/LogFileUtil.h"

#include "host/platform/Application.h"
#include "util/Exceptions.h"

namespace DarozEzud {

namespace {

// Reached when a LogType holds no named value, such as 0. Being noreturn, it lets each caller end
// without a return after its switch.
[[noreturn]] void Unsupported() { throw NotSupportedException("未支持的日志类型"); }

}  // namespace

std::string LogFileUtil::LogDirector() { return Host::Application::persistentDataPath() + "/Logs"; }

std::string LogFileUtil::GetMMFileMapName(LogType type) {
  switch (type) {
    case LogType::Code:
      return "code";
    case LogType::Event:
      return "event";
  }
  Unsupported();
}

std::string LogFileUtil::GetFileDirector(LogType type, const std::string& logRoot) {
  switch (type) {
    case LogType::Code:
      return logRoot + "/Codes";
    case LogType::Event:
      return logRoot + "/Events";
  }
  Unsupported();
}

std::string LogFileUtil::GetMemoryPath(LogType type, const std::string& logRoot) {
  switch (type) {
    case LogType::Code:
      return logRoot + "/codelogmemory.bytes";
    case LogType::Event:
      return logRoot + "/eventlogmemory.bytes";
  }
  Unsupported();
}

std::string LogFileUtil::GetCopyFilePath(LogType type, const std::string& file, const std::string& logRoot) {
  return GetFileDirector(type, logRoot) + "/" + file + ".bytes";
}

// For root "/r" and Code this gives "/r/codelogmemory.bytes.flush"; an unsupported type already
// raises inside GetMemoryPath.
std::string LogFileUtil::GetFlushJournalPath(LogType type, const std::string& logRoot) {
  return GetMemoryPath(type, logRoot) + ".flush";
}

}  // namespace DarozEzud
