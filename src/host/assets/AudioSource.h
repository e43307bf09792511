#pragma once
// Plays an audio clip. With the sound output open (AudioOutput) the clip is heard and the play position
// is the output's; without it, playing advances the position in game time and stops at the clip's end
// (or wraps when looping), so code sees the states a device would give.
#include <memory>

#include "host/assets/AudioClip.h"
#include "host/render/AudioOutput.h"
#include "host/scene/Behaviour.h"

namespace Host {

class AudioSource : public Behaviour {
 public:
  AudioSource();
  ~AudioSource() override;

  const std::shared_ptr<AudioClip>& clip() const { return _clip; }
  // A new clip stops the current one.
  void set_clip(std::shared_ptr<AudioClip> clip);
  bool mute() const { return _mute; }
  // Muting silences the source; it keeps playing.
  void set_mute(bool value);
  float volume() const { return _volume; }
  // Kept from 0 to 1.
  void set_volume(float value);
  bool loop() const { return _loop; }
  // A change while playing is heard from the next Play on.
  void set_loop(bool value) { _loop = value; }
  bool playOnAwake() const { return _playOnAwake; }
  void set_playOnAwake(bool value) { _playOnAwake = value; }

  // From the start. Without a clip nothing plays, with a console warning.
  void Play();
  void Stop();
  void Pause();
  void UnPause();
  bool isPlaying() const { return _playing && !_paused; }
  // The play position in seconds.
  float time() const { return _time; }

  void OnEnable() override;
  void OnDisable() override { Stop(); }
  void OnDestroy() override { Stop(); }
  void Update() override;

  template <class V>
  void Fields(V& v) {
    v("clip", _clip);
    v("mute", _mute);
    v("volume", _volume);
    v("loop", _loop);
    v("playOnAwake", _playOnAwake);
  }

 private:
  std::shared_ptr<AudioClip> _clip;
  bool _mute = false;
  float _volume = 1;
  bool _loop = false;
  bool _playOnAwake = true;
  bool _playing = false;
  bool _paused = false;
  float _time = 0;
  AudioOutput::Voice _voice;
};

}  // namespace Host
