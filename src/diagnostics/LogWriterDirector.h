#pragma once
// Runs a writer builder's steps in their order: buffer, formatter, writer.
#include <memory>

#include "diagnostics/LogWriterBuilder.h"

namespace DarozEzud {

class LogWriterDirector {
 public:
  static std::unique_ptr<ILogWritable> Construct(LogWriterBuilder& builder);
};

}  // namespace DarozEzud
