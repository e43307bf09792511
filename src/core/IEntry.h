#pragma once
// The game's entry object: it receives the frame loop once the hot-updated code is loaded.
namespace DarozEzud {

class IEntry {
 public:
  virtual ~IEntry() = default;
  virtual void Init() = 0;
  virtual void Start() = 0;
  virtual void Update(int elapse) = 0;
  // The late-update time accumulated since the previous rendered frame, in milliseconds.
  virtual void LateUpdate(int elapse) = 0;
  virtual void LostFocus(bool pause) = 0;
  virtual void Dispose() = 0;
};

}  // namespace DarozEzud
