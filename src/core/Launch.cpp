#include "core/Launch.h"

#include "diagnostics/Log.h"
#include "host/scene/GameObject.h"
#include "host/scene/Scene.h"
#include "util/Exceptions.h"

namespace DarozEzud {

void Launch::Init() {
  _framework = std::make_unique<Framework>();
  _framework->LoadApp(transform());
  Host::DontDestroyOnLoad(gameObject());
}

void Launch::Load() {
  if (!_framework) throw InvalidOperationException("Launch.Load before Launch.Init");
  _framework->Load();
}

void Launch::Dispose() {
  if (_dispose) return;
  _dispose = true;
  if (_framework) _framework->Dispose();
}

// An error raised while the application shuts down is swallowed; any other reaches the engine, which
// reports it and goes on with the next frame.
template <class F>
void Launch::Forward(F&& call) {
  if (_dispose || !_framework) return;
  try {
    call(*_framework);
  } catch (...) {
    if (_dispose) return;
    throw;
  }
}

void Launch::Update() {
  Forward([](Framework& framework) { framework.Update(); });
}

void Launch::LateUpdate() {
  Forward([](Framework& framework) { framework.LateUpdate(); });
}

void Launch::OnApplicationPause(bool pause) {
  Forward([pause](Framework& framework) { framework.OnApplicationPause(pause); });
}

void Launch::OnApplicationQuit() {
  Dispose();
  Log::Dispose();
}

}  // namespace DarozEzud
