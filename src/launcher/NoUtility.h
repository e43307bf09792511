#pragma once
// Opens the launcher's standard prompts.
#include <functional>

namespace Velk::NoHotFix {

class NoUtility {
 public:
  // The network prompt: OK waits for the network to come back, then runs `okAction`.
  static void NoNetworkTip(std::function<void()> okAction, std::function<void()> cancleAction);
};

}  // namespace Velk::NoHotFix
