#pragma once
// The code stream's writer: one record per text line, {"client_time":...,"log_level":...,"log_info":...}.
#include "diagnostics/LogWriter.h"

namespace DarozEzud {

class CodeLogWriter : public LogWriter<std::string_view> {
 public:
  CodeLogWriter(std::shared_ptr<ILogFileFormatting> formatter, std::unique_ptr<MMFile> mmfile, std::string logRoot);

 protected:
  // `level` is the level name; `id` is not used.
  std::string_view Formatting(LogLineScratch& line, std::string_view level, std::string_view id, const std::string_view* msg) override;
};

}  // namespace DarozEzud
