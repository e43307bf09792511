#pragma once
// Makes the sink the facade uses.
#include <memory>

#include "diagnostics/ILog.h"

namespace DarozEzud {

class LogCreator {
 public:
  // The console sink until the file sink joins the framework.
  static std::shared_ptr<ILog> Create();
};

}  // namespace DarozEzud
