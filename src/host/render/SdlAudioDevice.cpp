/*
 * Plays audio clips through SDL_mixer, one clip to a mixer channel. Open starts the audio
 * subsystem and the mixer; Play takes a channel that is not playing and returns a voice made of
 * its number and generation. Calls on a voice go through Find, which turns away one whose
 * generation has been overtaken. The mixer's thread adds to a channel's byte count while the main
 * thread reads it for Position. Close undoes Open and makes the old voices stale.
 */
#include "host/render/SdlAudioDevice.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>

#include "host/assets/AudioClip.h"
#include "host/platform/Console.h"

namespace Host {
namespace {

using Channel = SdlAudioDevice::Channel;

void CountTaken(int, void*, int length, void* data) {
  // Registered as a mixer effect but leaves the samples as they are. Relaxed order is enough,
  // since no other data is handed over through the counter.
  static_cast<Channel*>(data)->bytes.fetch_add(static_cast<std::uint64_t>(std::max(0, length)), std::memory_order_relaxed);
}

int MixerVolume(float volume) {
  // NaN becomes silence before the rounding, which has no defined result for it. A volume of 0.5
  // gives 64 of the mixer's 128.
  return static_cast<int>(std::lround(std::clamp(std::isnan(volume) ? 0.0f : volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}

// A channel's decoded clip goes once the channel no longer plays it.
void Release(Channel& channel) {
  if (channel.chunk) Mix_FreeChunk(channel.chunk);
  channel.chunk = nullptr;
}

}  // namespace

SdlAudioDevice& SdlAudioDevice::Instance() {
  static SdlAudioDevice device;
  return device;
}

const Channel* SdlAudioDevice::Find(AudioOutput::Voice voice) const {
  if (!_open || voice.channel < 0 || voice.channel >= AudioOutput::kVoices) return nullptr;
  const Channel& channel = _channels[static_cast<size_t>(voice.channel)];
  // When channel 3 is reused, its generation goes from 4 to 5; the old voice {3, 4} then finds
  // nothing and cannot stop or change the new clip.
  return channel.generation == voice.generation ? &channel : nullptr;
}

Channel* SdlAudioDevice::Find(AudioOutput::Voice voice) {
  return const_cast<Channel*>(static_cast<const SdlAudioDevice*>(this)->Find(voice));
}

bool SdlAudioDevice::Open(std::string* error) {
  if (_open) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (error) *error = std::string("no sound output: ") + SDL_GetError();
    return false;
  }
  Mix_Init(MIX_INIT_OGG);
  if (Mix_OpenAudio(AudioOutput::kFrequency, AUDIO_S16SYS, AudioOutput::kChannels, 1024) != 0) {
    if (error) *error = std::string("no sound output: ") + Mix_GetError();
    // What was started before the failure is taken down again, so a later Open begins afresh.
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  int frequency = AudioOutput::kFrequency, channels = AudioOutput::kChannels;
  Uint16 format = AUDIO_S16SYS;
  if (Mix_QuerySpec(&frequency, &format, &channels) != 0) {
    // Computed from what the mixer reports, which may differ from what was asked for: 44100 Hz
    // with 2 channels of 16 bits gives 44100 * 2 * 2 = 176400 bytes per second. Position divides
    // by this.
    _bytesPerSecond = std::max(1, frequency * channels * static_cast<int>(SDL_AUDIO_BITSIZE(format) / 8));
  }
  Mix_AllocateChannels(AudioOutput::kVoices);
  _open = true;
  return true;
}

void SdlAudioDevice::Close() {
  if (!_open) return;
  // Everything stops before the effects and chunks it uses are taken away.
  Mix_HaltChannel(-1);
  for (Channel& channel : _channels) {
    Mix_UnregisterAllEffects(static_cast<int>(&channel - _channels.data()));
    Release(channel);
    // Voices handed out before the Close must not match after another Open.
    ++channel.generation;
  }
  Mix_CloseAudio();
  Mix_Quit();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  // SDL as a whole goes only when no other subsystem, such as video, is still in use.
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
  _open = false;
}

AudioOutput::Voice SdlAudioDevice::Play(const AudioClip& clip, bool loop, float volume) {
  if (!_open) return {};
  int free = -1;
  for (int i = 0; i < AudioOutput::kVoices && free < 0; ++i) {
    // The mixer counts a paused channel as playing, so a paused voice keeps its channel.
    if (!Mix_Playing(i)) free = i;
  }
  if (free < 0) {
    Console::LogWarning("Audio clip '" + clip.name() + "': every one of the " + std::to_string(AudioOutput::kVoices) +
                        " voices is playing; it is not played");
    return {};
  }
  const auto bytes = clip.fileBytes();
  SDL_RWops* source = SDL_RWFromConstMem(bytes.data(), static_cast<int>(std::min<size_t>(bytes.size(), INT32_MAX)));
  // The 1 makes the mixer free `source`, also when decoding fails.
  Mix_Chunk* chunk = source ? Mix_LoadWAV_RW(source, 1) : nullptr;
  if (!chunk) {
    Console::LogWarning("Audio clip '" + clip.name() + "' cannot be played: " + Mix_GetError());
    return {};
  }
  Channel& channel = _channels[static_cast<size_t>(free)];
  // Not playing, so the mixer's thread does not touch the channel until it starts below.
  Mix_UnregisterAllEffects(free);
  Release(channel);
  channel.chunk = chunk;
  channel.loop = loop;
  channel.bytes.store(0, std::memory_order_relaxed);
  // Makes the voice that last used this channel stale.
  ++channel.generation;
  Mix_RegisterEffect(free, CountTaken, nullptr, &channel);
  Mix_Volume(free, MixerVolume(volume));
  if (Mix_PlayChannel(free, chunk, loop ? -1 : 0) < 0) {
    Console::LogWarning("Audio clip '" + clip.name() + "' cannot be played: " + Mix_GetError());
    // The decoded chunk stays with the channel until the next Play on it or Close releases it.
    return {};
  }
  return {free, channel.generation};
}

void SdlAudioDevice::SetVolume(AudioOutput::Voice voice, float volume) {
  if (Find(voice)) Mix_Volume(voice.channel, MixerVolume(volume));
}

void SdlAudioDevice::Pause(AudioOutput::Voice voice) {
  if (Find(voice)) Mix_Pause(voice.channel);
}

void SdlAudioDevice::Resume(AudioOutput::Voice voice) {
  if (Find(voice)) Mix_Resume(voice.channel);
}

void SdlAudioDevice::Stop(AudioOutput::Voice voice) {
  Channel* channel = Find(voice);
  if (!channel) return;
  Mix_HaltChannel(voice.channel);
  // The voice is stale from here on, so Playing gives false and Position gives 0 for it.
  ++channel->generation;
}

bool SdlAudioDevice::Playing(AudioOutput::Voice voice) const { return Find(voice) && Mix_Playing(voice.channel); }

double SdlAudioDevice::Position(AudioOutput::Voice voice) const {
  const Channel* channel = Find(voice);
  if (!channel || !channel->chunk) return 0;
  // At least 1, so the remainder below never divides by zero.
  const std::uint64_t length = std::max<std::uint64_t>(1, channel->chunk->alen);
  std::uint64_t taken = channel->bytes.load(std::memory_order_relaxed);
  // With 176400 bytes per second and a clip of 352800 bytes, 441000 bytes taken mean 0.5 seconds
  // into a later round when looping, and the clip's end at 2 seconds otherwise.
  taken = channel->loop ? taken % length : std::min(taken, length);
  return static_cast<double>(taken) / _bytesPerSecond;
}

}  // namespace Host
