#pragma once
// The publisher's SDK as this machine has it: the compliance services (initialisation, the privacy
// window, real-name status, the anti-addiction stop) and the mediated rewarded-video advertisement. The
// services' answers are settings (PublisherSdk::settings(), or the host options --sdk-init, --sdk-device,
// --sdk-stop-after, --ad and --ad-show). As on the device, every result reaches the main thread in a later
// frame of the running player, never inside the call that asked for it; results still waiting when the
// player goes are dropped with it.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace Host {

// The device information record a successful initialisation reports.
struct SdkDeviceInfo {
  std::string DeviceId;
  std::string InstallId;
  std::string SsId;
  std::string UserUniqueId;
};

enum class SdkDeviceStatus : int { Verified = 0, Unverified = 1, Error = 2 };

// How an advertisement load ends: ready to show; loaded but its video never becomes ready; an error.
enum class AdLoadOutcome : int { Ready = 0, NotReady = 1, Fail = 2 };
// How showing an advertisement ends: watched to the end and rewarded; skipped; the video fails while
// playing; the show itself fails.
enum class AdShowOutcome : int { Rewarded = 0, Skipped = 1, VideoError = 2, Fail = 3 };

struct SdkError {
  int code = 0;
  std::string message;
};

// What the stand-in answers. Main thread only; read when a request is made.
struct PublisherSdkSettings {
  bool initSucceeds = true;
  SdkError initError{-1, "SDK initialisation failed"};
  SdkDeviceInfo deviceInfo;
  SdkDeviceStatus deviceStatus = SdkDeviceStatus::Verified;
  bool adult = true;
  SdkError deviceStatusError{-1, "real-name status query failed"};
  // Seconds of play after a successful initialisation until the anti-addiction service stops the game;
  // negative: never.
  double antiAddictionStopAfter = -1;
  AdLoadOutcome adLoad = AdLoadOutcome::Ready;
  SdkError adLoadError{-1, "no advertisement to fill the slot"};
  AdShowOutcome adShow = AdShowOutcome::Rewarded;
  SdkError adShowError{-1, "the advertisement could not be shown"};
};

class PublisherSdk {
 public:
  using FailCallback = std::function<void(int code, const std::string& message)>;

  static PublisherSdkSettings& settings();
  // Default settings; the services' slots and every result still waiting are dropped.
  static void Reset();

  // Starts the initialisation; `onSuccess` or `onFail` runs in a later frame. A later Init replaces the
  // anti-addiction timer of an earlier one. Throws std::logic_error when no player exists to deliver it.
  static void Init(std::function<void(const SdkDeviceInfo&)> onSuccess, FailCallback onFail);
  // Whether an initialisation has succeeded since the last Reset.
  static bool initialized();
  // Results waiting for their frame.
  static std::size_t pendingResults();

 private:
  friend class PrivacyService;
  friend class RealNameService;
  friend class RewardVideoAd;
  // Runs `call` on the main thread no sooner than `frames` frames and `seconds` seconds of unscaled time
  // from now.
  static void Post(std::function<void()> call, int frames = 1, double seconds = 0);
};

// The privacy service's personal-privacy settings window.
class PrivacyService {
 public:
  static void set_onWindowShown(std::function<void()> callback);
  static void set_onWindowClosed(std::function<void()> callback);
  static void OpenPersonalPrivacySettingsWindow();
  // The user closes the window.
  static void CloseWindow();
  static bool windowOpen();
};

// Not used by the game; the real-name success slot passes it on.
struct RealNameReward {
  std::string name;
  int amount = 0;
};

// Real-name verification and the anti-addiction stop. The three global slots keep the handler last set.
class RealNameService {
 public:
  static void set_onAntiAddictionStop(std::function<void()> callback);
  static void set_onRealNameSuccess(std::function<void(bool adult, const RealNameReward& reward)> callback);
  static void set_onRealNameFail(PublisherSdk::FailCallback callback);

  // The device's status as the settings give it, in a later frame.
  static void FetchDeviceRealNameStatus(std::function<void(bool adult, bool verified)> onSuccess,
                                        PublisherSdk::FailCallback onFail);

  // What the user does in the SDK's own verification window: the device becomes verified and the success
  // slot is raised, or the failure slot is; in a later frame either way.
  static void CompleteVerification(bool adult);
  static void FailVerification(int code, std::string message);
  // The anti-addiction service stops the game now (the stop slot, in a later frame).
  static void StopForAntiAddiction();
};

// The request record of a rewarded-video load.
struct RewardAdRequest {
  std::string androidSlotId;
  std::string iOSSlotId;
  std::string userId;
  int orientation = 2;
  int imageWidth = 0;
  int imageHeight = 0;
  std::string rewardName;
  int rewardAmount = 0;
  std::string mediaExtra;
  std::string mediaExtraKey;
  bool popDownloadWindow = false;
};

struct AdShowInfo {
  int scenesType = 0;
  std::string customScenes;
};

// The eleven callbacks of a rewarded-video advertisement; an absent one is skipped.
struct RewardAdListener {
  std::function<void()> onSkippedVideo;
  std::function<void()> onLoaded;
  std::function<void()> onCached;
  PublisherSdk::FailCallback onLoadError;
  std::function<void()> onAdShow;
  std::function<void()> onAdClose;
  std::function<void(bool verified, float amount, const std::string& name)> onRewardVerify;
  std::function<void()> onVideoError;
  std::function<void()> onVideoComplete;
  std::function<void()> onAdClick;
  PublisherSdk::FailCallback onShowFail;
};

// A rewarded-video advertisement of the mediated advertisement service. Results of a disposed
// advertisement are dropped.
class RewardVideoAd : public std::enable_shared_from_this<RewardVideoAd> {
 public:
  // Made by MediationAdService.
  struct Token {};
  explicit RewardVideoAd(Token) {}

  void SetListener(RewardAdListener listener) { _listener = std::move(listener); }
  // Loads for the slot id of the platform (the iOS id on iOS, the Android id elsewhere); a request
  // without one fails with a load error.
  void Load(const RewardAdRequest& request);
  bool IsReady() const { return _ready && !_disposed; }
  // Shows a ready advertisement and uses it up; showing one that is not ready fails with a show error.
  void Show();
  void Show(const AdShowInfo& info);
  // The user taps the advertisement while it shows.
  void Click();
  void Dispose();
  bool disposed() const { return _disposed; }

  // What the stand-in was last asked, for checking callers.
  const RewardAdRequest& lastRequest() const { return _lastRequest; }
  const AdShowInfo* lastShowInfo() const { return _hasShowInfo ? &_lastShowInfo : nullptr; }
  int loadCount() const { return _loadCount; }
  int showCount() const { return _showCount; }

 private:
  void DoShow();
  // Runs a listener callback in a later frame, unless the advertisement has been disposed by then.
  template <class F>
  void Raise(F call, int frames = 1);

  RewardAdListener _listener;
  RewardAdRequest _lastRequest;
  AdShowInfo _lastShowInfo;
  bool _hasShowInfo = false;
  bool _ready = false;
  bool _showing = false;
  bool _disposed = false;
  int _loadCount = 0;
  int _showCount = 0;
};

class MediationAdService {
 public:
  static std::shared_ptr<RewardVideoAd> CreateRewardVideoAd();
};

}  // namespace Host
