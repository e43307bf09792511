/*
 * Checks that requests to the publisher SDK classes are answered in a later frame of the current
 * player, with the outcomes chosen in PublisherSdk::settings(). A test sets the answer, makes the
 * request, confirms that nothing has happened yet, and then steps the player to have the callbacks
 * run. The services for real-name checks, privacy and reward advertisements follow this same
 * pattern. Settings and pending results are static, so Reset surrounds the tests, and requests
 * need a living player to deliver them.
 */
#include "host/platform/PublisherSdk.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "host/platform/Application.h"
#include "host/CommandLine.h"
#include "host/Player.h"

namespace {

using namespace Host;

class PublisherSdkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Settings are static, so what an earlier test chose has to be cleared before this player
    // boots.
    PublisherSdk::Reset();
    player.SetClock(std::make_unique<ManualClock>());
    player.Boot("SdkTest");
  }
  void TearDown() override {
    player.Shutdown();
    PublisherSdk::Reset();
    // One test switches the platform, which is static and not covered by the SDK's Reset here.
    Application::set_platform(RuntimePlatform::LinuxPlayer);
  }
  void Frame(float seconds = 0.016f) { player.Step(seconds); }

  Player player;
  std::vector<std::string> events;
};

TEST_F(PublisherSdkTest, InitAnswersInALaterFrameWithTheSettings) {
  PublisherSdk::settings().deviceInfo = {"dev", "inst", "ss", "user"};
  SdkDeviceInfo got;
  PublisherSdk::Init([&](const SdkDeviceInfo& info) { got = info; events.push_back("ok"); },
                     [&](int, const std::string&) { events.push_back("fail"); });
  // No callback may run inside Init itself, so a caller can finish its own set-up before the
  // answer arrives.
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(PublisherSdk::initialized());
  Frame();
  ASSERT_EQ(events, std::vector<std::string>{"ok"});
  EXPECT_EQ(got.DeviceId, "dev");
  EXPECT_EQ(got.UserUniqueId, "user");
  EXPECT_TRUE(PublisherSdk::initialized());

  PublisherSdk::settings().initSucceeds = false;
  PublisherSdk::settings().initError = {7, "no network"};
  // Either callback may be null; this call passes none for success and expects the configured code
  // and message in the other.
  PublisherSdk::Init(nullptr, [&](int code, const std::string& message) {
    events.push_back("fail " + std::to_string(code) + " " + message);
  });
  Frame();
  EXPECT_EQ(events.back(), "fail 7 no network");
}

TEST_F(PublisherSdkTest, RealNameStatusAndUserVerification) {
  struct Case {
    SdkDeviceStatus status;
    std::string expected;
  } cases[] = {{SdkDeviceStatus::Verified, "adult=1 verified=1"},
               {SdkDeviceStatus::Unverified, "adult=1 verified=0"},
               {SdkDeviceStatus::Error, "fail -1 real-name status query failed"}};
  for (const auto& c : cases) {
    PublisherSdk::settings().deviceStatus = c.status;
    // The callbacks hold this loop variable by reference, so the frame that delivers them has to
    // be stepped before the iteration ends.
    std::string answer;
    RealNameService::FetchDeviceRealNameStatus(
        [&](bool adult, bool verified) {
          answer = "adult=" + std::to_string(adult) + " verified=" + std::to_string(verified);
        },
        [&](int code, const std::string& message) { answer = "fail " + std::to_string(code) + " " + message; });
    EXPECT_EQ(answer, "");
    Frame();
    EXPECT_EQ(answer, c.expected);
  }

  // The user completes verification in the SDK's window: the success slot runs, and later queries see
  // the device verified.
  PublisherSdk::settings().deviceStatus = SdkDeviceStatus::Unverified;
  RealNameService::set_onRealNameSuccess([&](bool adult, const RealNameReward&) {
    events.push_back(adult ? "verified adult" : "verified minor");
  });
  // The argument becomes the adult flag of the success slot: false gives "verified minor".
  RealNameService::CompleteVerification(false);
  EXPECT_TRUE(events.empty());
  Frame();
  EXPECT_EQ(events, std::vector<std::string>{"verified minor"});
  bool verifiedNow = false;
  // The setting was Unverified before the window was completed, so a true result shows that
  // completion changed what later queries see.
  RealNameService::FetchDeviceRealNameStatus([&](bool, bool verified) { verifiedNow = verified; }, nullptr);
  Frame();
  EXPECT_TRUE(verifiedNow);
}

