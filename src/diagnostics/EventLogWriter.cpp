/*
 * Turns one event into a flat JSON record: time, type and id first, then the info pairs under
 * prefixed names.
 */
#include "diagnostics/EventLogWriter.h"

namespace DarozEzud {

EventLogWriter::EventLogWriter(std::shared_ptr<ILogFileFormatting> formatter, std::unique_ptr<MMFile> mmfile,
                               std::string logRoot)
    : LogWriter(LogType::Event, std::move(formatter), std::move(mmfile), std::move(logRoot)) {}

std::string_view EventLogWriter::Formatting(std::string_view type, std::string_view id, const LogEventData* data) {
  jsondata.Begin();
  jsondata.CloseRaw(
      _clock.Write(jsondata.OpenRaw("event_time", LogTimeText::kLength), std::chrono::system_clock::now()));
  jsondata.Member("event_type", type);
  jsondata.Member("event_id", id);
  // Null data leaves just the three leading members.
  if (data) {
    for (const auto& [key, value] : data->info) {
      // Type "shop", id "buy" and key "price" give "extra.shop.buy.price"; assign drops the
      // previous name.
      _name.assign("extra.").append(type).append(".").append(id).append(".").append(key);
      jsondata.EscapedMember(_name, value);
    }
  }
  return jsondata.End();
}

}  // namespace DarozEzud
