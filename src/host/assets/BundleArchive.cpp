/*
 * Opens a bundle, a ZIP archive with a JSON index of its assets, and reads assets from it. The
 * OpenX functions wrap their data in a Source for Open, which tries ReadDirectDirectory, a strict
 * reader of plain stored archives, and hands whatever that declines to libzip. Both fill a
 * temporary Directory, against which LoadIndex checks the index while it copies each asset's place
 * into an Entry. Read later fetches an entry's bytes, directly or through libzip depending on
 * _zip, and decompresses zstd assets.
 */
#include "host/assets/BundleArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

namespace Host {

// Bytes the ZIP reader sees: the data from the bundle's offset to the end, read at absolute positions.
struct BundleArchive::Source {
  virtual ~Source() = default;
  // Bytes from `position` into `buffer`; fewer only at the end. False with errno-style `code` on failure.
  virtual bool ReadAt(std::uint64_t position, std::span<std::uint8_t> buffer, size_t& read, int& code) = 0;

  std::uint64_t offset = 0;  // where the bundle's data begins
  std::uint64_t size = 0;    // bytes from the offset to the end
  std::uint64_t position = 0;  // the ZIP reader's position, relative to the offset
  // Keeps SourceCallback's last failure until libzip asks for it with ZIP_SOURCE_ERROR.
  zip_error_t error{};
  // A file: an archive small enough to be read whole for its directory is then read from memory.
  bool keepsSmallArchives = false;
};

namespace {

constexpr size_t kChunk = 64 * 1024;

// Owns the descriptor and closes it when destroyed. pread takes an absolute position and leaves
// the descriptor's own alone, so threads can read at the same time without a lock.
class FileSource final : public BundleArchive::Source {
 public:
  explicit FileSource(int fd) : _fd(fd) {}
  ~FileSource() override { ::close(_fd); }
  bool ReadAt(std::uint64_t at, std::span<std::uint8_t> buffer, size_t& read, int& code) override {
    read = 0;
    // pread may return less than was asked, so a read of 100 bytes can arrive as 60 and then 40.
    // The loop ends when the buffer is full or a 0 marks the end of the file; a call interrupted
    // by a signal is repeated.
    while (read < buffer.size()) {
      ssize_t n = ::pread(_fd, buffer.data() + read, buffer.size() - read, static_cast<off_t>(at + read));
      if (n < 0) {
        if (errno == EINTR) continue;
        code = errno;
        return false;
      }
      if (n == 0) break;
      read += static_cast<size_t>(n);
    }
    return true;
  }

 private:
  int _fd;
};

class MemorySource final : public BundleArchive::Source {
 public:
  explicit MemorySource(std::vector<std::uint8_t> bytes) : _bytes(std::move(bytes)) {}
  bool ReadAt(std::uint64_t at, std::span<std::uint8_t> buffer, size_t& read, int&) override {
    read = 0;
    // Reading at or past the end succeeds with no bytes, and the caller judges by `read`. The test
    // also keeps the subtraction below from wrapping.
    if (at >= _bytes.size()) return true;
    read = static_cast<size_t>(std::min<std::uint64_t>(buffer.size(), _bytes.size() - at));
    std::memcpy(buffer.data(), _bytes.data() + at, read);
    return true;
  }

