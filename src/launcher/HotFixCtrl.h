#pragma once
// The launcher screen: starts the publisher SDK, drives the hot-update module through its states, asks
// before a large download or one that does not fit on the device, shows the download's progress, and
// starts the game once the new version is in place.
#include <cstdint>
#include <string>

#include "host/assets/AudioSource.h"
#include "host/ui/Button.h"
#include "host/scene/Ref.h"
#include "hotupdate/HotFixModule.h"
#include "launcher/DownloadMeter.h"
#include "launcher/LoadProgress.h"
#include "launcher/PanelOnShowAnimation.h"
#include "launcher/ResUI.h"
#include "launcher/UINoNetworkTip.h"

namespace Velk::NoHotFix {

class HotFixCtrl : public ResUI {
 public:
  static constexpr const char* BGMMuteKey = "Mute_BGM";
  // Until the new version is committed the bar stops short of full, so that it never promises a game
  // whose files are still on their way.
  static constexpr float UncommittedLimit = 0.99f;

  Host::Ref<LoadProgress> LoadProgressView;
  Host::Ref<Host::Button> AgeBtn;
  Host::Ref<Host::Button> AgeCloseBtn;
  Host::Ref<PanelOnShowAnimation> TipPanel;
  Host::Ref<Host::AudioSource> BGM;

  // Drives `module` from now on in place of the framework's hot-update module (set when created).
  void Drive(DarozEzud::IHotFixModule& module);

  // The size prompt's answers.
  void OnClickStartDownload();
  void OnClickCancelDownload();

  void OnHotFixCallback(DarozEzud::HotfixState state);
  void OnFail(const std::string& msg);

  float FakerProgress() const { return _fakerProgress; }
  bool NeedToDownload() const { return _needToDownload; }
  bool GameStarted() const { return _gameStarted; }
  // The bytes this run has to fetch: the missing files of the list, less what an interrupted run left
  // in temporary files.
  std::int64_t BytesToFetch() const;
  // The bytes fetched of those so far.
  std::int64_t BytesFetched() const;
  // The bytes still to write before the download is complete.
  std::int64_t BytesToWrite() const;
  // Seconds the network has been failing without a break; negative while it works.
  float FailingFor() const { return _failingFor; }
  const DownloadMeter& Meter() const { return _meter; }

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  template <class V>
  void Fields(V& v) {
    ResUI::Fields(v);
    v("LoadProgressView", LoadProgressView);
    v("AgeBtn", AgeBtn);
    v("AgeCloseBtn", AgeCloseBtn);
    v("TipPanel", TipPanel);
    v("BGM", BGM);
  }

 private:
  void StartStep();
  void OnCompareAssetVersion();
  // False, with the free-space prompt open, when the download does not fit on the patch folder's disk.
  bool DownloadFits();
  void BeginDownload();
  void StartGame();
  void ShowDownload();
  // Tells the player on the tip line while the network fails, and opens the network prompt once it has
  // failed for NetFailurePromptDelay seconds.
  void WatchNetwork();
  void OpenNetworkPrompt();
  // Opens a prompt with the progress display hidden beneath it, shown again once it is answered.
  void OpenPrompt(UINoNetworkTip::DataDef data);
  void ShowProgressView(bool visible);
  // Starts the version check again after a failure the player chose to retry.
  void Retry();
  void StartVersionCheck();

  DarozEzud::IHotFixModule* _hotFixModule = nullptr;
  float _fakerProgress = 0;
  bool _needToDownload = false;
  bool _versionCommitted = false;
  bool _gameStarted = false;
  bool _promptOpen = false;
  float _failingFor = -1;
  // AllSize only grows, by each download list built: the current list's bytes are its growth since the
  // version check the launcher last started.
  std::int64_t _allSizeAtCheck = 0;
  // The bytes of the listed files that were complete before the download began.
  std::int64_t _downloadBase = 0;
  DownloadMeter _meter;
};

}  // namespace Velk::NoHotFix
