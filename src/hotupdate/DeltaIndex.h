#pragma once
// The deltas a published version offers: for a file of its list and a base a client may hold (known
// by the base's MD5), the delta that turns that base into the listed file. Stored beside the version's
// file list as "<version>/DeltaIndex.bytes", one entry a line after a header line:
//   DarozEzud delta index 1
//   <base MD5> <delta size> <delta MD5> <target MD5> <file name>
// The name is the rest of the line, exactly as the file list spells it. The delta itself lies at
// "<version>/Deltas/<base MD5>/<file name>". A version without an index offers whole files only.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace DarozEzud {

struct DeltaEntry {
  std::string name;
  std::string baseMd5;
  std::int64_t deltaSize = 0;
  std::string deltaMd5;
  std::string targetMd5;
};

class DeltaIndex {
 public:
  static constexpr const char* FileName = "DeltaIndex.bytes";
  static constexpr const char* DeltaFolder = "Deltas";
  static constexpr const char* Header = "DarozEzud delta index 1";

  DeltaIndex() = default;
  explicit DeltaIndex(std::vector<DeltaEntry> entries) : _entries(std::move(entries)) {}

  // The index in `text`, or none with `error` saying why: a wrong header, a malformed line, a digest
  // that is not 32 lower-case hexadecimal digits, a size out of range, or a name that could not stay
  // inside the patch folder. One bad entry refuses the whole index: it is not what the publisher wrote.
  static std::optional<DeltaIndex> Parse(std::string_view text, std::string* error);
  std::string ToText() const;

  // The delta from the base with digest `baseMd5` to the listed file `name` whose digest is
  // `targetMd5`, or null.
  const DeltaEntry* Find(const std::string& name, const std::string& baseMd5, const std::string& targetMd5) const;
  const std::vector<DeltaEntry>& Entries() const { return _entries; }

  // Where the delta lies below its version's folder: "Deltas/<base MD5>/<name>".
  static std::string RelativePath(const DeltaEntry& entry);
  // What the index's detached signature ("DeltaIndex.bytes.sig") covers: its bytes bound to the version
  // and the platform, in a message no file list's signature can stand for.
  static std::vector<std::byte> SignedMessage(std::span<const std::byte> index, const std::string& version,
                                              const std::string& platform);

 private:
  std::vector<DeltaEntry> _entries;
};

}  // namespace DarozEzud