 private:
  std::vector<std::uint8_t> _bytes;
};

class StreamSource final : public BundleArchive::Source {
 public:
  explicit StreamSource(std::unique_ptr<BundleStream> stream) : _stream(std::move(stream)) {}
  bool ReadAt(std::uint64_t at, std::span<std::uint8_t> buffer, size_t& read, int& code) override {
    std::lock_guard guard(_lock);
    read = 0;
    // Exceptions from the stream end here as EIO, because ReadAt may have been called from libzip,
    // and C code cannot pass them on.
    try {
      _stream->Seek(static_cast<std::int64_t>(at));
      while (read < buffer.size()) {
        size_t n = _stream->Read(buffer.subspan(read));
        if (n == 0) break;
        // A stream that claims more than the buffer holds is cut to the room left, so the next
        // subspan stays in range.
        read += std::min(n, buffer.size() - read);
      }
      return true;
    } catch (const std::exception&) {
      code = EIO;
      return false;
    }
  }
 private:
  std::mutex _lock;  // guards _stream: a seek and the reads after it belong together
  std::unique_ptr<BundleStream> _stream;
};

// Serves libzip's requests from the Source given as `state`. Positions are relative to the
// bundle's offset, which is added only when reading: with an offset of 100, position 5 reads byte
// 105. A failure is noted in source.error and returned as -1.
zip_int64_t SourceCallback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto& source = *static_cast<BundleArchive::Source*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      source.position = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      // A position at or past the end leaves 0 bytes to read instead of wrapping to a huge count.
      std::uint64_t left = source.position < source.size ? source.size - source.position : 0;
      size_t want = static_cast<size_t>(std::min<std::uint64_t>(length, left));
      size_t read = 0;
      int code = 0;
      if (!source.ReadAt(source.offset + source.position, {static_cast<std::uint8_t*>(data), want}, read, code)) {
        zip_error_set(&source.error, ZIP_ER_READ, code);
        return -1;
      }
      source.position += read;
      return static_cast<zip_int64_t>(read);
    }
    // The Source belongs to the BundleArchive and not to libzip, so neither command releases it.
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
      return 0;
    case ZIP_SOURCE_STAT: {
      if (length < sizeof(zip_stat_t)) {
        zip_error_set(&source.error, ZIP_ER_INVAL, 0);
        return -1;
      }
      auto* stat = static_cast<zip_stat_t*>(data);
      zip_stat_init(stat);
      stat->size = source.size;
      stat->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&source.error, data, length);
    case ZIP_SOURCE_SEEK: {
      // Works out the target from the request's origin and offset, and refuses one outside the
      // data with the error already set.
      zip_int64_t target = zip_source_seek_compute_offset(source.position, source.size, data, length, &source.error);
      if (target < 0) return -1;
      source.position = static_cast<std::uint64_t>(target);
      return 0;
    }
    case ZIP_SOURCE_TELL:
      return static_cast<zip_int64_t>(source.position);
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                            ZIP_SOURCE_SUPPORTS, -1);
    default:
      zip_error_set(&source.error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

// The text is copied before zip_error_fini, which may free the string behind it. The error object
// must be initialised again before further use.
std::string ZipErrorText(zip_error_t* error) {
  std::string text = zip_error_strerror(error);
  zip_error_fini(error);
  return text;
}

// Returns false in every case, so a caller can report and return in one statement. A null `error`
// drops the message.
bool Fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

// The CRC-32 of the whole source from its offset.
bool SourceCrc(BundleArchive::Source& source, std::uint32_t& crc, std::string* error) {
  std::vector<std::uint8_t> buffer(kChunk);
  uLong value = crc32(0L, Z_NULL, 0);
  for (std::uint64_t done = 0; done < source.size;) {
    size_t want = static_cast<size_t>(std::min<std::uint64_t>(kChunk, source.size - done));
    size_t read = 0;
    int code = 0;
    if (!source.ReadAt(source.offset + done, {buffer.data(), want}, read, code)) {
      return Fail(error, std::string("cannot read the data: ") + std::strerror(code));
    }
    // Without this test a source that ends early would keep the loop running forever, since `done`
    // would stop growing.
    if (read == 0) return Fail(error, "the data ended early");
    value = crc32(value, buffer.data(), static_cast<uInt>(read));
    done += read;
  }
  crc = static_cast<std::uint32_t>(value);
  return true;
}

// Expects `frame` to be one zstd frame that yields exactly `size` bytes. Too many bytes, too few,
// or anything after the frame is a failure, and `out` may then hold part of the data.
bool Decompress(std::span<const std::byte> frame, std::uint64_t size, std::vector<std::byte>& out, std::string* error) {
  std::unique_ptr<ZSTD_DStream, size_t (*)(ZSTD_DStream*)> stream(ZSTD_createDStream(), &ZSTD_freeDStream);
  if (!stream) return Fail(error, "cannot start the decompressor");
  out.clear();
  // `size` is just the index's claim, so at most 256 KiB is reserved ahead; beyond that, `out`
  // grows with the bytes really decoded.
  out.reserve(static_cast<size_t>(std::min<std::uint64_t>(size, 4 * kChunk)));
  std::vector<std::byte> scratch(kChunk);
  ZSTD_inBuffer in{frame.data(), frame.size(), 0};
  // ZSTD_decompressStream returns 0 once the frame is complete and flushed. The 1 only lets the
  // first round run, so an empty input is reported as truncated.
  size_t remaining = 1;
  while (remaining != 0) {
    ZSTD_outBuffer chunk{scratch.data(), scratch.size(), 0};
    remaining = ZSTD_decompressStream(stream.get(), &chunk, &in);
    if (ZSTD_isError(remaining)) return Fail(error, std::string("damaged compressed data: ") + ZSTD_getErrorName(remaining));
    if (out.size() + chunk.pos > size) return Fail(error, "the compressed data holds more than the index says");
    out.insert(out.end(), scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(chunk.pos));
    // No progress with input left means the frame wants bytes that are not there.
    if (remaining != 0 && in.pos == in.size && chunk.pos < chunk.size) return Fail(error, "the compressed data is truncated");
  }
  if (in.pos != in.size) return Fail(error, "bytes follow the compressed data");
  if (out.size() != size) return Fail(error, "the compressed data holds fewer bytes than the index says");
  return true;
}

// The ZIP records the direct reader knows, with their fixed sizes and the fields it looks at.
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kLocatorSignature = 0x07064b50;  // of the ZIP64 end record
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr size_t kEndSize = 22;
constexpr size_t kLocatorSize = 20;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;
// The comment's length is a 16-bit field, which bounds how far from the end of the data the end
// record can start.
constexpr size_t kMaxComment = 0xFFFF;
constexpr std::uint16_t kEncrypted = 0x0001;
constexpr std::uint16_t kDataDescriptor = 0x0008;
constexpr std::uint16_t kStrongEncryption = 0x0040;
constexpr std::uint16_t kUnicodePathField = 0x7075;

// ZIP numbers are little-endian and can lie at odd addresses, so they are put together byte by
// byte: 34 12 gives 0x1234.
std::uint16_t U16(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] | (at[1] << 8)); }
std::uint32_t U32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
         (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

// `at` counts from the bundle's start. A short read fails just as an error does, and no reason is
// kept, because the caller then leaves the archive to libzip.
bool ReadFully(BundleArchive::Source& source, std::uint64_t at, std::span<std::uint8_t> buffer) {
  size_t read = 0;
  int code = 0;
  return source.ReadAt(source.offset + at, buffer, read, code) && read == buffer.size();
}

// Whether libzip takes a name byte for byte: plain characters, or what its test takes for UTF-8. Other
// names it converts from code page 437, so they are left to it.
bool NameTakenAsIs(std::span<const std::uint8_t> name) {
  for (size_t i = 0; i < name.size(); ++i) {
    const std::uint8_t c = name[i];
    if ((c > 31 && c < 128) || c == '\r' || c == '\n' || c == '\t') continue;
    size_t following = 0;
    // Only the bit patterns count here, so the overlong pair C0 80 passes, although
    // QuickIndex::String would decline it.
    if ((c & 0xE0) == 0xC0) {
      following = 1;
    } else if ((c & 0xF0) == 0xE0) {
      following = 2;
    } else if ((c & 0xF8) == 0xF0) {
      following = 3;
    } else {
      return false;
    }
    // A lead byte that needs 2 more bytes is declined when only 2 bytes remain, itself included.
    if (name.size() - i <= following) return false;
    for (size_t j = 1; j <= following; ++j) {
      if ((name[i + j] & 0xC0) != 0x80) return false;
    }
    i += following;
  }
  return true;
}

// Whether an extra-field block is a sound run of (id, length, data) fields, as libzip demands (a tail of
// fewer than four zero bytes is padding), and whether it holds `id`.
bool ExtraFields(std::span<const std::uint8_t> block, std::uint16_t id, bool& holds) {
  holds = false;
  size_t at = 0;
  // The bytes 01 00 02 00 AA BB are one field with id 1 and 2 bytes of data. `at` never passes the
  // block's end, so the subtractions cannot wrap.
  while (block.size() - at >= 4) {
    const size_t length = U16(block.data() + at + 2);
    if (U16(block.data() + at) == id) holds = true;
    at += 4;
    if (block.size() - at < length) return false;
    at += length;
  }
  return std::all_of(block.begin() + static_cast<std::ptrdiff_t>(at), block.end(), [](std::uint8_t b) { return b == 0; });
}


// One asset of the index as the quick reader finds it; the views point into the index text.
struct QuickAsset {
  std::string_view name;
  std::string_view type;
  std::uint64_t size = 0;
  BundleArchive::Compression compression = BundleArchive::Compression::None;
};

// The index read straight from its text, without building a JSON document: every bundle open reads
// one, and a document of maps and strings costs more than the rest of the open. It takes the index
// as the bundle writer makes it (keys in any order, any white space) and declines anything it is not
// sure of: escapes, unknown or repeated keys, numbers with a sign, fraction or exponent, values of an
// unexpected kind, and every fault. The full JSON parser then reads a declined index and words its
// faults, so what an index means never depends on which reader took it.
class QuickIndex {
 public:
  explicit QuickIndex(std::string_view text) : _text(text) {}

  // Wants the three top-level keys once each, in any order: a repeated key fails its flag test and
  // falls through to the last branch. After a false return `name` and `assets` may be partly
  // filled and must not be used.
  bool Parse(std::string_view& name, std::vector<QuickAsset>& assets) {
    bool format = false, named = false, listed = false;
    if (!Open('{')) return false;
    do {
      std::string_view key;
      if (!String(key) || !Take(':')) return false;
      if (key == "format" && !format) {
        std::uint64_t value = 0;
        if (!Unsigned(value) || value != static_cast<std::uint64_t>(BundleArchive::FormatVersion)) return false;
        format = true;
      } else if (key == "name" && !named) {
        if (!String(name) || name.empty()) return false;
        named = true;
      } else if (key == "assets" && !listed) {
        if (!Assets(assets)) return false;
        listed = true;
      } else {
        return false;
      }
    } while (Take(','));
    if (!Take('}') || !format || !named || !listed) return false;
    // White space may follow the closing brace; any other text declines the index.
    Space();
    return _at == _text.size();
  }

 private:
  bool Assets(std::vector<QuickAsset>& assets) {
    if (!Open('[')) return false;
    if (Take(']')) return true;
    do {
      QuickAsset asset;
      bool named = false, typed = false, sized = false, compressed = false;
      if (!Open('{')) return false;
      do {
        std::string_view key;
        if (!String(key) || !Take(':')) return false;
        if (key == "name" && !named) {
          if (!String(asset.name) || asset.name.empty()) return false;
          named = true;
        } else if (key == "type" && !typed) {
          if (!String(asset.type)) return false;
          typed = true;
        } else if (key == "size" && !sized) {
          if (!Unsigned(asset.size) || asset.size > BundleArchive::MaxEntrySize) return false;
          sized = true;
        } else if (key == "compression" && !compressed) {
          std::string_view compression;
          if (!String(compression)) return false;
          if (compression == "zstd") {
            asset.compression = BundleArchive::Compression::Zstd;
          } else if (compression != "none") {
            return false;
          }
          compressed = true;
        } else {
          return false;
        }
      } while (Take(','));
      // Name, type and size are required. Without a compression key the asset counts as
      // uncompressed.
      if (!Take('}') || !named || !typed || !sized) return false;
      assets.push_back(asset);
    } while (Take(','));
    return Take(']');
  }

  void Space() {
    while (_at < _text.size() && (_text[_at] == ' ' || _text[_at] == '\t' || _text[_at] == '\n' || _text[_at] == '\r')) {
      ++_at;
    }
  }
  // On a mismatch only white space is consumed, so a caller can probe for a character and go on if
  // it is absent, as the loops do with Take(',').
  bool Take(char c) {
    Space();
    if (_at >= _text.size() || _text[_at] != c) return false;
    ++_at;
    return true;
  }
  // An object or array that is not empty ahead ('{' or '['); an empty object is declined.
  bool Open(char c) {
    if (!Take(c)) return false;
    Space();
    // The quote is only looked at, and String consumes it. An empty array passes here because
    // Assets handles the closing bracket itself.
    return c == '[' || (_at < _text.size() && _text[_at] == '"');
  }
  // A string without escapes: printable characters and well-formed UTF-8 (no overlong forms, no
  // surrogates, nothing above U+10FFFF), as the JSON parser accepts them.
  bool String(std::string_view& out) {
    if (!Take('"')) return false;
    const size_t begin = _at;
    while (_at < _text.size()) {
      const auto c = static_cast<std::uint8_t>(_text[_at]);
      if (c == '"') {
        out = _text.substr(begin, _at - begin);
        ++_at;
        return true;
      }
      // Since escapes are declined, the result can be a view into the text with nothing to decode.
      if (c == '\\' || c < 0x20) return false;
      if (c < 0x80) {
        ++_at;
        continue;
      }
      size_t following = 0;
      std::uint8_t low = 0x80, high = 0xBF;  // the range of the byte after the lead
      if (c >= 0xC2 && c <= 0xDF) {
        following = 1;
      } else if (c >= 0xE0 && c <= 0xEF) {
        following = 2;
        // The narrower range rules out E0 80 80, an overlong form, and the one below rules out ED
        // A0 80, which would encode the surrogate U+D800.
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;
      } else if (c >= 0xF0 && c <= 0xF4) {
        following = 3;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
      } else {
        return false;
      }
      if (_text.size() - _at <= following) return false;
      for (size_t j = 1; j <= following; ++j) {
        const auto next = static_cast<std::uint8_t>(_text[_at + j]);
        if (next < (j == 1 ? low : 0x80) || next > (j == 1 ? high : 0xBF)) return false;
      }
      _at += following + 1;
    }
    return false;
  }
  // Digits only, without a leading zero, of at most 18 digits, not followed by a fraction or exponent.
  bool Unsigned(std::uint64_t& out) {
    Space();
    const size_t begin = _at;
    out = 0;
    // Stops at 19 digits, and even 19 nines fit in 64 bits, so the sum cannot overflow before the
    // count is checked.
    while (_at < _text.size() && _text[_at] >= '0' && _text[_at] <= '9' && _at - begin < 19) {
      out = out * 10 + static_cast<std::uint64_t>(_text[_at] - '0');
      ++_at;
    }
    const size_t digits = _at - begin;
    if (digits == 0 || digits > 18 || (digits > 1 && _text[begin] == '0')) return false;
    return _at == _text.size() || (_text[_at] != '.' && _text[_at] != 'e' && _text[_at] != 'E');
  }

  std::string_view _text;
  size_t _at = 0;
};
}  // namespace

