#pragma once
// The sound device of the window library: SDL's mixer, with one mixer channel per voice. The position of
// a voice is counted from the bytes the mixer's thread has taken from it.
#include <array>
#include <atomic>
#include <cstdint>

#include "host/render/AudioDevice.h"

struct Mix_Chunk;

namespace Host {

class SdlAudioDevice final : public AudioDevice {
 public:
  static SdlAudioDevice& Instance();

  bool Open(std::string* error) override;
  void Close() override;
  bool IsOpen() const override { return _open; }
  AudioOutput::Voice Play(const AudioClip& clip, bool loop, float volume) override;
  void SetVolume(AudioOutput::Voice voice, float volume) override;
  void Pause(AudioOutput::Voice voice) override;
  void Resume(AudioOutput::Voice voice) override;
  void Stop(AudioOutput::Voice voice) override;
  bool Playing(AudioOutput::Voice voice) const override;
  double Position(AudioOutput::Voice voice) const override;

  struct Channel {
    // Written by the mixer's thread as it takes the voice's samples.
    std::atomic<std::uint64_t> bytes{0};
    // Main thread only.
    std::uint64_t generation = 0;
    Mix_Chunk* chunk = nullptr;
    bool loop = false;
  };

 private:
  SdlAudioDevice() = default;
  const Channel* Find(AudioOutput::Voice voice) const;
  Channel* Find(AudioOutput::Voice voice);

  bool _open = false;
  int _bytesPerSecond = AudioOutput::kFrequency * AudioOutput::kChannels * 2;
  std::array<Channel, AudioOutput::kVoices> _channels;
};

}  // namespace Host
