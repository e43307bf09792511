#pragma once
// The launcher's front of the channel entry: starts it and hands it the launcher's callbacks. Each
// InitSDK makes a new entry, which replaces the one before.
#include <memory>

#include "sdk/IChannelEntry.h"

namespace Velk::NoHotFix {

class SDKService {
 public:
  static void InitSDK();
  // Replace the entry's callback. Without an entry (before InitSDK) the action is dropped with an error line.
  static void AddSucceed(IChannelEntry::SucceedAction action);
  static void AddFail(IChannelEntry::FailAction action);

  static std::shared_ptr<IChannelEntry> channelEntry() { return _channelEntry; }
  // Back to no entry, for tests.
  static void Reset() { _channelEntry = nullptr; }

 private:
  static inline std::shared_ptr<IChannelEntry> _channelEntry;
};

}  // namespace Velk::NoHotFix
