#pragma once
// The form POSTs in flight: one multi handle of the HTTP client, stepped once a frame by the host loop
// on the main thread, with every request tied to the scene component that owns it (the request ends
// silently when that component is destroyed first).
#include <map>
#include <memory>
#include <string>

#include "host/scene/Behaviour.h"
#include "host/scene/Ref.h"
#include "net/IHttpModule.h"

namespace DarozEzud {

class AsyncPostRunner {
 public:
  AsyncPostRunner();
  // Requests still in flight are dropped without a call.
  ~AsyncPostRunner();
  AsyncPostRunner(const AsyncPostRunner&) = delete;
  AsyncPostRunner& operator=(const AsyncPostRunner&) = delete;

  // Main thread, with a player running. `timeOutSeconds` 0 means no limit.
  void Start(Host::Ref<Host::Behaviour> owner, const std::string& url, const IHttpModule::FormFields& param,
             IHttpModule::ReceiveHandle receiveHandle, IHttpModule::PostErrorHandle errorHandle, int timeOutSeconds);

  // Requests started and not yet finished or dropped.
  std::size_t PendingCount() const;

 private:
  struct State;
  std::shared_ptr<State> _state;
};

}  // namespace DarozEzud
