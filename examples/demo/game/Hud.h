#pragma once
// The example game's screen: what version runs, how often the game was started on this device, how
// long it has been running and what the music plays. The template "Game/Prefab/Hud.prefab" binds the
// texts; the game entry feeds them.
#include <string>

#include "host/assets/AudioSource.h"
#include "host/scene/Behaviour.h"
#include "host/scene/Ref.h"
#include "host/ui/Text.h"

namespace Demo {

class Hud : public Host::Behaviour {
 public:
  Host::Ref<Host::Text> Title;
  Host::Ref<Host::Text> Version;
  Host::Ref<Host::Text> Launches;
  Host::Ref<Host::Text> Running;
  Host::Ref<Host::Text> Music;
  Host::Ref<Host::Text> Hint;
  Host::Ref<Host::AudioSource> Player;

  template <class V>
  void Fields(V& v) {
    v("Title", Title);
    v("Version", Version);
    v("Launches", Launches);
    v("Running", Running);
    v("Music", Music);
    v("Hint", Hint);
    v("Player", Player);
  }

  // Fills the texts that stay for the session.
  void Show(const std::string& version, int launches);
  void ShowRunning(int seconds, int frames);
  // Plays the theme when this version ships one; says so when it does not.
  void PlayTheme(std::shared_ptr<Host::AudioClip> theme);

 private:
  void SetText(const Host::Ref<Host::Text>& text, std::string value);
};

}  // namespace Demo
