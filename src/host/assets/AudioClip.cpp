/*
 * Reads WAV and Ogg Vorbis files held in memory into clips and turns their samples into floats. A
 * static object registers both parsers with AssetImporters. Each parser checks the file and keeps
 * a copy of its bytes; ParseWav also notes where the samples lie, so that GetData can read them in
 * place. A Vorbis clip keeps no decoder: GetData opens a new one over the bytes, through the
 * MemoryStream callbacks, for each call.
 */
#include "host/assets/AudioClip.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <cstring>
#include <utility>

#include "host/assets/AssetImporters.h"

namespace Host {
namespace {

// Works from the last byte down, so the first byte ends up lowest: 44 AC 00 00 gives 0xAC44, which
// is 44100. `bytes` is at most 4, and the caller has checked that they exist.
std::uint32_t Le(const std::byte* p, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | std::to_integer<std::uint32_t>(p[i]);
  return value;
}

std::shared_ptr<AudioClip> Fail(std::string* error, const std::string& name, const std::string& message) {
  if (error) *error = "Audio clip '" + name + "': " + message;
  return nullptr;
}

// Its constructor runs during static initialization. The registry is created on first use, so it
// does not matter which file's static objects are built first.
struct AudioImporterRegistration {
  AudioImporterRegistration() {
    AssetImporters::Register(".wav", [](std::span<const std::byte> bytes, const std::string& name,
                                        std::string* error) -> std::shared_ptr<Object> {
      return AudioClip::ParseWav(bytes, name, error);
    });
    AssetImporters::Register(".ogg", [](std::span<const std::byte> bytes, const std::string& name,
                                        std::string* error) -> std::shared_ptr<Object> {
      return AudioClip::ParseOgg(bytes, name, error);
    });
  }
} const kAudioImporter;

// The bytes of a file held in memory, read by the Vorbis decoder as it would read a file.
struct MemoryStream {
  std::span<const std::byte> bytes;
  size_t at;
};

// Keeps to the fread contract: copies whole items and returns their count. With 10 bytes left and
// items of 4, it copies 8 bytes and returns 2. SeekMemory refuses targets past the end, so `at`
// never exceeds the size and the subtraction cannot wrap.
size_t ReadMemory(void* out, size_t size, size_t count, void* source) {
  auto* stream = static_cast<MemoryStream*>(source);
  if (size == 0) return 0;
  const size_t items = std::min(count, (stream->bytes.size() - stream->at) / size);
  if (items == 0) return 0;
  std::memcpy(out, stream->bytes.data() + stream->at, items * size);
  stream->at += items * size;
  return items;
}

int SeekMemory(void* source, ogg_int64_t offset, int whence) {
  auto* stream = static_cast<MemoryStream*>(source);
  const auto size = static_cast<ogg_int64_t>(stream->bytes.size());
  const ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<ogg_int64_t>(stream->at) : size;
  // Tests the offset against both ends before adding it, so the sum stays in range. In 100 bytes
  // at position 40, SEEK_CUR takes offsets from -40 to 60; landing exactly on the end is allowed.
  if (offset < -base || offset > size - base) return -1;
  stream->at = static_cast<size_t>(base + offset);
  return 0;
}

long TellMemory(void* source) { return static_cast<long>(static_cast<MemoryStream*>(source)->at); }

constexpr std::uint16_t kPcm = 1, kFloat = 3, kExtensible = 0xFFFE;

}  // namespace

AudioClip::AudioClip(Passkey, std::string name, std::vector<std::byte> file, Encoding encoding, int channels,
                     int frequency, std::int64_t samples)
    : Object(std::move(name)), _file(std::move(file)), _encoding(encoding), _channels(channels),
      _frequency(frequency), _samples(samples) {}

std::shared_ptr<AudioClip> AudioClip::ParseWav(std::span<const std::byte> bytes, const std::string& name,
                                               std::string* error) {
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    return Fail(error, name, "not a WAVE file");
  }
  std::uint16_t format = 0, channels = 0, align = 0, bits = 0;
  std::uint32_t rate = 0;
  bool sawFormat = false;
  size_t dataOffset = 0, dataSize = 0;
  bool sawData = false;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const std::byte* chunk = bytes.data() + at;
    std::uint32_t size = Le(chunk + 4, 4);
    // The loop condition leaves at least 8 bytes here, so the subtraction cannot wrap.
    if (size > bytes.size() - at - 8) return Fail(error, name, "a chunk runs past the end of the file");
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (size < 16) return Fail(error, name, "the format chunk is too short");
      format = static_cast<std::uint16_t>(Le(chunk + 8, 2));
      channels = static_cast<std::uint16_t>(Le(chunk + 10, 2));
      rate = Le(chunk + 12, 4);
      align = static_cast<std::uint16_t>(Le(chunk + 20, 2));
      bits = static_cast<std::uint16_t>(Le(chunk + 22, 2));
      // The extensible layout keeps the real format code in the first two bytes of its sub-format
      // field, 24 bytes into the chunk's data and so 32 from the chunk's start.
      if (format == kExtensible) {
        if (size < 40) return Fail(error, name, "the extensible format chunk is too short");
        format = static_cast<std::uint16_t>(Le(chunk + 32, 2));
      }
      sawFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      dataOffset = at + 8;
      dataSize = size;
      sawData = true;
    }
    // Chunks are padded to an even length that the size field does not count: a chunk of 5 bytes
    // advances by 8 + 5 + 1 = 14.
    at += 8 + size + (size & 1);
  }
  if (!sawFormat) return Fail(error, name, "the file has no format chunk");
  if (!sawData) return Fail(error, name, "the file has no data chunk");
  bool integer = format == kPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
  bool floating = format == kFloat && bits == 32;
  if (!integer && !floating) {
    return Fail(error, name, "unsupported sample format " + std::to_string(format) + " with " + std::to_string(bits) + " bits");
  }
  // Two channels of 16 bits need an align of 4. With channels above 0 and at least 8 bits, this
  // test also keeps the division by align below from dividing by zero.
  if (channels == 0 || channels > 16 || rate == 0 || rate > 768000 || align != channels * (bits / 8)) {
    return Fail(error, name, "the format chunk is inconsistent");
  }
  // The division drops an incomplete last frame: 10 data bytes with an align of 4 make 2 frames.
  auto clip = std::make_shared<AudioClip>(Passkey{}, name, std::vector<std::byte>(bytes.begin(), bytes.end()),
                                          Encoding::Pcm, channels, static_cast<int>(rate),
                                          static_cast<std::int64_t>(dataSize / align));
  clip->_dataOffset = dataOffset;
  clip->_bitsPerSample = bits;
  clip->_float = floating;
  return clip;
}

