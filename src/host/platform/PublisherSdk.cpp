#include "host/platform/PublisherSdk.h"

#include <stdexcept>
#include <utility>
#include <vector>

#include "host/platform/Application.h"
#include "host/scene/Lifecycle.h"
#include "host/Player.h"
#include "host/platform/Time.h"

namespace Host {
namespace {

struct Pending {
  int dueFrame;
  double dueTime;
  std::function<void()> call;
};

// Results waiting for their frame. The player's frame stepper owns the queue, so it ends with the player
// and a result of one run never reaches the next.
struct Queue {
  std::vector<Pending> items;

  void Deliver() {
    const int frame = Time::frameCount();
    const double now = Time::unscaledTime();
    std::vector<Pending> due;
    std::vector<Pending> later;
    for (auto& item : items) (item.dueFrame <= frame && item.dueTime <= now ? due : later).push_back(std::move(item));
    items = std::move(later);
    for (auto& item : due) {
      try {
        item.call();
      } catch (const std::exception& error) {
        ReportException(error, "a publisher SDK callback");
      }
    }
  }
};

struct SdkState {
  PublisherSdkSettings settings;
  std::weak_ptr<Queue> queue;
  bool initialized = false;
  // Only the stop timer of the latest initialisation may fire.
  int initGeneration = 0;
  bool verifiedByUser = false;
  bool userAdult = true;
  bool privacyWindowOpen = false;
  std::function<void()> onWindowShown;
  std::function<void()> onWindowClosed;
  std::function<void()> onAntiAddictionStop;
  std::function<void(bool, const RealNameReward&)> onRealNameSuccess;
  PublisherSdk::FailCallback onRealNameFail;
};

SdkState& State() {
  static SdkState state;
  return state;
}

void RaiseAntiAddictionStop() {
  // A copy: the handler may replace the slot.
  auto handler = State().onAntiAddictionStop;
  if (handler) handler();
}

}  // namespace

PublisherSdkSettings& PublisherSdk::settings() { return State().settings; }

void PublisherSdk::Reset() {
  SdkState& state = State();
  if (auto queue = state.queue.lock()) queue->items.clear();
  const std::weak_ptr<Queue> queue = state.queue;
  state = SdkState();
  state.queue = queue;
}

bool PublisherSdk::initialized() { return State().initialized; }

std::size_t PublisherSdk::pendingResults() {
  auto queue = State().queue.lock();
  return queue ? queue->items.size() : 0;
}

void PublisherSdk::Post(std::function<void()> call, int frames, double seconds) {
  SdkState& state = State();
  auto queue = state.queue.lock();
  if (!queue) {
    Player* player = Player::Current();
    if (!player) throw std::logic_error("PublisherSdk: the SDK answers in later frames, so it needs a player");
    queue = std::make_shared<Queue>();
    state.queue = queue;
    player->AddFrameStepper([queue] { queue->Deliver(); });
  }
  queue->items.push_back({Time::frameCount() + frames, Time::unscaledTime() + seconds, std::move(call)});
}

void PublisherSdk::Init(std::function<void(const SdkDeviceInfo&)> onSuccess, FailCallback onFail) {
  SdkState& state = State();
  const int generation = ++state.initGeneration;
  if (!state.settings.initSucceeds) {
    SdkError error = state.settings.initError;
    Post([onFail = std::move(onFail), error] {
      if (onFail) onFail(error.code, error.message);
    });
    return;
  }
  SdkDeviceInfo info = state.settings.deviceInfo;
  const double stopAfter = state.settings.antiAddictionStopAfter;
  Post([onSuccess = std::move(onSuccess), info, stopAfter, generation] {
    State().initialized = true;
    if (stopAfter >= 0) {
      Post(
          [generation] {
            if (State().initGeneration == generation) RaiseAntiAddictionStop();
          },
          1, stopAfter);
    }
    if (onSuccess) onSuccess(info);
  });
}

void PrivacyService::set_onWindowShown(std::function<void()> callback) { State().onWindowShown = std::move(callback); }

void PrivacyService::set_onWindowClosed(std::function<void()> callback) { State().onWindowClosed = std::move(callback); }

void PrivacyService::OpenPersonalPrivacySettingsWindow() {
  PublisherSdk::Post([] {
    SdkState& state = State();
    if (state.privacyWindowOpen) return;
    state.privacyWindowOpen = true;
    if (state.onWindowShown) state.onWindowShown();
  });
}

void PrivacyService::CloseWindow() {
  PublisherSdk::Post([] {
    SdkState& state = State();
    if (!state.privacyWindowOpen) return;
    state.privacyWindowOpen = false;
    if (state.onWindowClosed) state.onWindowClosed();
  });
}

bool PrivacyService::windowOpen() { return State().privacyWindowOpen; }

void RealNameService::set_onAntiAddictionStop(std::function<void()> callback) {
  State().onAntiAddictionStop = std::move(callback);
}

void RealNameService::set_onRealNameSuccess(std::function<void(bool, const RealNameReward&)> callback) {
  State().onRealNameSuccess = std::move(callback);
}

void RealNameService::set_onRealNameFail(PublisherSdk::FailCallback callback) {
  State().onRealNameFail = std::move(callback);
}

void RealNameService::FetchDeviceRealNameStatus(std::function<void(bool, bool)> onSuccess,
                                                PublisherSdk::FailCallback onFail) {
  const PublisherSdkSettings& settings = State().settings;
  if (settings.deviceStatus == SdkDeviceStatus::Error) {
    PublisherSdk::Post([onFail = std::move(onFail), error = settings.deviceStatusError] {
      if (onFail) onFail(error.code, error.message);
    });
    return;
  }
  const bool configuredVerified = settings.deviceStatus == SdkDeviceStatus::Verified;
  const bool configuredAdult = settings.adult;
  PublisherSdk::Post([onSuccess = std::move(onSuccess), configuredVerified, configuredAdult] {
    const SdkState& state = State();
    const bool verified = configuredVerified || state.verifiedByUser;
    const bool adult = state.verifiedByUser ? state.userAdult : configuredAdult;
    if (onSuccess) onSuccess(adult, verified);
  });
}

void RealNameService::CompleteVerification(bool adult) {
  PublisherSdk::Post([adult] {
    SdkState& state = State();
    state.verifiedByUser = true;
    state.userAdult = adult;
    // A copy: the handler may replace the slot.
    auto handler = state.onRealNameSuccess;
    if (handler) handler(adult, RealNameReward{});
  });
}

void RealNameService::FailVerification(int code, std::string message) {
  PublisherSdk::Post([code, message = std::move(message)] {
    auto handler = State().onRealNameFail;
    if (handler) handler(code, message);
  });
}

void RealNameService::StopForAntiAddiction() { PublisherSdk::Post(&RaiseAntiAddictionStop); }

template <class F>
void RewardVideoAd::Raise(F call, int frames) {
  PublisherSdk::Post(
      [weak = weak_from_this(), call = std::move(call)] {
        auto ad = weak.lock();
        if (ad && !ad->_disposed) call(*ad);
      },
      frames);
}

void RewardVideoAd::Load(const RewardAdRequest& request) {
  if (_disposed) return;
  _lastRequest = request;
  ++_loadCount;
  const std::string& slot = Application::platform() == RuntimePlatform::IPhonePlayer ? request.iOSSlotId : request.androidSlotId;
  const PublisherSdkSettings& settings = State().settings;
  if (slot.empty() || settings.adLoad == AdLoadOutcome::Fail) {
    SdkError error = slot.empty() ? SdkError{40001, "the request names no advertisement slot for this platform"}
                                  : settings.adLoadError;
    Raise([error](RewardVideoAd& ad) {
      if (ad._listener.onLoadError) ad._listener.onLoadError(error.code, error.message);
    });
    return;
  }
  const bool ready = settings.adLoad == AdLoadOutcome::Ready;
  Raise([ready](RewardVideoAd& ad) {
    ad._ready = ad._ready || ready;
    if (ad._listener.onLoaded) ad._listener.onLoaded();
    if (ready && ad._listener.onCached) ad._listener.onCached();
  });
}

void RewardVideoAd::Show() {
  _hasShowInfo = false;
  DoShow();
}

void RewardVideoAd::Show(const AdShowInfo& info) {
  _lastShowInfo = info;
  _hasShowInfo = true;
  DoShow();
}

void RewardVideoAd::DoShow() {
  if (_disposed) return;
  ++_showCount;
  const PublisherSdkSettings& settings = State().settings;
  if (!IsReady() || _showing || settings.adShow == AdShowOutcome::Fail) {
    SdkError error = IsReady() && !_showing ? settings.adShowError
                                            : SdkError{40002, "no advertisement is ready to show"};
    Raise([error](RewardVideoAd& ad) {
      if (ad._listener.onShowFail) ad._listener.onShowFail(error.code, error.message);
    });
    return;
  }
  // A shown advertisement is used up; the next one needs a new load.
  _ready = false;
  _showing = true;
  const AdShowOutcome outcome = settings.adShow;
  const float amount = static_cast<float>(_lastRequest.rewardAmount);
  const std::string name = _lastRequest.rewardName;
  Raise([](RewardVideoAd& ad) {
    if (ad._listener.onAdShow) ad._listener.onAdShow();
  });
  Raise(
      [outcome, amount, name](RewardVideoAd& ad) {
        switch (outcome) {
          case AdShowOutcome::Rewarded:
            if (ad._listener.onVideoComplete) ad._listener.onVideoComplete();
            if (ad._listener.onRewardVerify) ad._listener.onRewardVerify(true, amount, name);
            break;
          case AdShowOutcome::Skipped:
            if (ad._listener.onSkippedVideo) ad._listener.onSkippedVideo();
            break;
          case AdShowOutcome::VideoError:
            if (ad._listener.onVideoError) ad._listener.onVideoError();
            break;
          case AdShowOutcome::Fail:
            break;
        }
        ad._showing = false;
        if (ad._listener.onAdClose) ad._listener.onAdClose();
      },
      2);
}

void RewardVideoAd::Click() {
  if (_disposed || !_showing) return;
  Raise([](RewardVideoAd& ad) {
    if (ad._showing && ad._listener.onAdClick) ad._listener.onAdClick();
  });
}

void RewardVideoAd::Dispose() {
  _disposed = true;
  _ready = false;
  _showing = false;
  _listener = RewardAdListener();
}

std::shared_ptr<RewardVideoAd> MediationAdService::CreateRewardVideoAd() {
  return std::make_shared<RewardVideoAd>(RewardVideoAd::Token{});
}

}  // namespace Host