// What either reader learns about the archive's entries. It is needed only while Open runs, since
// AddEntry copies an asset's place into its Entry.
struct BundleArchive::Directory {
  struct Record {
    std::uint64_t zipIndex = 0;
    bool sized = false;            // whether the sizes are known
    std::uint64_t size = 0;        // once decompressed
    std::uint64_t storedSize = 0;  // in the archive
    std::uint64_t dataOffset = 0;  // from the start of the archive; direct reads only
    std::uint32_t crc = 0;
  };

  std::uint64_t count = 0;  // entries in the archive
  // By exact name, as libzip looks names up; the names point into `bytes` or into libzip's directory.
  std::unordered_map<std::string_view, Record> byName;
  // The buffer behind the names of a direct read; it stays empty when libzip lists the entries.
  std::vector<std::uint8_t> bytes;

  const Record* Find(std::string_view name) const {
    auto it = byName.find(name);
    return it == byName.end() ? nullptr : &it->second;
  }
};

// Walks from the end record to the central directory and on to each local header, and demands that
// they agree. False is no error: `directory` may be half filled, and Open resets it and lets
// libzip judge the archive. True means that each entry is stored uncompressed and its data lies
// before the directory, which ReadDirect relies on.
bool BundleArchive::ReadDirectDirectory(Source& source, Directory& directory) {
  const std::uint64_t size = source.size;
  if (size < kEndSize) return false;
  // The end record lies within the last 64 KiB; small archives are read whole here, so their directory
  // and local headers need no further read.
  const std::uint64_t tailStart = size - std::min<std::uint64_t>(size, kEndSize + kMaxComment);
  // At most 22 + 65535 = 65557 bytes.
  std::vector<std::uint8_t> tail(static_cast<size_t>(size - tailStart));
  if (!ReadFully(source, tailStart, tail)) return false;
  // The comment the end record announces must reach exactly to the end of the data.
  std::optional<size_t> end;
  // The condition lowers `at` before the body uses it, so the search starts at the last place a
  // 22-byte record fits; a tail of exactly 22 bytes is tested at 0 alone. Going backwards finds
  // the match nearest the end.
  for (size_t at = tail.size() - kEndSize + 1; at-- > 0;) {
    if (U32(&tail[at]) == kEndSignature && U16(&tail[at + 20]) == tail.size() - at - kEndSize) {
      end = at;
      break;
    }
  }
  if (!end) return false;
  const std::uint8_t* record = &tail[*end];
  const std::uint64_t endAt = tailStart + *end;
  const std::uint16_t count = U16(record + 10);
  const std::uint32_t directorySize = U32(record + 12);
  const std::uint32_t directoryAt = U32(record + 16);
  // One disk, and 32-bit fields that tell the whole story (no ZIP64 records).
  if (U16(record + 4) != 0 || U16(record + 6) != 0 || U16(record + 8) != count || count == 0xFFFF ||
      directorySize == 0xFFFFFFFF || directoryAt == 0xFFFFFFFF) {
    return false;
  }
  // A ZIP64 locator would sit in the 20 bytes just before the end record. If the tail starts too
  // late to show them, the archive is declined without a further read.
  if (endAt >= kLocatorSize && (*end < kLocatorSize || U32(&tail[*end - kLocatorSize]) == kLocatorSignature)) return false;
  // The directory must end exactly where the end record begins, and it must have room for its
  // entries: 3 of them need at least 138 bytes. The sums are done in 64 bits, so large fields
  // cannot wrap.
  if (std::uint64_t{directoryAt} + directorySize != endAt || std::uint64_t{count} * kCentralSize > directorySize) return false;

  std::vector<std::uint8_t> separate;
  const std::uint8_t* central = nullptr;
  // The directory ends inside the tail, so if it also starts there it is complete in memory.
  if (directoryAt >= tailStart) {
    central = &tail[directoryAt - tailStart];
  } else {
    // The test above ties directorySize to the data's real length, so a false size cannot cause an
    // oversized allocation.
    separate.resize(directorySize);
    if (!ReadFully(source, directoryAt, separate)) return false;
    central = separate.data();
  }
  std::vector<std::uint8_t> scratch;
  directory.count = count;
  directory.byName.reserve(count);
  std::uint64_t at = 0;
  for (std::uint16_t i = 0; i < count; ++i) {
    // `at` never passes directorySize, because each record's full length is checked before it is
    // added.
    if (directorySize - at < kCentralSize) return false;
    const std::uint8_t* c = central + at;
    const std::uint16_t versionNeeded = U16(c + 6);
    const std::uint16_t flags = U16(c + 8);
    const std::uint16_t method = U16(c + 10);
    const std::uint32_t crc = U32(c + 16);
    const std::uint32_t storedSize = U32(c + 20);
    const std::uint16_t nameLength = U16(c + 28);
    const std::uint16_t extraLength = U16(c + 30);
    const std::uint32_t localAt = U32(c + 42);
    // The fixed part is followed by the name, the extra field and the comment. The whole length
    // must fit in the directory before the name or extra field is looked at.
    const std::uint64_t length = std::uint64_t{kCentralSize} + nameLength + extraLength + U16(c + 32);
    if (U32(c) != kCentralSignature || directorySize - at < length) return false;
    // Stored entries without encryption, comments or 64-bit fields; anything else is libzip's to read.
    if ((flags & (kEncrypted | kStrongEncryption)) != 0 || method != 0 || storedSize != U32(c + 24) ||
        U16(c + 32) != 0 || U16(c + 34) != 0 || storedSize == 0xFFFFFFFF || localAt == 0xFFFFFFFF) {
      return false;
    }
    const std::span<const std::uint8_t> name(c + kCentralSize, nameLength);
    bool unicodePath = false;
    // A Unicode path field can give the entry a different name from the one in its header, so
    // libzip has to interpret it.
    if (!NameTakenAsIs(name) || !ExtraFields({c + kCentralSize + nameLength, extraLength}, kUnicodePathField, unicodePath) ||
        unicodePath) {
      return false;
    }
    // The local header must agree with the directory, and the data must end before the directory.
    if (localAt > directoryAt || directoryAt - localAt < kLocalSize) return false;
    const std::uint8_t* local = nullptr;
    // At least 30 bytes lie between this header and the directory, so the fixed part can be read
    // from the tail.
    if (localAt >= tailStart) {
      local = &tail[localAt - tailStart];
    } else {
      scratch.resize(kLocalSize);
      // Only the fixed part is read at first, since the lengths of the name and extra field are
      // inside it.
      if (!ReadFully(source, localAt, scratch)) return false;
      local = scratch.data();
    }
    const std::uint16_t localNameLength = U16(local + 26);
    const std::uint16_t localExtraLength = U16(local + 28);
    // Uses the local header's own extra length, which may differ from the directory's. A header at
    // 100 with an 8-byte name and no extra field puts the data at 138.
    const std::uint64_t dataAt = std::uint64_t{localAt} + kLocalSize + localNameLength + localExtraLength;
    if (dataAt > directoryAt || directoryAt - dataAt < storedSize) return false;
    // A writer that did not know the CRC and sizes in advance sets this flag and leaves the three
    // fields zero. The directory's values then stand alone; otherwise the local ones must equal
    // them.
    const bool described = (U16(local + 6) & kDataDescriptor) != 0 && U32(local + 14) == 0 && U32(local + 18) == 0 &&
                           U32(local + 22) == 0;
    if (U32(local) != kLocalSignature || U16(local + 4) > versionNeeded || U16(local + 8) != method ||
        U16(local + 10) != U16(c + 12) || U16(local + 12) != U16(c + 14) || localNameLength != nameLength ||
        (!described && (U32(local + 14) != crc || U32(local + 18) != storedSize || U32(local + 22) != storedSize))) {
      return false;
    }
    // Here `scratch` holds just the fixed 30 bytes, so the header is read again with its name and
    // extra field for the comparison below.
    if (localAt < tailStart) {
      scratch.resize(kLocalSize + std::size_t{nameLength} + localExtraLength);
      if (!ReadFully(source, localAt, scratch)) return false;
      local = scratch.data();
    }
    // The local extra field only has to be well formed; whether it holds id 0 does not matter.
    bool ignored = false;
    if (std::memcmp(local + kLocalSize, name.data(), nameLength) != 0 ||
        !ExtraFields({local + kLocalSize + nameLength, localExtraLength}, 0, ignored)) {
      return false;
    }
    const std::string_view key(reinterpret_cast<const char*>(name.data()), name.size());
    // libzip refuses a name listed twice.
    if (!directory.byName.emplace(key, Directory::Record{i, true, storedSize, storedSize, dataAt, crc}).second) return false;
    at += length;
  }
  // Bytes left after the last record mean that the entry count and the directory size disagree.
  if (at != directorySize) return false;
  // The names point into these bytes; moving the vector keeps them where they are.
  directory.bytes = separate.empty() ? std::move(tail) : std::move(separate);
  return true;
}

