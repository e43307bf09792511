/*
 * Connects one SDK advertisement object to the component's event lists. Awake creates the object
 * and wires its listener, the load and show calls use it, and OnDestroy disposes it; without the
 * object those calls do nothing. Each load copies the current settings into a new request, so a
 * changed field counts from the next load.
 */
#include "sdk/LumetraRewardAd.h"

#include "host/scene/ComponentRegistry.h"

namespace Velk::NoHotFix {

DZ_REGISTER_COMPONENT(LumetraRewardAd, "Velk.NoHotFix.LumetraRewardAd");

void LumetraRewardAd::Awake() {
  _rewardVideoAd = Host::MediationAdService::CreateRewardVideoAd();
  // Each SDK callback only raises its list. The advertisement is disposed with the component, and a
  // disposed advertisement calls nothing, so the captured component is alive whenever these run.
  Host::RewardAdListener listener;
  listener.onSkippedVideo = [this] { onSkippedVideo.Invoke(); };
  listener.onLoaded = [this] { onRewardAdLoaded.Invoke(); };
  listener.onCached = [this] { onRewardAdCached.Invoke(); };
  listener.onLoadError = [this](int code, const std::string& message) { onLoadError.Invoke(code, message); };
  listener.onAdShow = [this] { onAdShow.Invoke(); };
  listener.onAdClose = [this] { onAdClose.Invoke(); };
  listener.onRewardVerify = [this](bool verified, float amount, const std::string& name) {
    onRewardAdVerify.Invoke(verified, amount, name);
  };
  listener.onVideoError = [this] { onVideoError.Invoke(); };
  listener.onVideoComplete = [this] { onVideoComplete.Invoke(); };
  listener.onAdClick = [this] { onAdClick.Invoke(); };
  listener.onShowFail = [this](int code, const std::string& message) { onShowFail.Invoke(code, message); };
  _rewardVideoAd->SetListener(std::move(listener));
}

void LumetraRewardAd::OnDestroy() {
  // Dropping the pointer alone would not be enough: rewardVideoAd() lets others share the object,
  // and its callbacks capture this component.
  if (_rewardVideoAd) _rewardVideoAd->Dispose();
  _rewardVideoAd = nullptr;
}

Host::RewardAdRequest LumetraRewardAd::MakeRequest() const {
  Host::RewardAdRequest request;
  request.imageWidth = expectedImageSize.x;
  request.imageHeight = expectedImageSize.y;
  // Both platforms' slot ids go into the request; no choice between them is made here.
  request.iOSSlotId = iOSAdId;
  request.androidSlotId = androidAdId;
  request.userId = userID;
  request.orientation = orientation;
  request.rewardName = rewardName;
  request.rewardAmount = rewardAmount;
  request.mediaExtra = mediaExtra;
  request.mediaExtraKey = mediaExtraKey;
  request.popDownloadWindow = isPopDownLoadWindow;
  return request;
}

void LumetraRewardAd::LoadAd() {
  if (_rewardVideoAd) _rewardVideoAd->Load(MakeRequest());
}

void LumetraRewardAd::ShowAd() {
  if (IsReady()) {
    _rewardVideoAd->Show();
  } else {
    // This call then shows nothing, and the load does not lead to a show by itself: the caller has
    // to ask again once an advertisement is ready.
    LoadAd();
  }
}

void LumetraRewardAd::ShowAdWithSenseInfo() {
  if (IsReady()) {
    // Scene type and name are read when showing and are not part of the load request, so they may
    // still change after loading.
    _rewardVideoAd->Show(Host::AdShowInfo{ritScenesType, customRitScenes});
  } else {
    LoadAd();
  }
}

// The null test comes first, and both show methods rely on it before they use the pointer.
bool LumetraRewardAd::IsReady() const { return _rewardVideoAd && _rewardVideoAd->IsReady(); }

}  // namespace Velk::NoHotFix
