/*
 * Drives easing curves, scale tweens and audio sources with hand-fed time and compares the results
 * with values worked out beforehand. The player runs on a manual clock, so elapsed time is the sum
 * of the seconds passed to Step. The curve test evaluates shares directly, while the others build
 * an object, step the player and read its scale or playing time back. Captured console output
 * confirms the message for a source that has no clip.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "WavFile.h"
#include "host/assets/AudioClip.h"
#include "host/assets/AudioSource.h"
#include "host/platform/Clock.h"
#include "host/scene/GameObject.h"
#include "host/Player.h"
#include "host/scene/Tween.h"

namespace {

using Host::Ease;
using Host::GameObject;
using Host::Vector3;

// A booted player on a manual clock in a scene that is not the launch scene.
class UiTweenAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock goes in before Boot, so the player starts on manual time.
    player.SetClock(std::make_unique<Host::ManualClock>());
    player.Boot("Test");
  }
  void TearDown() override { player.Shutdown(); }

  void Frames(int count, float seconds) {
    for (int i = 0; i < count; ++i) player.Step(seconds);
  }

  Host::Player player;
  DzTest::ConsoleCapture console;
};

TEST_F(UiTweenAudioTest, EasingCurvesStartAndEndOnTheirTargetsAndBackCurvesOvershoot) {
  for (Ease ease : {Ease::Linear, Ease::InBack, Ease::OutBack, Ease::InOutBack}) {
    EXPECT_NEAR(Host::Evaluate(ease, 0), 0, 1e-6) << static_cast<int>(ease);
    EXPECT_NEAR(Host::Evaluate(ease, 1), 1, 1e-6) << static_cast<int>(ease);
  }
  EXPECT_FLOAT_EQ(Host::Evaluate(Ease::Linear, 0.3f), 0.3f);
  EXPECT_LT(Host::Evaluate(Ease::InBack, 0.2f), 0);
  EXPECT_GT(Host::Evaluate(Ease::OutBack, 0.8f), 1);
  // In-out back: below the start early, the midpoint at half way, past the target late.
  EXPECT_LT(Host::Evaluate(Ease::InOutBack, 0.1f), 0);
  EXPECT_FLOAT_EQ(Host::Evaluate(Ease::InOutBack, 0.5f), 0.5f);
  EXPECT_GT(Host::Evaluate(Ease::InOutBack, 0.9f), 1);
  // The first half of the curve with the overshoot constant scaled by 1.525: at 0.25 the doubled
  // share is 0.5, its square 0.25, and the result about -0.0997.
  EXPECT_NEAR(Host::Evaluate(Ease::InOutBack, 0.25f), 0.5f * (0.25f * ((1.70158f * 1.525f + 1) * 0.5f - 1.70158f * 1.525f)), 1e-6);
  EXPECT_FLOAT_EQ(Host::Evaluate(Ease::Linear, 2), 1) << "shares past the end are the end";
}

TEST_F(UiTweenAudioTest, AScaleTweenRunsOnTheFrameLoopAndCompletesOnce) {
  auto panel = GameObject::Create("Panel");
  panel->transform()->set_localScale({0.7f, 0.7f, 0.7f});
  int completions = 0;
  auto tween = Host::Tween::Scale(*panel->transform(), Vector3::one(), 0.2f);
  tween->SetEase(Ease::InOutBack).OnComplete([&completions] { ++completions; });

  Frames(2, 0.05f);
  // 0.1 of 0.2 seconds is share 0.5, which this curve maps to 0.5, so the scale is 0.7 + 0.3 * 0.5
  // = 0.85.
  EXPECT_NEAR(panel->transform()->localScale().x, 0.85f, 1e-5) << "half way at half the time";
  bool overshot = false;
  // These steps reach shares 0.65, 0.8 and 0.95. At 0.8 the curve gives about 1.09, a scale near
  // 1.03, so the overshoot is seen before the tween settles.
  for (int i = 0; i < 3 && tween->IsActive(); ++i) {
    player.Step(0.03f);
    overshot = overshot || panel->transform()->localScale().x > 1;
  }
  EXPECT_TRUE(overshot);
  Frames(2, 0.05f);
  EXPECT_FALSE(tween->IsActive());
  EXPECT_EQ(panel->transform()->localScale(), Vector3::one());
  EXPECT_EQ(completions, 1);
  // Frames after the end must not run the end action again.
  Frames(2, 0.05f);
  EXPECT_EQ(completions, 1);
}

TEST_F(UiTweenAudioTest, KillingStopsWithoutTheEndActionUnlessAskedToComplete) {
  auto panel = GameObject::Create("Panel");
  panel->transform()->set_localScale({0.5f, 0.5f, 0.5f});
  std::vector<std::string> ended;
  Host::Tween::Scale(*panel->transform(), Vector3::one(), 1)->OnComplete([&ended] { ended.push_back("first"); });
  player.Step(0.25f);
  const Vector3 halfway = panel->transform()->localScale();
  // Kill returns how many tweens it stopped, and the scale stays where the last frame left it.
  EXPECT_EQ(Host::Tween::Kill(*panel->transform()), 1);
  Frames(5, 0.25f);
  EXPECT_EQ(panel->transform()->localScale(), halfway);
  EXPECT_TRUE(ended.empty());

  Host::Tween::Scale(*panel->transform(), {2, 2, 2}, 1)->OnComplete([&ended] { ended.push_back("second"); });
  // With true, Kill jumps to the target and runs the end action at once, with no step between.
  Host::Tween::Kill(*panel->transform(), true);
  EXPECT_EQ(panel->transform()->localScale(), (Vector3{2, 2, 2}));
  EXPECT_EQ(ended, (std::vector<std::string>{"second"}));

  // A destroyed object's tween ends quietly.
  Host::Tween::Scale(*panel->transform(), Vector3::one(), 1);
  Host::DestroyImmediate(panel);
  player.Step(0.25f);
  EXPECT_TRUE(Host::Tween::Running().empty());
}

// A mono 16-bit WAV file of `samples` frames of silence at 1000 Hz.
std::vector<std::byte> Wav(uint32_t samples) { return WavFile::Make(1000, std::vector<int16_t>(samples)); }

TEST_F(UiTweenAudioTest, ASourcePlaysToTheClipsEndOrLoops) {
  std::string error;
  auto bytes = Wav(500);
  auto clip = Host::AudioClip::ParseWav(bytes, "bgm", &error);
  ASSERT_TRUE(clip) << error;
  ASSERT_FLOAT_EQ(clip->length(), 0.5f);

  auto object = GameObject::Create("Music");
  // The object stays inactive while the source is configured, so that activation already sees
  // playOnAwake switched off.
  object->SetActive(false);
  auto source = object->AddComponent<Host::AudioSource>();
  source->set_playOnAwake(false);
  source->set_clip(clip);
  object->SetActive(true);
  EXPECT_FALSE(source->isPlaying());

  source->set_mute(true);
  source->Play();
  Frames(2, 0.2f);
  EXPECT_TRUE(source->isPlaying()) << "a muted source keeps playing";
  EXPECT_NEAR(source->time(), 0.4f, 1e-5);
  // 0.6 seconds in total passes the clip's 0.5, so the source stops by itself.
  player.Step(0.2f);
  EXPECT_FALSE(source->isPlaying());

  source->set_loop(true);
  source->Play();
  Frames(3, 0.2f);
  EXPECT_TRUE(source->isPlaying());
  // Looping carries the excess over: 0.6 - 0.5 leaves 0.1.
  EXPECT_NEAR(source->time(), 0.1f, 1e-5);
  source->Pause();
  player.Step(0.2f);
  EXPECT_NEAR(source->time(), 0.1f, 1e-5);

  source->set_clip(nullptr);
  source->Play();
  EXPECT_FALSE(source->isPlaying());
  EXPECT_TRUE(console.Contains("AudioSource on 'Music' has no clip to play"));

  // Play on awake starts the clip when the source is enabled.
  auto other = GameObject::Create("Other");
  other->SetActive(false);
  // Nothing sets playOnAwake here, so the test depends on it being on by default.
  auto autoSource = other->AddComponent<Host::AudioSource>();
  autoSource->set_clip(clip);
  other->SetActive(true);
  EXPECT_TRUE(autoSource->isPlaying());
  // Volume is clamped, so 3 reads back as 1.
  source->set_volume(3);
  EXPECT_FLOAT_EQ(source->volume(), 1);
}

}  // namespace
