#pragma once
// The sound device: mixes what the audio sources play (WAV and Ogg Vorbis clips) into the system's
// audio output. Each playing source holds a voice; its position is counted from the samples the mixer
// has actually taken, so a source's time follows what is heard. Without an open output, sources keep
// their position in game time and nothing is heard (headless runs, tests). The device itself comes with
// the window library (see WindowLibrary); until that is loaded there is no output to open.
#include <cstdint>
#include <string>

namespace Host {

class AudioClip;
class AudioDevice;

class AudioOutput {
 public:
  // Output frames per second and channels of the device.
  static constexpr int kFrequency = 44100;
  static constexpr int kChannels = 2;
  // Voices that can play at once; a play beyond them is refused with a warning.
  static constexpr int kVoices = 32;

  // The device the output plays on, given by the window library as it is loaded.
  static void Use(AudioDevice& device);

  // Opens the system's device (SDL_AUDIODRIVER picks the driver). False with `error` set when there is
  // none or the window library is not loaded; an open output stays open.
  static bool Open(std::string* error);
  // Stops every voice and closes the device.
  static void Close();
  static bool IsOpen();

  // A playing voice; the default one is none.
  struct Voice {
    int channel = -1;
    std::uint64_t generation = 0;
    explicit operator bool() const { return channel >= 0; }
  };

  // Starts `clip` from its beginning, looping or once (a voice keeps the choice it started with). None when the output is closed, the clip cannot be decoded or
  // every voice is taken (with a console warning for the last two).
  static Voice Play(const AudioClip& clip, bool loop, float volume);
  // Volume 0 to 1 (mute is volume 0).
  static void SetVolume(Voice voice, float volume);
  static void Pause(Voice voice);
  static void Resume(Voice voice);
  static void Stop(Voice voice);
  // Whether the voice still plays (paused voices do); false once it ended or was stopped.
  static bool Playing(Voice voice);
  // Seconds into the clip that the mixer has taken; wraps for a looping voice.
  static double Position(Voice voice);
};

}  // namespace Host
