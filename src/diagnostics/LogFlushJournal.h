#pragma once
// The note a log writer leaves beside its buffer while it appends to a flushed file. A kill can stop an
// append part-way, leaving a torn line in the file while the buffer still holds every record; the next
// run reads the note and cuts the file back, so that no line is torn and none is written twice.
#include <cstdint>
#include <optional>
#include <string>

namespace DarozEzud {

class LogFlushJournal {
 public:
  enum class Kind : std::uint32_t {
    Chunk = 1,   // the buffer's content, which stays in the buffer until the append is done
    Record = 2,  // one record too long for any buffer, written straight to the file
  };
  struct Entry {
    Kind kind = Kind::Chunk;
    std::int64_t stem = 0;        // the flushed file's name: Unix seconds
    std::int64_t sizeBefore = 0;  // the file's size before the append
    std::int64_t length = 0;      // bytes being appended
    std::int64_t buffered = 0;    // for a chunk: the buffer's fill level when the append started
  };

  explicit LogFlushJournal(std::string path) : _path(std::move(path)) {}

  const std::string& Path() const { return _path; }
  // Records an append about to start. Returns false when the note could not be written; the append may
  // still go ahead, without the protection.
  bool Begin(const Entry& entry);
  // The append is complete (and, for a chunk, the buffer emptied): removes the note.
  void End();

  // The pending note at `path`, if any.
  static std::optional<Entry> Read(const std::string& path);
  // How many bytes of the flushed file to keep, given its current size (negative when it is missing) and
  // the buffer's fill level; empty when the file is to stay as it is.
  static std::optional<std::int64_t> Plan(const Entry& entry, std::int64_t fileSize, std::int32_t bufferPosition);

 private:
  std::string _path;
};

}  // namespace DarozEzud
