#pragma once
// Builds the event stream's writer over its buffer file.
#include "diagnostics/LogWriterBuilder.h"

namespace DarozEzud {

class EventLogWriterBuilder : public LogWriterBuilder {
 public:
  using LogWriterBuilder::LogWriterBuilder;
  void BuildMMFile() override;
  void BuildLogWriter() override;
};

}  // namespace DarozEzud