// The names stored here point into libzip's directory, so `directory` may be used only while _zip
// is open.
bool BundleArchive::ListDirectory(Directory& directory, std::string* error) const {
  const zip_int64_t count = zip_get_num_entries(_zip, 0);
  if (count < 0) return Fail(error, zip_strerror(_zip));
  directory.count = static_cast<std::uint64_t>(count);
  directory.byName.reserve(static_cast<size_t>(count));
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    // An entry without a name is left out, so an index that lists it fails later as missing from
    // the archive. `count` still includes it.
    if (zip_stat_index(_zip, static_cast<zip_uint64_t>(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME)) continue;
    Directory::Record record;
    record.zipIndex = static_cast<std::uint64_t>(i);
    record.sized = (stat.valid & ZIP_STAT_SIZE) != 0;
    record.size = stat.size;
    record.storedSize = stat.comp_size;
    record.crc = stat.crc;
    directory.byName.emplace(stat.name, record);
  }
  return true;
}

// Lowers ASCII letters only and leaves the bytes of other characters alone. Find repeats this rule
// for short names, and both must change together or lookups will miss.
std::string BundleArchive::Key(std::string_view name) {
  std::string key(name);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

// A null `archive` marks a bundle that is read directly, and ReadStored chooses its path by that.
BundleArchive::BundleArchive(std::unique_ptr<Source> source, zip* archive)
    : _source(std::move(source)), _zip(archive) {}

BundleArchive::~BundleArchive() {
  // Runs before the members are destroyed, so _source is still there if libzip calls back while it
  // closes. Discarding writes nothing.
  if (_zip) zip_discard(_zip);
}


std::unique_ptr<BundleArchive> BundleArchive::OpenFile(const std::string& path, std::uint64_t offset, std::uint32_t crc,
                                                       std::string* error) {
  // O_CLOEXEC keeps the descriptor from being inherited by programs that the process starts.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    Fail(error, std::string("cannot open the file: ") + std::strerror(errno));
    return nullptr;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    Fail(error, "not a regular file");
    return nullptr;
  }
  // From here on the source owns the descriptor, so a failure further down closes it too.
  auto source = std::make_unique<FileSource>(fd);
  source->keepsSmallArchives = true;
  return Open(std::move(source), static_cast<std::uint64_t>(status.st_size), offset, crc, error);
}

