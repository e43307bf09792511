/*
 * Chooses FileLog with its default root as the facade's sink.
 */
#include "diagnostics/LogCreator.h"

#include "diagnostics/FileLog.h"

namespace DarozEzud {

std::shared_ptr<ILog> LogCreator::Create() { return std::make_shared<FileLog>(); }

}  // namespace DarozEzud
