#pragma once
// The publisher's channel: initialises its SDK, wires the privacy, real-name and anti-addiction services,
// and lets the launcher go on once the device is real-name verified. Made by SDKService and held by
// shared_ptr: callbacks that arrive after the entry has been replaced find it gone and do nothing.
#include <memory>

#include "host/platform/PublisherSdk.h"
#include "sdk/IChannelEntry.h"

namespace Velk::NoHotFix {

class KOVANIEntry : public IChannelEntry, public std::enable_shared_from_this<KOVANIEntry> {
 public:
  const SucceedAction& OnSucceed() const override { return _onSucceed; }
  void set_OnSucceed(SucceedAction action) override { _onSucceed = std::move(action); }
  const FailAction& OnFail() const override { return _onFail; }
  void set_OnFail(FailAction action) override { _onFail = std::move(action); }

  void Enter() override;

 private:
  void OnInitSucceeded(const Host::SdkDeviceInfo& info);
  void OnInitFailed(int code, const std::string& message);
  // Runs OnSucceed; once it has run without an error it is cleared, so that the launcher is started once
  // however many successes the SDK reports. One that throws is logged and stays set.
  void RunSucceedOnce();

  SucceedAction _onSucceed;
  FailAction _onFail;
};

}  // namespace Velk::NoHotFix