std::unique_ptr<BundleArchive> BundleArchive::OpenMemory(std::vector<std::uint8_t> bytes, std::uint64_t offset,
                                                         std::uint32_t crc, std::string* error) {
  // Taken before the move, because the arguments of the call may be evaluated in any order and the
  // vector could already be empty.
  std::uint64_t length = bytes.size();
  return Open(std::make_unique<MemorySource>(std::move(bytes)), length, offset, crc, error);
}

std::unique_ptr<BundleArchive> BundleArchive::OpenStream(std::unique_ptr<BundleStream> stream, std::uint64_t offset,
                                                         std::uint32_t crc, std::string* error) {
  if (!stream) {
    Fail(error, "no stream was given");
    return nullptr;
  }
  std::int64_t length = 0;
  try {
    length = stream->Length();
  } catch (const std::exception& failure) {
    Fail(error, std::string("cannot read the stream's length: ") + failure.what());
    return nullptr;
  }
  // The cast below would turn a negative length into a huge one.
  if (length < 0) {
    Fail(error, "the stream reports a negative length");
    return nullptr;
  }
  return Open(std::make_unique<StreamSource>(std::move(stream)), static_cast<std::uint64_t>(length), offset, crc,
              error);
}

std::unique_ptr<BundleArchive> BundleArchive::Open(std::unique_ptr<Source> source, std::uint64_t length,
                                                   std::uint64_t offset, std::uint32_t crc, std::string* error) {
  // Keeps the subtraction below from wrapping. An offset equal to the length passes and leaves an
  // empty source, in which no archive is found.
  if (offset > length) {
    Fail(error, "the data is shorter than the bundle offset " + std::to_string(offset));
    return nullptr;
  }
  source->offset = offset;
  source->size = length - offset;
  zip_error_init(&source->error);
  // A crc of 0 skips the check. Any other value costs one full read of the data before the archive
  // is opened.
  if (crc != 0) {
    std::uint32_t actual = 0;
    if (!SourceCrc(*source, actual, error)) return nullptr;
    if (actual != crc) {
      Fail(error, "CRC mismatch: expected " + std::to_string(crc) + ", the data gives " + std::to_string(actual));
      return nullptr;
    }
  }
  Directory directory;
  if (ReadDirectDirectory(*source, directory)) {
    // The directory read took the whole archive: its entries come from those bytes from now on, which
    // saves a read call per asset and lets the file go. The bytes move with their buffer, so the
    // directory's names still point into them.
    if (source->keepsSmallArchives && directory.bytes.size() == source->size) {
      auto whole = std::make_unique<MemorySource>(std::move(directory.bytes));
      // The bytes were read from the bundle's offset on, so the new source keeps its offset of 0
      // and the entries' data offsets still fit.
      whole->size = source->size;
      source = std::move(whole);
    }
    std::unique_ptr<BundleArchive> bundle(new BundleArchive(std::move(source), nullptr));
    if (!bundle->LoadIndex(directory, error)) return nullptr;
    return bundle;
  }
  // The declined attempt may have left names that point into buffers already freed.
  directory = Directory();
  zip_error_t zipError;
  zip_error_init(&zipError);
  zip_source_t* zipSource = zip_source_function_create(&SourceCallback, source.get(), &zipError);
  if (!zipSource) {
    Fail(error, "cannot read the archive: " + ZipErrorText(&zipError));
    return nullptr;
  }
  // On success the archive takes over zipSource and frees it when it closes; on failure it is
  // still ours, hence the zip_source_free below.
  zip_t* archive = zip_open_from_source(zipSource, ZIP_RDONLY | ZIP_CHECKCONS, &zipError);
  if (!archive) {
    zip_source_free(zipSource);
    Fail(error, "not a bundle archive: " + ZipErrorText(&zipError));
    return nullptr;
  }
  zip_error_fini(&zipError);
  // Moving the unique_ptr leaves the Source object where it is, so the pointer that libzip holds
  // stays valid.
  std::unique_ptr<BundleArchive> bundle(new BundleArchive(std::move(source), archive));
  if (!bundle->ListDirectory(directory, error) || !bundle->LoadIndex(directory, error)) return nullptr;
  return bundle;
}

