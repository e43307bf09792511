#pragma once
// A sound asset: its channel count, sample rate and length, and the file's bytes for the audio output.
// ".wav" files (integer PCM of 8 to 32 bits, or 32-bit float) import with their samples readable through
// GetData; ".ogg" (Vorbis) files import with their format and length read by the Vorbis reference
// decoder, the audio itself kept encoded and decoded by GetData when asked. The WAV reader is ours:
// GetData reads the samples in place in the file's bytes, where a library's loader would convert them
// into a buffer of its own.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/scene/Object.h"

namespace Host {

class AudioClip final : public Object {
 public:
  enum class Encoding { Pcm, Vorbis };

  // Null with `error` set when the bytes are not a sound file of that kind.
  static std::shared_ptr<AudioClip> ParseWav(std::span<const std::byte> bytes, const std::string& name,
                                             std::string* error);
  static std::shared_ptr<AudioClip> ParseOgg(std::span<const std::byte> bytes, const std::string& name,
                                             std::string* error);

  Encoding encoding() const { return _encoding; }
  int channels() const { return _channels; }
  int frequency() const { return _frequency; }
  // Sample frames per channel.
  std::int64_t samples() const { return _samples; }
  // Seconds.
  float length() const { return _frequency > 0 ? static_cast<float>(static_cast<double>(_samples) / _frequency) : 0; }
  std::span<const std::byte> fileBytes() const { return _file; }

  // Interleaved samples from frame `offsetSamples` on, scaled to -1..1, filling `data` as far as the clip
  // reaches (a Vorbis clip is decoded for it). False for offsets outside the clip and for a Vorbis stream
  // that cannot be decoded there.
  bool GetData(std::span<float> data, std::int64_t offsetSamples) const;

  struct Passkey {};
  AudioClip(Passkey, std::string name, std::vector<std::byte> file, Encoding encoding, int channels, int frequency,
            std::int64_t samples);

 private:
  bool DecodeVorbis(std::span<float> data, std::int64_t offsetSamples) const;

  std::vector<std::byte> _file;
  Encoding _encoding;
  int _channels;
  int _frequency;
  std::int64_t _samples;
  // PCM layout inside _file.
  size_t _dataOffset = 0;
  int _bitsPerSample = 0;
  bool _float = false;
};

}  // namespace Host
