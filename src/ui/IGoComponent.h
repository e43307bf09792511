#pragma once
// The marker of the framework's UI components, by which game code recognises them among an object's
// components.
namespace DarozEzud {

class IGoComponent {
 public:
  virtual ~IGoComponent() = default;
};

}  // namespace DarozEzud
