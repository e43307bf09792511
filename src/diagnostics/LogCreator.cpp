#include "diagnostics/LogCreator.h"

#include "diagnostics/ConsoleLog.h"

namespace DarozEzud {

std::shared_ptr<ILog> LogCreator::Create() { return std::make_shared<ConsoleLog>(); }

}  // namespace DarozEzud
