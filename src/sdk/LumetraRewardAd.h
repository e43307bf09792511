#pragma once
// A rewarded-video advertisement on a scene object: its settings come from the object's template, and
// every advertisement event is raised on the event list of the same name, which game code listens to.
#include <memory>
#include <string>

#include "host/scene/Behaviour.h"
#include "host/platform/PublisherSdk.h"
#include "host/ui/UIEvent.h"
#include "ui/IGoComponent.h"

namespace Velk::NoHotFix {

using IntStringEvent = Host::UIEvent<int, const std::string&>;
using BoolFloatStringEvent = Host::UIEvent<bool, float, const std::string&>;
using AdEvent = Host::UIEvent<>;

// The SDK's video orientation values.
enum class AdOrientation : int { VERTICAL = 1, HORIZONTAL = 2 };

// Width and height of the expected image.
struct AdImageSize {
  int x = 0;
  int y = 0;
  template <class V>
  void Fields(V& v) {
    v("x", x);
    v("y", y);
  }
};

class LumetraRewardAd : public Host::Behaviour, public DarozEzud::IGoComponent {
 public:
  std::string androidAdId;
  std::string iOSAdId;
  std::string userID;
  int orientation = static_cast<int>(AdOrientation::HORIZONTAL);
  AdImageSize expectedImageSize;
  std::string rewardName;
  int rewardAmount = 0;
  std::string mediaExtraKey;
  std::string mediaExtra;
  int ritScenesType = 0;
  std::string customRitScenes;
  bool isPopDownLoadWindow = false;

  AdEvent onRewardAdLoaded;
  AdEvent onRewardAdCached;
  IntStringEvent onLoadError;
  AdEvent onAdShow;
  AdEvent onAdClose;
  BoolFloatStringEvent onRewardAdVerify;
  AdEvent onVideoComplete;
  AdEvent onVideoError;
  AdEvent onAdClick;
  IntStringEvent onShowFail;
  AdEvent onSkippedVideo;

  template <class V>
  void Fields(V& v) {
    v("androidAdId", androidAdId);
    v("iOSAdId", iOSAdId);
    v("userID", userID);
    v("orientation", orientation);
    v("expectedImageSize", expectedImageSize);
    v("rewardName", rewardName);
    v("rewardAmount", rewardAmount);
    v("mediaExtraKey", mediaExtraKey);
    v("mediaExtra", mediaExtra);
    v("ritScenesType", ritScenesType);
    v("customRitScenes", customRitScenes);
    v("isPopDownLoadWindow", isPopDownLoadWindow);
  }

  // Requests an advertisement with the current settings.
  void LoadAd();
  // Shows the advertisement when one is ready, otherwise requests one.
  void ShowAd();
  // The same, showing with the scene type and custom scene name.
  void ShowAdWithSenseInfo();
  bool IsReady() const;

  // The SDK's advertisement object; null before Awake and after OnDestroy.
  const std::shared_ptr<Host::RewardVideoAd>& rewardVideoAd() const { return _rewardVideoAd; }

  void Awake() override;
  void OnDestroy() override;

 private:
  Host::RewardAdRequest MakeRequest() const;

  std::shared_ptr<Host::RewardVideoAd> _rewardVideoAd;
};

}  // namespace Velk::NoHotFix