bool BundleArchive::ReadStored(const Entry& entry, std::uint64_t limit, std::vector<std::byte>& out,
                               std::string* error) const {
  if (_zip) return ReadRaw(entry.zipIndex, limit, out, error);
  return ReadDirect(entry.dataOffset, entry.storedSize, entry.crc, limit, out, error);
}

// Takes no lock here: files are read with pread, memory does not change, and StreamSource locks
// for itself.
bool BundleArchive::ReadDirect(std::uint64_t dataOffset, std::uint64_t storedSize, std::uint32_t crc,
                               std::uint64_t limit, std::vector<std::byte>& out, std::string* error) const {
  if (storedSize > limit) return Fail(error, "the entry is larger than " + std::to_string(limit) + " bytes");
  // The open checked that the bytes lie within the archive, so the size is bounded by the data.
  out.resize(static_cast<size_t>(storedSize));
  size_t read = 0;
  int code = 0;
  if (!_source->ReadAt(_source->offset + dataOffset, {reinterpret_cast<std::uint8_t*>(out.data()), out.size()}, read,
                       code)) {
    return Fail(error, std::string("cannot read the entry: ") + std::strerror(code));
  }
  // The data can be shorter than it was at the open, for example when the file has been cut since.
  if (read != out.size()) return Fail(error, "the entry holds fewer bytes than the archive says");
  // crc32_z takes a size_t length, so a large entry needs no splitting. An empty entry gives 0,
  // the CRC-32 of no bytes.
  if (crc32_z(0L, reinterpret_cast<const Bytef*>(out.data()), out.size()) != crc) return Fail(error, "CRC error");
  return true;
}

