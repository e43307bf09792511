#pragma once
// Builds the code stream's writer over its buffer file.
#include "diagnostics/LogWriterBuilder.h"

namespace DarozEzud {

class CodeLogWriterBuilder : public LogWriterBuilder {
 public:
  using LogWriterBuilder::LogWriterBuilder;
  void BuildMMFile() override;
  void BuildLogWriter() override;
};

}  // namespace DarozEzud
