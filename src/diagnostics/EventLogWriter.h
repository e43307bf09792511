#pragma once
// The event stream's writer: {"event_time":...,"event_type":...,"event_id":...} followed by one member
// "extra.<type>.<id>.<key>" per info pair, in the record's order.
#include "diagnostics/LogWriter.h"

namespace DarozEzud {

class EventLogWriter : public LogWriter<LogEventData> {
 public:
  EventLogWriter(std::shared_ptr<ILogFileFormatting> formatter, std::unique_ptr<MMFile> mmfile, std::string logRoot);

 protected:
  std::string_view Formatting(LogLineScratch& line, std::string_view type, std::string_view id, const LogEventData* data) override;
};

}  // namespace DarozEzud