bool BundleArchive::ReadRaw(std::uint64_t zipIndex, std::uint64_t limit, std::vector<std::byte>& out,
                            std::string* error) const {
  // Held from the lookup to the close: the archive handle is not made for use by several threads,
  // and SourceCallback keeps a single read position for them all.
  std::lock_guard guard(_lock);
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(_zip, zipIndex, 0, &stat) != 0) return Fail(error, zip_strerror(_zip));
  if (!(stat.valid & ZIP_STAT_SIZE)) return Fail(error, "the archive gives no size for the entry");
  if (stat.size > limit) return Fail(error, "the entry is larger than " + std::to_string(limit) + " bytes");
  zip_file_t* file = zip_fopen_index(_zip, zipIndex, 0);
  if (!file) return Fail(error, zip_strerror(_zip));
  out.clear();
  out.reserve(static_cast<size_t>(std::min<std::uint64_t>(stat.size, 4 * kChunk)));
  std::array<std::byte, kChunk> chunk;
  bool ok = true;
  while (true) {
    zip_int64_t n = zip_fread(file, chunk.data(), chunk.size());
    if (n < 0) {
      ok = Fail(error, zip_error_strerror(zip_file_get_error(file)));
      break;
    }
    if (n == 0) break;
    // Tested for each chunk, so an entry that unpacks to more than it declares stops early instead
    // of filling memory.
    if (out.size() + static_cast<std::uint64_t>(n) > stat.size) {
      ok = Fail(error, "the entry holds more bytes than the archive says");
      break;
    }
    out.insert(out.end(), chunk.begin(), chunk.begin() + n);
  }
  // The loop leaves by break and not by return, so the file is closed on failure too. The error
  // text has been copied by then, as it belongs to the file.
  zip_fclose(file);
  if (ok && out.size() != stat.size) ok = Fail(error, "the entry holds fewer bytes than the archive says");
  return ok;
}

namespace {

void Place(BundleArchive::Entry& entry, std::uint64_t zipIndex, std::uint64_t dataOffset, std::uint64_t storedSize,
           std::uint32_t crc) {
  entry.zipIndex = zipIndex;
  entry.dataOffset = dataOffset;
  entry.storedSize = storedSize;
  entry.crc = crc;
}

}  // namespace

// Returns null on success, or else a phrase that LoadIndex puts after the asset's name. `entry` is
// moved from only on success, so the caller can still name it in the message, and a failure leaves
// the list and both maps as they were.
const char* BundleArchive::AddEntry(Entry& entry, const Directory& directory) {
  const Directory::Record* record = directory.Find(entry.name);
  if (!record) return "is missing from the archive";
  Place(entry, record->zipIndex, record->dataOffset, record->storedSize, record->crc);
  // An uncompressed asset must be as long as its archive entry. For zstd the entry holds the
  // compressed frame, so the size is checked when it is decompressed.
  if (entry.compression == Compression::None && (!record->sized || record->size != entry.size)) {
    return "differs in size from its archive entry";
  }
  // Keys are lower-cased, so "A.txt" and "a.txt" count as the same name.
  if (!_byKey.emplace(Key(entry.name), _entries.size()).second) return "is listed twice";
  auto [shortIt, fresh] = _byShortKey.emplace(Key(ShortName(entry.name)), _entries.size());
  // "Icons/Hero.png" and "Units/Hero.prefab" both shorten to "hero". The second marks the key as
  // shared, and Find then answers null for "hero" instead of picking one.
  if (!fresh) shortIt->second = kShared;
  _entries.push_back(std::move(entry));
  return nullptr;
}

bool BundleArchive::LoadQuickIndex(std::string_view text, const Directory& directory) {
  std::string_view name;
  std::vector<QuickAsset> assets;
  if (!QuickIndex(text).Parse(name, assets) || assets.size() > directory.count) return false;
  _entries.reserve(assets.size());
  _byKey.reserve(assets.size());
  _byShortKey.reserve(assets.size());
  for (const QuickAsset& asset : assets) {
    Entry entry;
    entry.name = asset.name;
    entry.type = asset.type;
    entry.size = asset.size;
    entry.compression = asset.compression;
    // Even a real fault, such as a missing entry, is not reported here. The lists are emptied so
    // that LoadIndex can start again with the full parser, which gives the reason.
    if (AddEntry(entry, directory)) {
      _entries.clear();
      _byKey.clear();
      _byShortKey.clear();
      return false;
    }
  }
  _name = name;
  return true;
}

