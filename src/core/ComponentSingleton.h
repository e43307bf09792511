#pragma once
// Base of components that exist once: the first one created becomes the instance, later ones remove
// themselves (the component only, not its object).
#include <string>
#include <typeinfo>

#include "host/scene/Behaviour.h"
#include "host/platform/Console.h"
#include "host/platform/StackTrace.h"

namespace DarozEzud {

template <class T>
class ComponentSingleton : public Host::Behaviour {
 public:
  // The registered component, or null with a console error when none exists yet.
  static T* Inst() {
    if (!_instance) {
      Host::Console::LogError("Inst not Load:" + Host::Demangle(typeid(T).name()));
      return nullptr;
    }
    return _instance;
  }

 protected:
  virtual void Init() {}
  virtual void Dispose() {}

  void Awake() override {
    if (_instance) {
      Host::Destroy(Host::Ref<Host::Component>(this));
      return;
    }
    _instance = static_cast<T*>(this);
    Init();
  }

  void OnApplicationQuit() override {
    if (_instance == this) {
      Dispose();
      _instance = nullptr;
    }
  }

  // A destroyed instance must not stay registered: Inst() would hand out a dead component.
  void OnDestroy() override {
    if (_instance == this) _instance = nullptr;
  }

 private:
  static inline T* _instance = nullptr;
};

}  // namespace DarozEzud
