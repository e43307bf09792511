/*
 * GetProduct moves the writer out, so the builder holds none once Construct returns.
 */
#include "diagnostics/LogWriterDirector.h"

namespace DarozEzud {

std::unique_ptr<ILogWritable> LogWriterDirector::Construct(LogWriterBuilder& builder) {
  builder.BuildMMFile();
  builder.BuildFormater();
  builder.BuildLogWriter();
  return builder.GetProduct();
}

}  // namespace DarozEzud
