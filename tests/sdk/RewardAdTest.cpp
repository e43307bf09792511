/*
 * Checks the reward advertisement component from its template to its event lists, with a simulated
 * publisher SDK behind it. The fixture creates the component from a JSON template and turns every
 * event into a line of one shared list, so a test can compare both content and order. Loading and
 * showing are only requested inside a call; their events arrive while the player is stepped.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/Singleton.h"
#include "diagnostics/ConsoleLog.h"
#include "diagnostics/Log.h"
#include "host/platform/Application.h"
#include "host/platform/Clock.h"
#include "host/scene/GameObject.h"
#include "host/Player.h"
#include "host/scene/Prefab.h"
#include "host/platform/PublisherSdk.h"
#include "host/assets/Resources.h"
#include "sdk/LumetraRewardAd.h"

namespace {

using namespace DarozEzud;
using Velk::NoHotFix::LumetraRewardAd;

// The values differ from one another, so a setting copied into the wrong field of the request
// shows up in the comparison.
constexpr const char* kAdTemplate = R"({
  "name": "AdHolder",
  "components": [ { "type": "Velk.NoHotFix.LumetraRewardAd", "fields": {
    "androidAdId": "android-slot", "iOSAdId": "ios-slot", "userID": "player-9", "orientation": 1,
    "expectedImageSize": { "x": 1080, "y": 1920 }, "rewardName": "gems", "rewardAmount": 30,
    "mediaExtraKey": "k", "mediaExtra": "v", "ritScenesType": 4, "customRitScenes": "shop",
    "isPopDownLoadWindow": true } } ]
})";

class RewardAdTest : public ::testing::Test {
 protected:
  // A failed ASSERT here leaves the function at once, and GoogleTest then skips the test body but
  // still runs TearDown. The tests can therefore use the component without checking it again.
  void SetUp() override {
    Host::PublisherSdk::Reset();
    player.SetClock(std::make_unique<Host::ManualClock>());
    player.Boot("SdkTest");
    std::string error;
    auto prefab = Host::Prefab::Parse(kAdTemplate, "AdHolder", &error);
    ASSERT_TRUE(prefab) << error;
    holder = Host::Instantiate(*prefab);
    ad = holder->GetComponent<LumetraRewardAd>();
    ASSERT_TRUE(ad);
    ad->onRewardAdLoaded.AddListener([this] { events.push_back("loaded"); });
    ad->onRewardAdCached.AddListener([this] { events.push_back("cached"); });
    ad->onLoadError.AddListener([this](int code, const std::string& m) { events.push_back("loadError " + std::to_string(code) + " " + m); });
    ad->onAdShow.AddListener([this] { events.push_back("show"); });
    ad->onAdClose.AddListener([this] { events.push_back("close"); });
    ad->onRewardAdVerify.AddListener([this](bool ok, float amount, const std::string& name) {
      // The bool prints as 1 or 0. The amount is cast to int because std::to_string would turn
      // 30.0f into "30.000000"; with the cast the line reads "verify 1 30 gems".
      events.push_back("verify " + std::to_string(ok) + " " + std::to_string(static_cast<int>(amount)) + " " + name);
    });
    ad->onVideoComplete.AddListener([this] { events.push_back("complete"); });
    ad->onVideoError.AddListener([this] { events.push_back("videoError"); });
    ad->onAdClick.AddListener([this] { events.push_back("click"); });
    ad->onShowFail.AddListener([this](int code, const std::string&) { events.push_back("showFail " + std::to_string(code)); });
    ad->onSkippedVideo.AddListener([this] { events.push_back("skipped"); });
  }
  // The listeners capture the fixture and write to its list, so the player is shut down here,
  // before the members are destroyed.
  void TearDown() override {
    player.Shutdown();
    Host::PublisherSdk::Reset();
  }
  void Frames(int count = 3) {
    for (int i = 0; i < count; ++i) player.Step(0.016f);
  }

  Host::Player player;
  Host::Ref<Host::GameObject> holder;
  Host::Ref<LumetraRewardAd> ad;
  std::vector<std::string> events;
};

// No frame is stepped: the request is filled within LoadAd itself.
TEST_F(RewardAdTest, TheRequestCarriesTheTemplateSettings) {
  ad->LoadAd();
  const auto& request = ad->rewardVideoAd()->lastRequest();
  EXPECT_EQ(request.androidSlotId, "android-slot");
  EXPECT_EQ(request.iOSSlotId, "ios-slot");
  EXPECT_EQ(request.userId, "player-9");
  EXPECT_EQ(request.orientation, 1);
  EXPECT_EQ(request.imageWidth, 1080);
  EXPECT_EQ(request.imageHeight, 1920);
  EXPECT_EQ(request.rewardName, "gems");
  EXPECT_EQ(request.rewardAmount, 30);
  EXPECT_EQ(request.mediaExtraKey, "k");
  EXPECT_EQ(request.mediaExtra, "v");
  EXPECT_TRUE(request.popDownloadWindow);
}

// One load and no show after the first call means that ShowAd does not remember to show the
// advertisement once it has loaded; the caller has to ask again.
TEST_F(RewardAdTest, ShowAdWithNothingReadyRequestsOneAndTheNextShowAdShowsIt) {
  ad->ShowAd();
  EXPECT_EQ(ad->rewardVideoAd()->loadCount(), 1);
  EXPECT_EQ(ad->rewardVideoAd()->showCount(), 0);
  EXPECT_TRUE(events.empty()) << "nothing arrives inside the call";
  Frames();
  EXPECT_EQ(events, (std::vector<std::string>{"loaded", "cached"}));
  ASSERT_TRUE(ad->IsReady());

  ad->ShowAd();
  Frames();
  // The list was not cleared, so the first two entries still come from the load. The show adds the
  // other four, and afterwards the advertisement is used up.
  EXPECT_EQ(events, (std::vector<std::string>{"loaded", "cached", "show", "complete", "verify 1 30 gems", "close"}));
  EXPECT_EQ(ad->rewardVideoAd()->lastShowInfo(), nullptr);
  EXPECT_FALSE(ad->IsReady());
}

TEST_F(RewardAdTest, ShowWithSceneInfoAndFailuresComeBackThroughTheirLists) {
  ad->LoadAd();
  Frames();
  ad->ShowAdWithSenseInfo();
  const Host::AdShowInfo* info = ad->rewardVideoAd()->lastShowInfo();
  // Stops the test on null, since the next lines dereference the pointer.
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->scenesType, 4);
  EXPECT_EQ(info->customScenes, "shop");
  Frames();

  events.clear();
  Host::PublisherSdk::settings().adLoad = Host::AdLoadOutcome::Fail;
  Host::PublisherSdk::settings().adLoadError = {20001, "no fill"};
  ad->ShowAd();
  Frames();
  EXPECT_EQ(events, std::vector<std::string>{"loadError 20001 no fill"});
  // One load came from LoadAd and one from the failed ShowAd; a retry after the failure would make
  // it three.
  EXPECT_EQ(ad->rewardVideoAd()->loadCount(), 2) << "no retry of its own";
}

TEST_F(RewardAdTest, DestroyingTheComponentDisposesTheAdvertisement) {
  ad->LoadAd();
  // Taken before the component is destroyed, because the component can't be asked for it
  // afterwards. The load is still pending at that point, and its answer must not reach the
  // listeners.
  auto sdkAd = ad->rewardVideoAd();
  Host::DestroyImmediate(holder);
  EXPECT_TRUE(sdkAd->disposed());
  Frames();
  EXPECT_TRUE(events.empty());
}

}  // namespace
