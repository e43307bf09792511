#pragma once
// A distribution channel's way into the game: it starts the channel's SDK and tells the launcher, through
// the two callbacks, whether it may go on.
#include <functional>
#include <string>

namespace Velk::NoHotFix {

class IChannelEntry {
 public:
  using SucceedAction = std::function<void()>;
  using FailAction = std::function<void(int code, const std::string& message)>;

  virtual ~IChannelEntry() = default;

  virtual const SucceedAction& OnSucceed() const = 0;
  virtual void set_OnSucceed(SucceedAction action) = 0;
  virtual const FailAction& OnFail() const = 0;
  virtual void set_OnFail(FailAction action) = 0;
  // Starts the channel's SDK; the outcome arrives later through OnSucceed or OnFail.
  virtual void Enter() = 0;
};

}  // namespace Velk::NoHotFix
