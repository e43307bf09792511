/*
 * Reads and writes the text index of deltas and looks entries up in it. Parse takes one line at a
 * time, cuts its fields off the front and checks them before the entry is kept, so a failure
 * yields no index at all. ToText writes the same layout back. Find picks the delta for a file, and
 * RelativePath tells where that delta lies. SignedMessage builds the bytes that a signature of the
 * index covers.
 */
#include "hotupdate/DeltaIndex.h"

#include <charconv>
#include <cstring>

#include "hotupdate/PatchFilePath.h"

namespace DarozEzud {

namespace {

bool IsMd5(std::string_view text) {
  if (text.size() != 32) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The next space-separated field of `line`, taken off its front.
std::string_view Field(std::string_view& line) {
  // Without a space the whole rest is the field and the line becomes empty. Two spaces in a row
  // give an empty field, which the digest or size check then refuses.
  const auto space = line.find(' ');
  const std::string_view field = line.substr(0, space);
  line.remove_prefix(space == std::string_view::npos ? line.size() : space + 1);
  return field;
}

}  // namespace

std::optional<DeltaIndex> DeltaIndex::Parse(std::string_view text, std::string* error) {
  // Lines are counted from 1, the header included; a caller that wants no reason passes null.
  const auto refuse = [&](std::size_t line, const std::string& why) -> std::optional<DeltaIndex> {
    if (error) *error = "line " + std::to_string(line) + ": " + why;
    return std::nullopt;
  };
  std::vector<DeltaEntry> entries;
  std::size_t number = 0;
  while (!text.empty()) {
    ++number;
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (number == 1) {
      // The match is exact, so a header followed by a carriage return is refused too.
      if (line != Header) return refuse(number, "not a delta index");
      continue;
    }
    // One empty line is tolerated at the very end; elsewhere it yields empty digests and is
    // refused.
    if (line.empty() && text.empty()) break;
    DeltaEntry entry;
    entry.baseMd5 = Field(line);
    const std::string_view size = Field(line);
    entry.deltaMd5 = Field(line);
    entry.targetMd5 = Field(line);
    // Whatever remains is the name, so a name may contain spaces.
    entry.name = line;
    if (!IsMd5(entry.baseMd5) || !IsMd5(entry.deltaMd5) || !IsMd5(entry.targetMd5)) return refuse(number, "a digest is malformed");
    // Parsing stops at the first character that is not part of the number: "12x" gives 12 with the
    // pointer short of the end, which is why the end is compared as well.
    const auto parsed = std::from_chars(size.data(), size.data() + size.size(), entry.deltaSize);
    // A delta is kept only when smaller than half its file, and a listed file is below 2 GiB.
    if (parsed.ec != std::errc() || parsed.ptr != size.data() + size.size() || entry.deltaSize <= 0 ||
        entry.deltaSize > INT32_MAX) {
      return refuse(number, "the delta size is malformed");
    }
    if (const std::string why = PatchFilePath::UnsafeNameReason(entry.name); !why.empty()) {
      return refuse(number, "'" + entry.name + "' " + why);
    }
    entries.push_back(std::move(entry));
  }
  // Empty text never enters the loop. A header alone is accepted and gives an index without
  // entries.
  if (number == 0) return refuse(1, "not a delta index");
  return DeltaIndex(std::move(entries));
}

std::string DeltaIndex::ToText() const {
  std::string text = std::string(Header) + "\n";
  for (const auto& entry : _entries) {
    text += entry.baseMd5 + " " + std::to_string(entry.deltaSize) + " " + entry.deltaMd5 + " " + entry.targetMd5 + " " +
            entry.name + "\n";
  }
  return text;
}

// All three must match, so a delta leading to another version of the file is not returned. The
// pointer refers into this index and must not outlive it.
const DeltaEntry* DeltaIndex::Find(const std::string& name, const std::string& baseMd5, const std::string& targetMd5) const {
  for (const auto& entry : _entries) {
    if (entry.name == name && entry.baseMd5 == baseMd5 && entry.targetMd5 == targetMd5) return &entry;
  }
  return nullptr;
}

std::string DeltaIndex::RelativePath(const DeltaEntry& entry) {
  // The folder named after the base keeps deltas of one file from different bases apart.
  return std::string(DeltaFolder) + "/" + entry.baseMd5 + "/" + entry.name;
}

std::vector<std::byte> DeltaIndex::SignedMessage(std::span<const std::byte> index, const std::string& version,
                                                 const std::string& platform) {
  // Neither a version text nor a platform folder holds a line break, so the three parts stay apart.
  const std::string head = "DarozEzud delta index\n" + platform + "\n" + version + "\n";
  std::vector<std::byte> message(head.size() + index.size());
  std::memcpy(message.data(), head.data(), head.size());
  // Skipped for an empty index, whose data pointer may be null.
  if (!index.empty()) std::memcpy(message.data() + head.size(), index.data(), index.size());
  return message;
}

}  // namespace DarozEzud
