/*
 * Turns one text line into a JSON record, built in the writer's jsondata between Begin and End.
 */
#include "diagnostics/CodeLogWriter.h"

namespace DarozEzud {

CodeLogWriter::CodeLogWriter(std::shared_ptr<ILogFileFormatting> formatter, std::unique_ptr<MMFile> mmfile,
                             std::string logRoot)
    : LogWriter(LogType::Code, std::move(formatter), std::move(mmfile), std::move(logRoot)) {}

std::string_view CodeLogWriter::Formatting(std::string_view level, std::string_view /*id*/,
                                           const std::string_view* msg) {
  jsondata.Begin();
  // The clock writes the time straight into the opened member, and its result closes it.
  jsondata.CloseRaw(
      _clock.Write(jsondata.OpenRaw("client_time", LogTimeText::kLength), std::chrono::system_clock::now()));
  jsondata.Member("log_level", level);
  // A null msg is written as a null member, not as empty text.
  if (msg) {
    jsondata.Member("log_info", *msg);
  } else {
    jsondata.NullMember("log_info");
  }
  return jsondata.End();
}

}  // namespace DarozEzud
