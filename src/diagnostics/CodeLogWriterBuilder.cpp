/*
 * Creates the code stream's buffer file, then the writer that takes it over.
 */
#include "diagnostics/CodeLogWriterBuilder.h"

#include "diagnostics/CodeLogWriter.h"
#include "diagnostics/LogFileUtil.h"

namespace DarozEzud {

void CodeLogWriterBuilder::BuildMMFile() {
  _mmfile = std::make_unique<MMFile>(LogFileUtil::GetMemoryPath(LogType::Code, _logRoot),
                                     LogFileUtil::GetMMFileMapName(LogType::Code), LogFileUtil::LogMemorySize);
}

// Needs BuildMMFile first on each run, since the move leaves _mmfile null.
void CodeLogWriterBuilder::BuildLogWriter() {
  _writer = std::make_unique<CodeLogWriter>(_formatter, std::move(_mmfile), _logRoot);
}

}  // namespace DarozEzud
