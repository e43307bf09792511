#pragma once
// Downloads files over HTTP into local paths, several at once on worker threads, with resumption,
// digest checks, endless retries and per-file callbacks on the main thread.
#include <memory>

#include "core/IModule.h"
#include "net/DownloadUnit.h"

namespace DarozEzud {

class IDownloadModule : public IModule {
 public:
  // Queues the unit for a worker; callable from any thread. Every call makes a new task.
  virtual void DownloadAsync(std::shared_ptr<DownloadUnit> unit) = 0;
  // Up to three attempts on the calling thread, without callbacks; true when the file is in place.
  virtual bool DownloadSync(std::shared_ptr<DownloadUnit> unit) = 0;
  // Sets the unit's stop flag; a running transfer stops at its next chunk.
  virtual void StopDownload(const std::shared_ptr<DownloadUnit>& unit) = 0;
  // Stops every unit that is queued, running or waiting for its completion report.
  virtual void StopAll() = 0;
};

}  // namespace DarozEzud
