/*
 * Each call puts a new LogFileFormatter in place for the writer step.
 */
#include "diagnostics/LogWriterBuilder.h"

#include "diagnostics/LogFileFormatter.h"

namespace DarozEzud {

void LogWriterBuilder::BuildFormater() { _formatter = std::make_shared<LogFileFormatter>(); }

}  // namespace DarozEzud
