#include "diagnostics/CodeLogWriter.h"

namespace DarozEzud {

CodeLogWriter::CodeLogWriter(std::shared_ptr<ILogFileFormatting> formatter, std::unique_ptr<MMFile> mmfile,
                             std::string logRoot)
    : LogWriter(LogType::Code, std::move(formatter), std::move(mmfile), std::move(logRoot)) {}

std::string_view CodeLogWriter::Formatting(std::string_view level, std::string_view /*id*/,
                                           const std::string_view* msg) {
  jsondata.Begin();
  _clock.Append(jsondata.OpenString("client_time"));
  jsondata.CloseString();
  jsondata.Member("log_level", level);
  if (msg) {
    jsondata.Member("log_info", *msg);
  } else {
    jsondata.NullMember("log_info");
  }
  return jsondata.End();
}

}  // namespace DarozEzud