TEST_F(PublisherSdkTest, AntiAddictionStopComesAfterTheSetPlayTimeOfTheLatestInit) {
  int stops = 0;
  RealNameService::set_onAntiAddictionStop([&] { ++stops; });
  PublisherSdk::settings().antiAddictionStopAfter = 2.0;
  PublisherSdk::Init(nullptr, nullptr);
  Frame();  // initialised
  Frame(1.0f);
  // A second initialisation restarts the count.
  PublisherSdk::Init(nullptr, nullptr);
  Frame(0.5f);  // initialised again: the stop is due two seconds from here
  // After the second initialisation 1.0 + 0.9 = 1.9 seconds pass, short of the 2.0 set, and the
  // next 0.2 brings it to 2.1. Counted from the first initialisation, the stop would have come
  // before the zero check.
  Frame(1.0f);
  Frame(0.9f);
  EXPECT_EQ(stops, 0);
  Frame(0.2f);
  EXPECT_EQ(stops, 1);
  // Once delivered, the stop does not repeat, however much time follows.
  Frame(5.0f);
  EXPECT_EQ(stops, 1);
}

TEST_F(PublisherSdkTest, PrivacyWindowOpensAndClosesInLaterFrames) {
  PrivacyService::set_onWindowShown([&] { events.push_back("shown"); });
  PrivacyService::set_onWindowClosed([&] { events.push_back("closed"); });
  PrivacyService::OpenPersonalPrivacySettingsWindow();
  // Opening is a request like the others: the window state changes in the next frame, together
  // with the "shown" callback.
  EXPECT_FALSE(PrivacyService::windowOpen());
  Frame();
  EXPECT_TRUE(PrivacyService::windowOpen());
  PrivacyService::CloseWindow();
  Frame();
  EXPECT_EQ(events, (std::vector<std::string>{"shown", "closed"}));
}

TEST(PublisherSdkPlayers, ResultsOfAnEndedPlayerNeverReachTheNext) {
  PublisherSdk::Reset();
  bool called = false;
  {
    Player first;
    first.SetClock(std::make_unique<ManualClock>());
    first.Boot("SdkTest");
    // The player's scope ends without a frame being stepped, so this result is still waiting when
    // its player goes.
    PublisherSdk::Init([&](const SdkDeviceInfo&) { called = true; }, nullptr);
    EXPECT_EQ(PublisherSdk::pendingResults(), 1u);
  }
  Player second;
  second.SetClock(std::make_unique<ManualClock>());
  second.Boot("SdkTest");
  second.Step(0.016f);
  EXPECT_FALSE(called);
  // The old result was discarded and not merely held back, so it cannot turn up in a later frame
  // either.
  EXPECT_EQ(PublisherSdk::pendingResults(), 0u);
  // The new player delivers what is asked of it.
  PublisherSdk::Init([&](const SdkDeviceInfo&) { called = true; }, nullptr);
  second.Step(0.016f);
  EXPECT_TRUE(called);
}

// A plain TEST, because the fixture would boot a player and the request would then be accepted.
TEST(PublisherSdkWithoutPlayer, RequestsNeedAPlayer) {
  PublisherSdk::Reset();
  EXPECT_THROW(PublisherSdk::Init(nullptr, nullptr), std::logic_error);
}

// Turns the callbacks of a reward advertisement into a list of short texts. The listener's lambdas
// capture this object's address, so a recorder has to stay in place and outlive the advertisement
// that calls it.
struct AdRecorder {
  std::vector<std::string> events;
  RewardAdListener Listener() {
    RewardAdListener l;
    l.onLoaded = [this] { events.push_back("loaded"); };
    l.onCached = [this] { events.push_back("cached"); };
    l.onLoadError = [this](int code, const std::string&) { events.push_back("loadError " + std::to_string(code)); };
    l.onAdShow = [this] { events.push_back("show"); };
    l.onAdClose = [this] { events.push_back("close"); };
    l.onRewardVerify = [this](bool ok, float amount, const std::string& name) {
      // The amount is cast to int because std::to_string on a float would write 5.000000.
      events.push_back("verify " + std::to_string(ok) + " " + std::to_string(static_cast<int>(amount)) + " " + name);
    };
    l.onVideoComplete = [this] { events.push_back("complete"); };
    l.onVideoError = [this] { events.push_back("videoError"); };
    l.onSkippedVideo = [this] { events.push_back("skipped"); };
    l.onAdClick = [this] { events.push_back("click"); };
    l.onShowFail = [this](int code, const std::string&) { events.push_back("showFail " + std::to_string(code)); };
    return l;
  }
};

