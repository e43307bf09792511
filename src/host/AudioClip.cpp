/*
 * Recognises WAVE and Ogg Vorbis files by walking their chunks or pages, and wraps each accepted
 * file in a clip that keeps a full copy of its bytes. The two parsers are registered as importers
 * for their extensions during static initialisation. ParseWav also records where the samples lie
 * inside the copy and how they are stored, which GetData later uses to convert them to floats on
 * demand. ParseOgg reads only channels, rate and length, so GetData refuses those clips.
 */
#include "host/AudioClip.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "host/AssetImporters.h"

namespace Host {
namespace {

// Reads up to four bytes, least significant first, whatever the byte order of the machine: the
// bytes 34 12 in hexadecimal give 0x1234.
std::uint32_t Le(const std::byte* p, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | std::to_integer<std::uint32_t>(p[i]);
  return value;
}

std::uint64_t Le64(const std::byte* p) { return (std::uint64_t{Le(p + 4, 4)} << 32) | Le(p, 4); }

std::shared_ptr<AudioClip> Fail(std::string* error, const std::string& name, const std::string& message) {
  if (error) *error = "Audio clip '" + name + "': " + message;
  return nullptr;
}

// Constructing the one static instance registers both importers before they are looked up by
// extension. The registry is created on first use, so the order of static initialisation between
// source files does not matter.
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
    // The loop condition guarantees eight bytes at this position, so the subtraction cannot wrap
    // below zero.
    if (size > bytes.size() - at - 8) return Fail(error, name, "a chunk runs past the end of the file");
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (size < 16) return Fail(error, name, "the format chunk is too short");
      format = static_cast<std::uint16_t>(Le(chunk + 8, 2));
      channels = static_cast<std::uint16_t>(Le(chunk + 10, 2));
      rate = Le(chunk + 12, 4);
      align = static_cast<std::uint16_t>(Le(chunk + 20, 2));
      bits = static_cast<std::uint16_t>(Le(chunk + 22, 2));
      // The extensible layout stores the real format code 24 bytes into the chunk body, which is
      // 32 bytes from the chunk start.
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
    // Chunks are padded to an even length, and the pad byte is not counted in the size: a size of
    // 5 advances by 14. If the last pad byte is absent, the loop simply ends.
    at += 8 + size + (size & 1);
  }
  if (!sawFormat) return Fail(error, name, "the file has no format chunk");
  if (!sawData) return Fail(error, name, "the file has no data chunk");
  bool integer = format == kPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
  bool floating = format == kFloat && bits == 32;
  if (!integer && !floating) {
    return Fail(error, name, "unsupported sample format " + std::to_string(format) + " with " + std::to_string(bits) + " bits");
  }
  // The alignment is the byte size of one frame, for example 2 channels of 16 bits give 4.
  // Requiring an exact match also rules out zero, which the division below depends on.
  if (channels == 0 || channels > 16 || rate == 0 || rate > 768000 || align != channels * (bits / 8)) {
    return Fail(error, name, "the format chunk is inconsistent");
  }
  // A partial frame at the end is dropped: 10 data bytes with an alignment of 4 count as 2
  // samples.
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
  int channels = 0, rate = 0;
  std::uint32_t serial = 0;
  std::int64_t samples = 0;
  bool first = true;
  size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < 27 || std::memcmp(bytes.data() + at, "OggS", 4) != 0) {
      return Fail(error, name, "not an Ogg stream, or a damaged page at byte " + std::to_string(at));
    }
    const std::byte* page = bytes.data() + at;
    const std::uint64_t granule = Le64(page + 6);
    const std::uint32_t pageSerial = Le(page + 14, 4);
    const size_t segments = std::to_integer<size_t>(page[26]);
    if (bytes.size() - at - 27 < segments) return Fail(error, name, "a page header is truncated");
    size_t body = 0;
    // The body length is the sum of the segment table that follows the 27-byte header. Two
    // segments of 255 and 10 bytes give a body of 265, so the next page starts 294 bytes after
    // this one.
    for (size_t i = 0; i < segments; ++i) body += std::to_integer<size_t>(page[27 + i]);
    const size_t bodyAt = at + 27 + segments;
    if (bytes.size() - bodyAt < body) return Fail(error, name, "a page is truncated");
    if (first) {
      // The channel count sits at byte 11 of this header and the rate at bytes 12 to 15, hence the
      // minimum of 16 bytes.
      if (body < 16 || std::memcmp(bytes.data() + bodyAt, "\x01vorbis", 7) != 0) {
        return Fail(error, name, "the stream does not begin with a Vorbis header");
      }
      channels = std::to_integer<int>(bytes[bodyAt + 11]);
      rate = static_cast<int>(Le(bytes.data() + bodyAt + 12, 4));
      serial = pageSerial;
      if (channels == 0 || rate <= 0) return Fail(error, name, "the Vorbis header gives no channels or rate");
      first = false;
    } else if (pageSerial == serial && granule != ~std::uint64_t{0} && granule < (std::uint64_t{1} << 62)) {
      samples = std::max(samples, static_cast<std::int64_t>(granule));
    }
    at = bodyAt + body;
  }
  if (first) return Fail(error, name, "the file is empty");
  return std::make_shared<AudioClip>(Passkey{}, name, std::vector<std::byte>(bytes.begin(), bytes.end()),
                                     Encoding::Vorbis, channels, rate, samples);
}

bool AudioClip::GetData(std::span<float> data, std::int64_t offsetSamples) const {
  // An offset equal to the length is accepted and writes nothing.
  if (_encoding != Encoding::Pcm || offsetSamples < 0 || offsetSamples > _samples) return false;
  const size_t width = static_cast<size_t>(_bitsPerSample / 8);
  const size_t total = static_cast<size_t>(_samples) * _channels;
  // Offsets count frames while the index counts single values, so frame 10 of a stereo clip starts
  // at value 20. Elements of data beyond the end of the clip keep their previous contents.
  size_t index = static_cast<size_t>(offsetSamples) * _channels;
  for (float& out : data) {
    if (index >= total) break;
    const std::byte* p = _file.data() + _dataOffset + index * width;
    if (_float) {
      std::uint32_t raw = Le(p, 4);
      std::memcpy(&out, &raw, sizeof out);
    } else if (width == 1) {
      // Eight-bit samples are unsigned with silence at 128, so 0 becomes -1 and 192 becomes 0.5.
      out = (std::to_integer<int>(p[0]) - 128) / 128.0f;
    } else {
      // Sign-extend from the sample's width, then scale by its range.
      std::uint32_t raw = Le(p, static_cast<int>(width)) << (32 - 8 * width);
      // A 16-bit 0x4000 was shifted to 0x40000000 and gives 0.5, while 0x8000 gives -1. Dividing
      // as double keeps 32-bit samples exact until the final rounding to float.
      out = static_cast<float>(static_cast<std::int32_t>(raw) / 2147483648.0);
    }
    ++index;
  }
  return true;
}

}  // namespace Host
