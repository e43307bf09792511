#pragma once
// What plays AudioOutput's voices on a real device. The window library, which holds the code that talks
// to the system's sound, provides one and hands it to AudioOutput as it is loaded; a process that never
// loads it has no device, and its sources keep game time in silence.
#include <string>

#include "host/render/AudioOutput.h"

namespace Host {

class AudioClip;

class AudioDevice {
 public:
  virtual bool Open(std::string* error) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  virtual AudioOutput::Voice Play(const AudioClip& clip, bool loop, float volume) = 0;
  virtual void SetVolume(AudioOutput::Voice voice, float volume) = 0;
  virtual void Pause(AudioOutput::Voice voice) = 0;
  virtual void Resume(AudioOutput::Voice voice) = 0;
  virtual void Stop(AudioOutput::Voice voice) = 0;
  virtual bool Playing(AudioOutput::Voice voice) const = 0;
  virtual double Position(AudioOutput::Voice voice) const = 0;

 protected:
  // A device lives as long as the library that provides it; AudioOutput never owns it.
  ~AudioDevice() = default;
};

}  // namespace Host
