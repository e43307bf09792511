/*
 * Fills the bound text widgets with strings looked up by id in the I18N module, and starts the
 * theme on the bound audio source. PlayTheme writes the first music line; ShowRunning then
 * refreshes it with the playback position.
 */
#include "Hud.h"

#include "host/assets/AudioClip.h"
#include "host/scene/ComponentRegistry.h"
#include "ui/I18NModule.h"
#include "util/StringFormat.h"

namespace Demo {

DZ_REGISTER_COMPONENT(Hud, "Demo.Hud");

namespace {

std::string Text(const std::string& id, std::vector<std::string> args = {}) {
  return DarozEzud::I18NModule::Inst().GetParamsText(id, args);
}

}  // namespace

void Hud::SetText(const Host::Ref<Host::Text>& text, std::string value) {
  // A reference that yields no widget is skipped and its value dropped.
  if (auto* widget = text.get()) widget->set_text(std::move(value));
}

void Hud::Show(const std::string& version, int launches) {
  SetText(Title, Text("hud.title"));
  SetText(Version, Text("hud.version", {version}));
  SetText(Launches, Text("hud.launches", {std::to_string(launches)}));
  SetText(Hint, Text("hud.hint"));
}

void Hud::ShowRunning(int seconds, int frames) {
  SetText(Running, Text("hud.running", {std::to_string(seconds), std::to_string(frames)}));
  auto* player = Player.get();
  // Without a playing clip the music line keeps its last text, such as the "none" message from
  // PlayTheme.
  if (player && player->clip() && player->isPlaying()) {
    SetText(Music, Text("hud.music.playing", {DarozEzud::Format("{0:F1}", player->time()),
                                              DarozEzud::Format("{0:F1}", player->clip()->length())}));
  }
}

void Hud::PlayTheme(std::shared_ptr<Host::AudioClip> theme) {
  auto* player = Player.get();
  if (!theme || !player) {
    SetText(Music, Text("hud.music.none"));
    return;
  }
  // The move gives theme away, so the length below is read from the player's clip.
  player->set_clip(std::move(theme));
  player->Play();
  // The literal start matches the one-decimal form ShowRunning writes: a 40-second clip shows 0.0
  // and 40.0.
  SetText(Music, Text("hud.music.playing", {"0.0", DarozEzud::Format("{0:F1}", player->clip()->length())}));
}

}  // namespace Demo
