/*
 * Forwards playback calls to the one device registered through Use. While there is none, Open
 * fails with a message, Play returns the empty voice, queries answer false or zero, and the
 * remaining calls do nothing.
 */
#include "host/render/AudioOutput.h"

#include "host/render/AudioDevice.h"

namespace Host {
namespace {

// Set once, when the window library is loaded; the library is never unloaded.
constinit AudioDevice* device = nullptr;

}  // namespace

// Only the address is kept, so the device must outlive all later calls. The pointer is
// unsynchronised: register before other threads use the output.
void AudioOutput::Use(AudioDevice& chosen) { device = &chosen; }

bool AudioOutput::Open(std::string* error) {
  if (device) return device->Open(error);
  if (error) *error = "no sound output: the window library is not loaded";
  return false;
}

void AudioOutput::Close() {
  if (device) device->Close();
}

bool AudioOutput::IsOpen() { return device && device->IsOpen(); }

AudioOutput::Voice AudioOutput::Play(const AudioClip& clip, bool loop, float volume) {
  // A default Voice has channel -1 and so tests false.
  return device ? device->Play(clip, loop, volume) : Voice{};
}

void AudioOutput::SetVolume(Voice voice, float volume) {
  if (device) device->SetVolume(voice, volume);
}

void AudioOutput::Pause(Voice voice) {
  if (device) device->Pause(voice);
}

void AudioOutput::Resume(Voice voice) {
  if (device) device->Resume(voice);
}

void AudioOutput::Stop(Voice voice) {
  if (device) device->Stop(voice);
}

bool AudioOutput::Playing(Voice voice) { return device && device->Playing(voice); }

double AudioOutput::Position(Voice voice) { return device ? device->Position(voice) : 0; }

}  // namespace Host
