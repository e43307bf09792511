#pragma once
// The component on the persistent "Root" object: it owns the framework and forwards the engine's
// frame loop, pause and quit events to it until it is disposed.
#include <memory>

#include "core/Framework.h"
#include "host/scene/Behaviour.h"

namespace DarozEzud {

class Launch : public Host::Behaviour {
 public:
  // Creates the framework, instantiates the application object under the root and keeps the root
  // alive across scene changes.
  void Init();
  void Load();
  // Once only; afterwards every forwarded event is ignored.
  void Dispose();

  Framework* framework() const { return _framework.get(); }

 protected:
  void Update() override;
  void LateUpdate() override;
  void OnApplicationPause(bool pause) override;
  void OnApplicationQuit() override;

 private:
  template <class F>
  void Forward(F&& call);

  std::unique_ptr<Framework> _framework;
  bool _dispose = false;
};

}  // namespace DarozEzud
