/*
 * Builds each code-log record as one JSON object in the scratch passed in, stamped with the time
 * of formatting rather than a time given by the caller.
 */
#include "diagnostics/CodeLogWriter.h"

namespace DarozEzud {

CodeLogWriter::CodeLogWriter(std::shared_ptr<ILogFileFormatting> formatter, std::unique_ptr<MMFile> mmfile,
                             std::string logRoot)
    : LogWriter(LogType::Code, std::move(formatter), std::move(mmfile), std::move(logRoot)) {}

std::string_view CodeLogWriter::Formatting(LogLineScratch& line, std::string_view level, std::string_view /*id*/,
                                           const std::string_view* msg) {
  line.json.Begin();
  line.json.CloseRaw(
      line.clock.Write(line.json.OpenRaw("client_time", LogTimeText::kLength), std::chrono::system_clock::now()));
  line.json.Member("log_level", level);
  // A null message becomes a JSON null, which keeps it distinct from an empty one.
  if (msg) {
    line.json.Member("log_info", *msg);
  } else {
    line.json.NullMember("log_info");
  }
  return line.json.End();
}

}  // namespace DarozEzud
