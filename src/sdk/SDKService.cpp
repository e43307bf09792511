/*
 * Holds one shared channel entry and passes the launcher's success and failure callbacks to it;
 * InitSDK has to run before either callback can be registered.
 */
#include "sdk/SDKService.h"

#include "diagnostics/Log.h"
#include "sdk/KOVANIEntry.h"

namespace Velk::NoHotFix {

void SDKService::InitSDK() {
  // Stored before Enter runs, so channelEntry() already returns the new entry during that call.
  // Callbacks set on a previous entry are not carried over.
  _channelEntry = std::make_shared<KOVANIEntry>();
  _channelEntry->Enter();
}

void SDKService::AddSucceed(IChannelEntry::SucceedAction action) {
  if (!_channelEntry) {
    DZ_LOG_ERROR("SDKService.AddSucceed: InitSDK has not run, so there is no channel entry to call back");
    return;
  }
  _channelEntry->set_OnSucceed(std::move(action));
}

void SDKService::AddFail(IChannelEntry::FailAction action) {
  if (!_channelEntry) {
    DZ_LOG_ERROR("SDKService.AddFail: InitSDK has not run, so there is no channel entry to call back");
    return;
  }
  _channelEntry->set_OnFail(std::move(action));
}

}  // namespace Velk::NoHotFix
