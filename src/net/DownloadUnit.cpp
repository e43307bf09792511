/*
 * Forwards each call to the DownloadModule instance through shared_from_this(), so a
 * std::shared_ptr must already own the unit.
 */
#include "net/DownloadUnit.h"

#include "net/DownloadModule.h"

namespace DarozEzud {

void DownloadUnit::StartAsync() { DownloadModule::Inst().DownloadAsync(shared_from_this()); }

void DownloadUnit::StartSync() { DownloadModule::Inst().DownloadSync(shared_from_this()); }

void DownloadUnit::Stop() { DownloadModule::Inst().StopDownload(shared_from_this()); }

}  // namespace DarozEzud
