/*
 * Keeps a source's playing state in step with its AudioOutput voice, or with game time when Play
 * got no voice. Play and Stop both give up the current voice and rewind. Update copies the
 * position from the voice or advances it by the frame's time, and stops the source once the sound
 * has ended.
 */
#include "host/assets/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "host/scene/ComponentRegistry.h"
#include "host/platform/Console.h"
#include "host/scene/GameObject.h"
#include "host/platform/Time.h"

namespace Host {

DZ_REGISTER_COMPONENT(AudioSource, "AudioSource");

AudioSource::AudioSource() = default;
AudioSource::~AudioSource() = default;

void AudioSource::set_clip(std::shared_ptr<AudioClip> clip) {
  // Setting the clip that is already there leaves playback running.
  if (clip == _clip) return;
  Stop();
  _clip = std::move(clip);
}

void AudioSource::set_volume(float value) {
  // std::clamp would let a NaN through, so it is turned into silence first.
  _volume = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
  AudioOutput::SetVolume(_voice, _mute ? 0.0f : _volume);
}

void AudioSource::set_mute(bool value) {
  _mute = value;
  AudioOutput::SetVolume(_voice, _mute ? 0.0f : _volume);
}

void AudioSource::Pause() {
  _paused = true;
  AudioOutput::Pause(_voice);
}

void AudioSource::UnPause() {
  _paused = false;
  AudioOutput::Resume(_voice);
}

void AudioSource::Play() {
  AudioOutput::Stop(_voice);
  _voice = {};
  _time = 0;
  _paused = false;
  if (!_clip) {
    Console::LogWarning("AudioSource on '" + gameObject()->name() + "' has no clip to play");
    _playing = false;
    return;
  }
  _playing = true;
  _voice = AudioOutput::Play(*_clip, _loop, _mute ? 0.0f : _volume);
}

void AudioSource::Stop() {
  AudioOutput::Stop(_voice);
  _voice = {};
  _playing = false;
  _paused = false;
  _time = 0;
}

void AudioSource::OnEnable() {
  if (_playOnAwake && _clip) Play();
}

void AudioSource::Update() {
  if (!isPlaying()) return;
  if (_voice) {
    if (!AudioOutput::Playing(_voice)) {
      Stop();
      return;
    }
    _time = static_cast<float>(AudioOutput::Position(_voice));
    return;
  }
  _time += Time::deltaTime();
  const float length = _clip->length();
  if (_time < length) return;
  // At 2.5 seconds a 2-second clip wraps to 0.5. A clip of zero length stops, as fmod by zero
  // gives NaN.
  if (_loop && length > 0) {
    _time = std::fmod(_time, length);
  } else {
    Stop();
  }
}

}  // namespace Host
