#pragma once
// The client library's process-wide set-up, made once before the first handle of any thread.
namespace DarozEzud {

void EnsureCurlGlobal();

}  // namespace DarozEzud
