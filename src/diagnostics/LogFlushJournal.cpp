#include "diagnostics/LogFlushJournal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace DarozEzud {

namespace {

constexpr char kMagic[4] = {'D', 'Z', 'L', 'J'};
constexpr std::size_t kSize = 40;  // magic, kind, stem, size before, length, fill level

}  // namespace

bool LogFlushJournal::Begin(const Entry& entry) {
  unsigned char bytes[kSize];
  const auto kind = static_cast<std::uint32_t>(entry.kind);
  std::memcpy(bytes, kMagic, 4);
  std::memcpy(bytes + 4, &kind, 4);
  std::memcpy(bytes + 8, &entry.stem, 8);
  std::memcpy(bytes + 16, &entry.sizeBefore, 8);
  std::memcpy(bytes + 24, &entry.length, 8);
  std::memcpy(bytes + 32, &entry.buffered, 8);
  const int fd = ::open(_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = ::write(fd, bytes, kSize) == static_cast<ssize_t>(kSize);
  ::close(fd);
  return written;
}

void LogFlushJournal::End() { ::unlink(_path.c_str()); }

std::optional<LogFlushJournal::Entry> LogFlushJournal::Read(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  unsigned char bytes[kSize];
  const ssize_t got = ::read(fd, bytes, kSize);
  ::close(fd);
  if (got != static_cast<ssize_t>(kSize) || std::memcmp(bytes, kMagic, 4) != 0) return std::nullopt;
  Entry entry;
  std::uint32_t kind = 0;
  std::memcpy(&kind, bytes + 4, 4);
  std::memcpy(&entry.stem, bytes + 8, 8);
  std::memcpy(&entry.sizeBefore, bytes + 16, 8);
  std::memcpy(&entry.length, bytes + 24, 8);
  std::memcpy(&entry.buffered, bytes + 32, 8);
  if (kind != static_cast<std::uint32_t>(Kind::Chunk) && kind != static_cast<std::uint32_t>(Kind::Record)) {
    return std::nullopt;
  }
  if (entry.sizeBefore < 0 || entry.length <= 0) return std::nullopt;
  entry.kind = static_cast<Kind>(kind);
  return entry;
}

std::optional<std::int64_t> LogFlushJournal::Plan(const Entry& entry, std::int64_t fileSize,
                                                  std::int32_t bufferPosition) {
  // Only a file that grew by part or all of this append, and nothing more, is cut back.
  if (fileSize <= entry.sizeBefore || fileSize > entry.sizeBefore + entry.length) return std::nullopt;
  if (entry.kind == Kind::Chunk) {
    // While the buffer still holds the chunk, whatever of it reached the file will be written again by
    // the next flush; once the buffer was emptied the copy is the only one and stays.
    if (bufferPosition != entry.buffered) return std::nullopt;
    return entry.sizeBefore;
  }
  // A record written straight to the file is either complete or cut back.
  if (fileSize == entry.sizeBefore + entry.length) return std::nullopt;
  return entry.sizeBefore;
}

}  // namespace DarozEzud
