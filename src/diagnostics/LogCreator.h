#pragma once
// Makes the sink the facade uses.
#include <memory>

#include "diagnostics/ILog.h"

namespace DarozEzud {

class LogCreator {
 public:
  // The file sink: code lines and event records in crash-safe mapped buffers flushed to dated files.
  static std::shared_ptr<ILog> Create();
};

}  // namespace DarozEzud
