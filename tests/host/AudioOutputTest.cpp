// Sound through the system's output, recorded by SDL's disk driver into a file the test reads back.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "VorbisTone.h"
#include "WavFile.h"
#include "host/render/AudioOutput.h"
#include "host/assets/AudioSource.h"
#include "host/platform/Clock.h"
#include "host/scene/GameObject.h"
#include "host/Player.h"

namespace {

using Host::GameObject;

constexpr int kRate = 22050;

// A mono 16-bit WAV file of a 440 Hz tone at half of full scale.
std::vector<std::byte> Tone(double seconds, double* rms) {
  std::vector<int16_t> samples(static_cast<size_t>(seconds * kRate));
  double sum = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int16_t>(std::lround(16384 * std::sin(2 * std::numbers::pi * 440 * static_cast<double>(i) / kRate)));
    sum += static_cast<double>(samples[i]) * samples[i];
  }
  *rms = std::sqrt(sum / static_cast<double>(samples.size()));
  return WavFile::Make(kRate, samples);
}

// The root mean square of the 16-bit samples of a raw recording.
double Rms(const std::filesystem::path& path, size_t* count) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  *count = bytes.size() / 2;
  double sum = 0;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    int16_t value;
    std::memcpy(&value, bytes.data() + i, 2);
    sum += static_cast<double>(value) * value;
  }
  return *count ? std::sqrt(sum / static_cast<double>(*count)) : 0;
}

class AudioOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    player.SetClock(std::make_unique<Host::ManualClock>());
    player.Boot("Test");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", recording.c_str(), 1);
    std::string error;
    ASSERT_TRUE(Host::AudioOutput::Open(&error)) << error;
  }
  void TearDown() override {
    Host::AudioOutput::Close();
    player.Shutdown();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
  }

  Host::Ref<Host::AudioSource> Source(double seconds, bool loop, bool vorbis = false) {
    std::string error;
    const auto wav = Tone(seconds, &clipRms);
    const std::string ogg = vorbis ? VorbisTone::Make(seconds) : "";
    auto clip = vorbis ? Host::AudioClip::ParseOgg(std::as_bytes(std::span(ogg)), "tone", &error)
                       : Host::AudioClip::ParseWav(wav, "tone", &error);
    EXPECT_TRUE(clip) << error;
    auto object = GameObject::Create("Music");
    object->SetActive(false);
    auto source = object->AddComponent<Host::AudioSource>();
    source->set_playOnAwake(false);
    source->set_loop(loop);
    source->set_clip(clip);
    object->SetActive(true);
    return source;
  }

  // Runs frames in real time for `seconds`, or until `done` says so.
  template <class Done>
  void RunFor(double seconds, Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end && !done()) {
      player.Step(0.01f);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  DzTest::TempDir folder;
  std::string recording = (folder.path() / "output.raw").string();
  Host::Player player;
  double clipRms = 0;
  DzTest::ConsoleCapture console;
};

// WAV and Ogg Vorbis clips alike; the Vorbis one is the same tone, encoded.
class AudioFormatTest : public AudioOutputTest, public ::testing::WithParamInterface<bool> {};
INSTANTIATE_TEST_SUITE_P(WavAndVorbis, AudioFormatTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& test) { return test.param ? "Vorbis" : "Wav"; });

TEST_P(AudioFormatTest, APlayingSourceIsHeardAndItsTimeFollowsTheOutput) {
  auto source = Source(0.4, false, GetParam());
  source->Play();
  float latest = 0;
  bool advanced = false;
  // Generous: the output takes the samples in real time, whatever the machine's load.
  RunFor(10, [&] {
    advanced = advanced || (source->time() > latest && latest > 0);
    latest = std::max(latest, source->time());
    return !source->isPlaying();
  });
  EXPECT_FALSE(source->isPlaying()) << "the clip ended";
  EXPECT_TRUE(advanced);
  EXPECT_GT(latest, 0.1f);
  EXPECT_LE(latest, 0.41f);
  Host::AudioOutput::Close();
  size_t count = 0;
  const double rms = Rms(recording, &count);
  ASSERT_GT(count, 0u);
  // The tone was 0.4 s of the recording; what else it holds is silence.
  const double seconds = static_cast<double>(count) / (Host::AudioOutput::kFrequency * Host::AudioOutput::kChannels);
  const double expected = clipRms * std::sqrt(std::min(1.0, 0.4 / seconds));
  EXPECT_GT(rms, expected * 0.5) << "recorded " << seconds << " s";
}

TEST_F(AudioOutputTest, AMutedSourceIsSilentWhileItPlays) {
  auto source = Source(0.3, false);
  source->set_mute(true);
  source->Play();
  RunFor(10, [&] { return !source->isPlaying(); });
  EXPECT_FALSE(source->isPlaying());
  Host::AudioOutput::Close();
  size_t count = 0;
  EXPECT_EQ(Rms(recording, &count), 0.0);
  EXPECT_GT(count, 0u);
}

TEST_F(AudioOutputTest, PauseHoldsThePositionLoopingWrapsAndStopEnds) {
  auto source = Source(0.2, true);
  source->Play();
  RunFor(10, [&] { return source->time() > 0.05f; });
  source->Pause();
  player.Step(0.01f);
  const float held = source->time();
  RunFor(0.2, [] { return false; });
  EXPECT_EQ(source->time(), held);
  EXPECT_FALSE(source->isPlaying());
  source->UnPause();
  // Past the clip's length in real time, a looping source still plays, within its length.
  bool wrapped = false;
  float latest = held;
  RunFor(10, [&] {
    wrapped = source->time() + 0.05f < latest;
    latest = source->time();
    return wrapped;
  });
  EXPECT_TRUE(wrapped);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_LT(source->time(), 0.2f);
  source->Stop();
  player.Step(0.01f);
  EXPECT_FALSE(source->isPlaying());
  EXPECT_EQ(source->time(), 0);
}

}  // namespace
