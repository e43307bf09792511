/*
 * Drives the application through its AppStatus. A start builds a root object and initialises its
 * Launch; a close disposes that Launch, destroys the component and asks the engine to quit.
 * _status decides which requests are acted on, and Load needs a start to have run first.
 */
#include "core/AppManager.h"

#include "diagnostics/Log.h"
#include "host/platform/Application.h"
#include "host/scene/GameObject.h"
#include "host/assets/Resources.h"
#include "util/Exceptions.h"

namespace DarozEzud {

void AppManager::Restart() {
  switch (_status) {
    case AppStatus::Closed:
      DoStart([this] { _status = AppStatus::Started; });
      break;
    case AppStatus::Started:
      // Holds until DoStart calls back, so a Restart made while Launch::Init runs returns at once
      // and a Close only logs.
      _status = AppStatus::Restarting;
      DoStart([this] { _status = AppStatus::Started; });
      break;
    case AppStatus::Restarting:
    case AppStatus::Closing:
      break;
  }
}

void AppManager::DoStart(const std::function<void()>& onComplete) {
  auto root = Host::GameObject::Create("Root");
  _launch = root->AddComponent<Launch>();
  _launch->Init();
  if (onComplete) onComplete();
}

void AppManager::Load() {
  if (!_launch) throw InvalidOperationException("AppManager.Load before the application started");
  _launch->Load();
}

void AppManager::Close() {
  switch (_status) {
    case AppStatus::Started:
      _status = AppStatus::Closing;
      Shutdown();
      break;
    case AppStatus::Restarting:
    case AppStatus::Closing:
      DZ_LOG_FATAL("AppManager::Close  App正在关闭中");
      break;
    case AppStatus::Closed:
      DZ_LOG_FATAL("AppManager::Close  App还未启动...");
      break;
  }
}

void AppManager::Shutdown() {
  _status = AppStatus::Closed;
  // Must precede Dispose, which destroys the component and drops the reference needed to reach the
  // framework.
  if (_launch) _launch->Dispose();
  Dispose();
  Host::Application::Quit();
}

void AppManager::Dispose() {
  if (_launch) Host::Destroy(_launch);
  _launch = nullptr;
  Host::GC::Collect();
}

}  // namespace DarozEzud
