#pragma once
// Reads what the file sink left in a log root: each stream's records in the order they were written
// (flushed files, then the whole lines of the buffer's valid content), and the state of each buffer. It never changes the
// files; a flush that a kill interrupted is read the way the next run will repair it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/LogLevel.h"
#include "diagnostics/MMFile.h"

namespace DarozEzud {

class LogReader {
 public:
  struct Record {
    LogType stream = LogType::Code;
    std::string raw;       // the JSON line as stored
    std::string time;      // its time member; empty when the line is not a record
    std::string readable;  // one line: time, [level] and message, or [Event] type, id and key=value pairs
  };

  struct BufferState {
    enum class Kind { Missing, Damaged, Sound } kind = Kind::Missing;
    MMFileHeader header;
    std::int64_t fileSize = 0;
    std::int64_t records = 0;  // whole lines in the valid content
  };

  struct FlushedFile {
    std::int64_t stem = 0;  // Unix seconds
    std::string path;
    std::int64_t size = 0;
  };

  explicit LogReader(std::string logRoot) : _root(std::move(logRoot)) {}

  // The log root for `dir`: `dir` itself, or its "Logs" folder when `dir` is the persistent data directory.
  static std::string ResolveRoot(const std::string& dir);
  const std::string& Root() const { return _root; }

  // The records of one stream, or of both merged by time, in the order written.
  std::vector<Record> Records(std::optional<LogType> stream = std::nullopt) const;
  BufferState Buffer(LogType stream) const;
  // The stream's flushed files, oldest first. Files whose names are not Unix seconds are not log files.
  std::vector<FlushedFile> Flushed(LogType stream) const;
  // True when a flush was interrupted and waits for the next run's repair.
  bool FlushPending(LogType stream) const;

  static Record Parse(std::string line, LogType stream);

 private:
  std::vector<std::string> Lines(LogType stream) const;
  std::string BufferContent(LogType stream, BufferState& state) const;

  std::string _root;
};

}  // namespace DarozEzud
