#pragma once
// The container of a bundle: a ZIP archive that begins at a byte offset of its file (or memory, or stream),
// holding one entry per asset and an index entry (BundleArchive::IndexName) in JSON:
//   { "format": 1, "name": "ui/login",
//     "assets": [ { "name": "Assets/UI/Login/Background.png", "type": "Sprite", "size": 1234,
//                   "compression": "zstd" }, ... ] }
// "size" is the asset's size once decompressed; "compression" is "none" (the default) or "zstd", in which
// case the entry holds one zstd frame. Nothing the file says is trusted: every count, size and name is
// checked, and reads stop at the sizes the index gives. Entries may be read from several threads at once.
//
// Archives as the bundle writer makes them (stored entries, no ZIP64, no encryption) are read directly: the
// directory and every local header are checked against each other when the archive opens, and an entry is
// one positioned read and a CRC check, so readers on several threads never wait for each other. A file
// whose archive is small enough (64 KiB) to be read whole for its directory is kept in memory, closed, and
// read from there. Any other archive, or one the direct reader finds inconsistent, is opened and judged by
// libzip.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/assets/AssetBundle.h"

struct zip;

namespace Host {

class BundleArchive {
 public:
  static constexpr std::string_view IndexName = "BundleIndex.json";
  static constexpr int FormatVersion = 1;
  // The largest asset or index the reader accepts: anything bigger is taken for damage.
  static constexpr std::uint64_t MaxEntrySize = std::uint64_t{1} << 30;
  static constexpr std::uint64_t MaxIndexSize = std::uint64_t{16} << 20;

  enum class Compression { None, Zstd };
  struct Entry {
    std::string name;  // as the index writes it
    std::string type;
    Compression compression = Compression::None;
    std::uint64_t size = 0;      // decompressed
    std::uint64_t zipIndex = 0;  // position in the ZIP directory
    // Where the entry's bytes lie, from the start of the archive, and their size and CRC-32 as the
    // directory gives them; used when the archive is read directly.
    std::uint64_t dataOffset = 0;
    std::uint64_t storedSize = 0;
    std::uint32_t crc = 0;
  };

  // Null with `error` set when the data is not a sound bundle.
  static std::unique_ptr<BundleArchive> OpenFile(const std::string& path, std::uint64_t offset, std::uint32_t crc,
                                                 std::string* error);
  static std::unique_ptr<BundleArchive> OpenMemory(std::vector<std::uint8_t> bytes, std::uint64_t offset,
                                                   std::uint32_t crc, std::string* error);
  static std::unique_ptr<BundleArchive> OpenStream(std::unique_ptr<BundleStream> stream, std::uint64_t offset,
                                                   std::uint32_t crc, std::string* error);
  ~BundleArchive();
  BundleArchive(const BundleArchive&) = delete;
  BundleArchive& operator=(const BundleArchive&) = delete;

  const std::string& bundleName() const { return _name; }
  const std::vector<Entry>& entries() const { return _entries; }
  // The entry of `name`, compared without regard to case; failing that, the one entry whose file name
  // without extension is `name` ("Background" for "Assets/UI/Background.png"). Null when there is none
  // or the short name is shared.
  const Entry* Find(std::string_view name) const;

  // The entry's decompressed bytes; false with `error` set when they cannot be read whole.
  bool Read(const Entry& entry, std::vector<std::byte>& out, std::string* error) const;

  // Lower-case form used to compare names.
  static std::string Key(std::string_view name);
  // The file name without its extension.
  static std::string_view ShortName(std::string_view name);

  // Where the bytes come from (a file, memory, a stream); the reader's own.
  struct Source;

 private:
  // The ZIP directory as the index is checked against it.
  struct Directory;

  BundleArchive(std::unique_ptr<Source> source, zip* archive);
  // Reads the directory over a prepared source of `length` bytes, directly or through libzip, and the index.
  static std::unique_ptr<BundleArchive> Open(std::unique_ptr<Source> source, std::uint64_t length,
                                             std::uint64_t offset, std::uint32_t crc, std::string* error);
  // The directory read straight from the source; false when libzip is to judge the archive instead.
  static bool ReadDirectDirectory(Source& source, Directory& directory);
  // The directory as libzip lists it.
  bool ListDirectory(Directory& directory, std::string* error) const;
  bool LoadIndex(const Directory& directory, std::string* error);
  // The index as the bundle writer makes it, read without a JSON document; false, with nothing kept,
  // when the full parser is to read it.
  bool LoadQuickIndex(std::string_view text, const Directory& directory);
  // Places a listed entry on its archive record and makes it findable by name; what is wrong with it, or
  // null when it was added.
  const char* AddEntry(Entry& entry, const Directory& directory);
  // The entry's stored bytes, at most `limit` of them: read at their offset, or through libzip.
  bool ReadStored(const Entry& entry, std::uint64_t limit, std::vector<std::byte>& out, std::string* error) const;
  bool ReadDirect(std::uint64_t dataOffset, std::uint64_t storedSize, std::uint32_t crc, std::uint64_t limit,
                  std::vector<std::byte>& out, std::string* error) const;
  bool ReadRaw(std::uint64_t zipIndex, std::uint64_t limit, std::vector<std::byte>& out, std::string* error) const;

  std::unique_ptr<Source> _source;  // what the entries are read from; outlives _zip
  mutable std::mutex _lock;         // guards _zip: the ZIP reader is not safe for concurrent use
  zip* _zip = nullptr;              // null when the archive is read directly
  std::string _name;
  std::vector<Entry> _entries;
  // Looked up by a key held in a caller's buffer as well as by a string.
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
  };
  using KeyMap = std::unordered_map<std::string, size_t, KeyHash, std::equal_to<>>;
  KeyMap _byKey;  // Key(name) -> index in _entries
  // Key of the file name without extension -> index in _entries, or kShared when several have it.
  KeyMap _byShortKey;
  static constexpr size_t kShared = static_cast<size_t>(-1);
};

}  // namespace Host
