/*
 * Creates the stream's directory, then picks the builder for the log type and lets the director
 * assemble the writer.
 */
#include "diagnostics/LogWriterFactory.h"

#include "diagnostics/CodeLogWriterBuilder.h"
#include "diagnostics/EventLogWriterBuilder.h"
#include "diagnostics/LogFileManager.h"
#include "diagnostics/LogWriterDirector.h"
#include "util/Exceptions.h"

namespace DarozEzud {

std::unique_ptr<ILogWritable> LogWriterFactory::Create(LogType type, const std::string& logRoot) {
  LogFileManager::ExistOrCreate(LogFileUtil::GetFileDirector(type, logRoot));
  switch (type) {
    case LogType::Code: {
      // The builder may live on the stack: the finished writer is moved out of it before it is
      // destroyed.
      CodeLogWriterBuilder builder(logRoot);
      return LogWriterDirector::Construct(builder);
    }
    case LogType::Event: {
      EventLogWriterBuilder builder(logRoot);
      return LogWriterDirector::Construct(builder);
    }
  }
  throw NotSupportedException("未支持的日志类型");
}

}  // namespace DarozEzud
