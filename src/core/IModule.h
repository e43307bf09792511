#pragma once
// The interfaces the framework and game code drive modules through.
#include <any>

namespace DarozEzud {

// A module with an explicit start and end. The framework passes an empty intent.
class IModule {
 public:
  virtual ~IModule() = default;
  virtual void Init(const std::any& intent) = 0;
  virtual void Dispose() = 0;
};

// Stepped once per frame with the elapsed whole milliseconds.
class IUpdate {
 public:
  virtual ~IUpdate() = default;
  virtual void Update(int elapse) = 0;
};

class ILateUpdate {
 public:
  virtual ~ILateUpdate() = default;
  virtual void LateUpdate() = 0;
};

class IClear {
 public:
  virtual ~IClear() = default;
  virtual void Clear() = 0;
};

class IRelease {
 public:
  virtual ~IRelease() = default;
  virtual void Release() = 0;
};

}  // namespace DarozEzud
