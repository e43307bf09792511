/*
 * Creates the event stream's buffer file, then hands it to a new writer.
 */
#include "diagnostics/EventLogWriterBuilder.h"

#include "diagnostics/EventLogWriter.h"
#include "diagnostics/LogFileUtil.h"

namespace DarozEzud {

void EventLogWriterBuilder::BuildMMFile() {
  _mmfile = std::make_unique<MMFile>(LogFileUtil::GetMemoryPath(LogType::Event, _logRoot),
                                     LogFileUtil::GetMMFileMapName(LogType::Event), LogFileUtil::LogMemorySize);
}

// Run BuildMMFile before each call, because the writer takes ownership of _mmfile.
void EventLogWriterBuilder::BuildLogWriter() {
  _writer = std::make_unique<EventLogWriter>(_formatter, std::move(_mmfile), _logRoot);
}

}  // namespace DarozEzud
