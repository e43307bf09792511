#pragma once
// Makes the writer of a log stream, with the stream's directory in place.
#include <memory>
#include <string>

#include "diagnostics/ILogWritable.h"
#include "diagnostics/LogFileUtil.h"

namespace DarozEzud {

class LogWriterFactory {
 public:
  // A type other than Code or Event raises NotSupportedException "未支持的日志类型".
  static std::unique_ptr<ILogWritable> Create(LogType type, const std::string& logRoot = LogFileUtil::LogDirector());
};

}  // namespace DarozEzud