TEST_F(PublisherSdkTest, AdvertisementLoadAndShowOutcomes) {
  RewardAdRequest request;
  request.androidSlotId = "slot";
  request.rewardName = "gold";
  request.rewardAmount = 5;
  struct Case {
    AdLoadOutcome load;
    AdShowOutcome show;
    std::vector<std::string> expected;
  } cases[] = {
      {AdLoadOutcome::Ready, AdShowOutcome::Rewarded, {"loaded", "cached", "show", "complete", "verify 1 5 gold", "close"}},
      {AdLoadOutcome::Ready, AdShowOutcome::Skipped, {"loaded", "cached", "show", "skipped", "close"}},
      {AdLoadOutcome::Ready, AdShowOutcome::VideoError, {"loaded", "cached", "show", "videoError", "close"}},
      {AdLoadOutcome::Ready, AdShowOutcome::Fail, {"loaded", "cached", "showFail -1"}},
      {AdLoadOutcome::NotReady, AdShowOutcome::Rewarded, {"loaded", "showFail 40002"}},
      {AdLoadOutcome::Fail, AdShowOutcome::Rewarded, {"loadError -1", "showFail 40002"}},
  };
  for (const auto& c : cases) {
    PublisherSdk::settings().adLoad = c.load;
    PublisherSdk::settings().adShow = c.show;
    // Declared before the advertisement and so destroyed after it, which keeps the listener's
    // pointer valid.
    AdRecorder recorder;
    auto ad = MediationAdService::CreateRewardVideoAd();
    ad->SetListener(recorder.Listener());
    ad->Load(request);
    EXPECT_FALSE(ad->IsReady());
    EXPECT_TRUE(recorder.events.empty());
    Frame();
    ad->Show();
    // Show also answers in later frames; three are enough for the longest sequence in the table.
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(recorder.events, c.expected) << static_cast<int>(c.load) << "/" << static_cast<int>(c.show);
    // A shown advertisement is used up; one whose show failed stays ready.
    EXPECT_EQ(ad->IsReady(), c.load == AdLoadOutcome::Ready && c.show == AdShowOutcome::Fail);
  }
}

TEST_F(PublisherSdkTest, AdvertisementSlotPerPlatformAndDisposal) {
  AdRecorder recorder;
  auto ad = MediationAdService::CreateRewardVideoAd();
  ad->SetListener(recorder.Listener());
  RewardAdRequest request;
  request.androidSlotId = "android";
  Application::set_platform(RuntimePlatform::IPhonePlayer);
  ad->Load(request);
  Frame();
  // The request carries an Android slot alone, so loading on the other platform fails with 40001.
  EXPECT_EQ(recorder.events, std::vector<std::string>{"loadError 40001"});

  Application::set_platform(RuntimePlatform::Android);
  ad->Load(request);
  // Disposing before the frame cancels the pending load: the list keeps the single entry from the
  // first attempt.
  ad->Dispose();
  Frame();
  EXPECT_EQ(recorder.events.size(), 1u);
  EXPECT_FALSE(ad->IsReady());
}

TEST(PublisherSdkCommandLine, OptionsSetTheAnswers) {
  PublisherSdk::Reset();
  // Values may follow as a separate argument or after "=". In "fail:12:server: down" the first two
  // colons separate the parts, and the third belongs to the message. Arguments that are not
  // options come back in their order, the program name included.
  const char* argv[] = {"prog",          "--sdk-init",       "fail:12:server: down", "--sdk-device", "error:3",
                        "--sdk-stop-after", "90",          "--ad",                 "notready",     "--ad-show=skipped",
                        "rest"};
  auto rest = CommandLine::Apply(static_cast<int>(std::size(argv)), argv);
  EXPECT_EQ(rest, (std::vector<std::string>{"prog", "rest"}));
  const auto& s = PublisherSdk::settings();
  EXPECT_FALSE(s.initSucceeds);
  EXPECT_EQ(s.initError.code, 12);
  EXPECT_EQ(s.initError.message, "server: down");
  EXPECT_EQ(s.deviceStatus, SdkDeviceStatus::Error);
  EXPECT_EQ(s.deviceStatusError.code, 3);
  EXPECT_DOUBLE_EQ(s.antiAddictionStopAfter, 90.0);
  EXPECT_EQ(s.adLoad, AdLoadOutcome::NotReady);
  EXPECT_EQ(s.adShow, AdShowOutcome::Skipped);

  // Unknown words, a code that is not a number and a negative time are refused with an exception
  // and not replaced by a default.
  for (const char* bad : {"--sdk-init=maybe", "--sdk-init=fail:x", "--sdk-device=yes", "--sdk-stop-after=-1",
                          "--ad=full", "--ad-show=watched"}) {
    const char* args[] = {"prog", bad};
    EXPECT_THROW(CommandLine::Apply(2, args), CommandLineError) << bad;
  }
  // There is no fixture here to undo the settings made through the command line.
  PublisherSdk::Reset();
}

}  // namespace
