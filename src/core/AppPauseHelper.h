#pragma once
// The listeners told when the application is paused or resumed, in the order they were added.
// Main thread only.
#include <memory>
#include <optional>
#include <vector>

namespace DarozEzud {

class IAppPauseListner {
 public:
  virtual ~IAppPauseListner() = default;
  virtual void ListenPause(bool pause) = 0;
};

class AppPauseHelper {
 public:
  static void Init();
  // InvalidOperationException before Init (there is no list to add to).
  static void Add(std::shared_ptr<IAppPauseListner> listner);
  // Calls each listener in order; an error stops the walk and reaches the caller. Listeners added
  // during the walk are told from the next notification on.
  static void Notify(bool pause);
  static void Dispose();

 private:
  static std::optional<std::vector<std::shared_ptr<IAppPauseListner>>> _listnerList;
};

}  // namespace DarozEzud