std::shared_ptr<AudioClip> AudioClip::ParseOgg(std::span<const std::byte> bytes, const std::string& name,
                                               std::string* error) {
  MemoryStream stream{bytes, 0};
  OggVorbis_File file;
  const ov_callbacks callbacks{ReadMemory, SeekMemory, nullptr, TellMemory};
  const int opened = ov_open_callbacks(&stream, &file, nullptr, 0, callbacks);
  if (opened != 0) {
    return Fail(error, name, opened == OV_ENOTVORBIS ? "not an Ogg Vorbis stream, or its headers are cut short"
                                                   : "the Ogg Vorbis headers are damaged");
  }
  // The info belongs to the decoder, so its values are copied out before ov_clear frees it.
  const vorbis_info* info = ov_info(&file, -1);
  const int channels = info ? info->channels : 0;
  const long rate = info ? info->rate : 0;
  const ogg_int64_t samples = ov_pcm_total(&file, -1);
  ov_clear(&file);
  if (channels <= 0 || rate <= 0 || rate > std::numeric_limits<int>::max()) {
    return Fail(error, name, "the Vorbis header gives no channels or rate");
  }
  if (samples < 0) return Fail(error, name, "the stream is truncated: its length cannot be found");
  return std::make_shared<AudioClip>(Passkey{}, name, std::vector<std::byte>(bytes.begin(), bytes.end()),
                                     Encoding::Vorbis, channels, static_cast<int>(rate), samples);
}

bool AudioClip::GetData(std::span<float> data, std::int64_t offsetSamples) const {
  // An offset equal to the length is accepted: the call succeeds and writes nothing.
  if (offsetSamples < 0 || offsetSamples > _samples) return false;
  if (_encoding == Encoding::Vorbis) return DecodeVorbis(data, offsetSamples);
  const size_t width = static_cast<size_t>(_bitsPerSample / 8);
  const size_t total = static_cast<size_t>(_samples) * _channels;
  size_t index = static_cast<size_t>(offsetSamples) * _channels;
  // Floats beyond the clip's end keep what they held before.
  for (float& out : data) {
    if (index >= total) break;
    const std::byte* p = _file.data() + _dataOffset + index * width;
    if (_float) {
      std::uint32_t raw = Le(p, 4);
      std::memcpy(&out, &raw, sizeof out);
    } else if (width == 1) {
      // 8-bit samples are unsigned with silence at 128: 0 gives -1, 128 gives 0 and 255 gives
      // about 0.992.
      out = (std::to_integer<int>(p[0]) - 128) / 128.0f;
    } else {
      // Sign-extend from the sample's width, then scale by its range.
      std::uint32_t raw = Le(p, static_cast<int>(width)) << (32 - 8 * width);
      // The 16-bit sample 0x4000 was shifted to 0x40000000, which divided by 2 to the 31st gives
      // 0.5.
      out = static_cast<float>(static_cast<std::int32_t>(raw) / 2147483648.0);
    }
    ++index;
  }
  return true;
}

bool AudioClip::DecodeVorbis(std::span<float> data, std::int64_t offsetSamples) const {
  MemoryStream stream{_file, 0};
  OggVorbis_File file;
  const ov_callbacks callbacks{ReadMemory, SeekMemory, nullptr, TellMemory};
  if (ov_open_callbacks(&stream, &file, nullptr, 0, callbacks) != 0) return false;
  bool decoded = ov_pcm_seek(&file, offsetSamples) == 0;
  size_t filled = 0;
  int section = 0;
  // Writes whole frames only: a stereo clip fills 4 floats of a span of 5.
  while (decoded && filled + static_cast<size_t>(_channels) <= data.size()) {
    float** pcm = nullptr;
    const int wanted = static_cast<int>(std::min<size_t>(4096, (data.size() - filled) / static_cast<size_t>(_channels)));
    const long frames = ov_read_float(&file, &pcm, wanted, &section);
    if (frames == 0) break;
    if (frames < 0) {
      decoded = false;
      break;
    }
    // A chained stream can change its channel count between sections. The clip's own count sets
    // the layout: missing channels become silence and extra ones are dropped.
    const int channels = std::min(_channels, ov_info(&file, -1)->channels);
    for (long i = 0; i < frames; ++i) {
      for (int c = 0; c < _channels; ++c) data[filled++] = c < channels ? pcm[c][i] : 0.0f;
    }
  }
  ov_clear(&file);
  return decoded;
}

}  // namespace Host
