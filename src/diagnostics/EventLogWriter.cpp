/*
 * Builds the event stream's JSON line in the scratch the caller passes in, while the constructor
 * just ties the shared writer to the event stream.
 */
#include "diagnostics/EventLogWriter.h"

namespace DarozEzud {

EventLogWriter::EventLogWriter(std::shared_ptr<ILogFileFormatting> formatter, std::unique_ptr<MMFile> mmfile,
                               std::string logRoot)
    : LogWriter(LogType::Event, std::move(formatter), std::move(mmfile), std::move(logRoot)) {}

std::string_view EventLogWriter::Formatting(LogLineScratch& line, std::string_view type, std::string_view id, const LogEventData* data) {
  line.json.Begin();
  line.json.CloseRaw(
      line.clock.Write(line.json.OpenRaw("event_time", LogTimeText::kLength), std::chrono::system_clock::now()));
  line.json.Member("event_type", type);
  line.json.Member("event_id", id);
  // Without data the record ends after its three fixed members.
  if (data) {
    for (const auto& [key, value] : data->info) {
      // Assign restarts the reused name for each pair: type "shop", id "open" and key "item" give
      // "extra.shop.open.item".
      line.name.assign("extra.").append(type).append(".").append(id).append(".").append(key);
      line.json.EscapedMember(line.name, value);
    }
  }
  return line.json.End();
}

}  // namespace DarozEzud