bool BundleArchive::LoadIndex(const Directory& directory, std::string* error) {
  const Directory::Record* located = directory.Find(IndexName);
  if (!located) return Fail(error, "the archive has no bundle index");
  Entry indexEntry;
  Place(indexEntry, located->zipIndex, located->dataOffset, located->storedSize, located->crc);
  std::vector<std::byte> bytes;
  std::string reason;
  if (!ReadStored(indexEntry, MaxIndexSize, bytes, &reason)) return Fail(error, "cannot read the bundle index: " + reason);
  const char* text = reinterpret_cast<const char*>(bytes.data());
  if (LoadQuickIndex({text, bytes.size()}, directory)) return true;
  // The last argument turns exceptions off: broken JSON comes back as a discarded value.
  nlohmann::json index = nlohmann::json::parse(text, text + bytes.size(), nullptr, false);
  if (index.is_discarded() || !index.is_object()) return Fail(error, "the bundle index is not a JSON object");
  auto format = index.find("format");
  // The type is tested first, because the comparison alone would also accept a floating-point
  // number of equal value.
  if (format == index.end() || !format->is_number_integer() || *format != FormatVersion) {
    return Fail(error, "the bundle index is not of format " + std::to_string(FormatVersion));
  }
  auto name = index.find("name");
  if (name == index.end() || !name->is_string() || name->get_ref<const std::string&>().empty()) {
    return Fail(error, "the bundle index names no bundle");
  }
  _name = name->get<std::string>();
  auto assets = index.find("assets");
  if (assets == index.end() || !assets->is_array()) return Fail(error, "the bundle index lists no assets");
  // An asset needs an archive entry of its own, so a longer list must be wrong; refusing it here
  // also bounds the reserve below.
  if (assets->size() > directory.count) return Fail(error, "the bundle index lists more assets than the archive holds");
  _entries.reserve(assets->size());
  for (const auto& item : *assets) {
    // Each item adds one entry or ends the load, so the count so far is the item's position,
    // starting at 0.
    size_t position = _entries.size();
    auto fault = [&](const std::string& what) { return Fail(error, "asset " + std::to_string(position) + " of the bundle index " + what); };
    if (!item.is_object()) return fault("is not an object");
    auto itemName = item.find("name");
    auto itemType = item.find("type");
    auto itemSize = item.find("size");
    if (itemName == item.end() || !itemName->is_string() || itemName->get_ref<const std::string&>().empty()) {
      return fault("has no name");
    }
    Entry entry;
    entry.name = itemName->get<std::string>();
    if (entry.name.find('\0') != std::string::npos) return fault("has a name with a NUL character");
    if (itemType == item.end() || !itemType->is_string()) return fault("'" + entry.name + "' has no type");
    entry.type = itemType->get<std::string>();
    // The unsigned test refuses negative numbers and fractions before the value is read.
    if (itemSize == item.end() || !itemSize->is_number_unsigned() || itemSize->get<std::uint64_t>() > MaxEntrySize) {
      return fault("'" + entry.name + "' has no size or one above " + std::to_string(MaxEntrySize));
    }
    entry.size = itemSize->get<std::uint64_t>();
    if (auto compression = item.find("compression"); compression != item.end()) {
      if (*compression == "zstd") {
        entry.compression = Compression::Zstd;
      } else if (*compression != "none") {
        return fault("'" + entry.name + "' has an unknown compression");
      }
    }
    if (const char* wrong = AddEntry(entry, directory)) return fault("'" + entry.name + "' " + wrong);
  }
  return true;
}

// "Assets/Hero.prefab" gives "Hero" and "a.tar.gz" gives "a.tar". A leading dot does not start an
// extension, so ".hidden" stays whole.
std::string_view BundleArchive::ShortName(std::string_view name) {
  size_t slash = name.find_last_of('/');
  std::string_view file = slash == std::string_view::npos ? name : name.substr(slash + 1);
  size_t dot = file.find_last_of('.');
  return dot == std::string_view::npos || dot == 0 ? file : file.substr(0, dot);
}

const BundleArchive::Entry* BundleArchive::Find(std::string_view name) const {
  // Asset loads look names up on the main thread; a name of ordinary length is lower-cased on the stack.
  std::array<char, 256> buffer;
  std::string longKey;
  std::string_view key;
  // A name of 256 characters still fits the buffer; one of 257 goes through Key and the heap.
  // `key` points into one of the two, so both are declared outside the branches.
  if (name.size() <= buffer.size()) {
    std::transform(name.begin(), name.end(), buffer.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    key = std::string_view(buffer.data(), name.size());
  } else {
    longKey = Key(name);
    key = longKey;
  }
  // The full name is tried first, so an asset called exactly "hero" wins over another whose short
  // name is "hero".
  if (auto it = _byKey.find(key); it != _byKey.end()) return &_entries[it->second];
  auto it = _byShortKey.find(key);
  return it == _byShortKey.end() || it->second == kShared ? nullptr : &_entries[it->second];
}

bool BundleArchive::Read(const Entry& entry, std::vector<std::byte>& out, std::string* error) const {
  // AddEntry made sure that the archive entry has exactly this size, so the limit fits it.
  if (entry.compression == Compression::None) return ReadStored(entry, entry.size, out, error);
  std::vector<std::byte> frame;
  // The index gives only the decompressed size, so the compressed frame is held to the general
  // limit, and Decompress holds the result to entry.size.
  if (!ReadStored(entry, MaxEntrySize, frame, error)) return false;
  return Decompress(frame, entry.size, out, error);
}

}  // namespace Host
