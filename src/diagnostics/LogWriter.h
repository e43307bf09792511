#pragma once
// The stream writers of the file sink. Each entry becomes one JSON line in the stream's mapped buffer;
// when the buffer is full, or on a flush, its content is appended to the stream's file named by the
// current Unix seconds and the buffer starts again.
//
// A record's line is built on the caller's thread, outside any lock, in buffers each thread keeps.
// One short lock per writer then covers placing the line in the buffer and moving the buffer's fill
// level over it, so a kill at any moment leaves the fill level on the end of a whole record, behind every
// record whose call returned. A writer that finds no room for its line empties the buffer to the file
// first, under the same lock. Threads that arrive while the lock is held leave their lines to its holder
// (LogPendingLines), which places them all before it lets go.
//
// (The place could be taken with an atomic addition and the fill level moved in the order the places
// were taken, but then every writer waits for the one before it; when that one has lost its processor,
// as it often has with more writers than cores, all of them wait for it.)
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/ILog.h"
#include "diagnostics/ILogFileFormatting.h"
#include "diagnostics/ILogWritable.h"
#include "diagnostics/LogFlushJournal.h"
#include "diagnostics/LogJsonWriter.h"
#include "diagnostics/LogLevel.h"
#include "diagnostics/LogPendingLines.h"
#include "diagnostics/LogTimeText.h"
#include "diagnostics/MMFile.h"

namespace DarozEzud {

// What a thread needs to build a record's line, kept by each thread from record to record.
struct LogLineScratch {
  LogJsonWriter json;
  LogTimeText clock;
  std::string name;  // a member name being built
};

class LogWriterBase : public ILogWritable, public ILogDisposable {
 public:
  // `logRoot` is the directory that holds the stream's buffer and its directory of flushed files.
  LogWriterBase(LogType logtype, std::shared_ptr<ILogFileFormatting> formatter, std::unique_ptr<MMFile> mmfile,
                std::string logRoot);

  // Writes one record (with its line end, in one piece). A writer whose buffer did not map, or that
  // was disposed, writes nothing: its stream then lives on the console only. When the buffer is full
  // and cannot be emptied to its file (a full disk), the record stays on the console only, the buffer
  // keeps what it holds, and the console hears of it once until a later emptying succeeds.
  void Write(std::string_view type, std::string_view id, const LogObject& obj) final;
  // Appends the buffer's content to the current dated file, on the storage device, and empties it.
  // A failure is raised; the content then stays in the buffer.
  void Flush() override;
  // Unmaps the buffer without flushing: its content stays for the next run.
  void Dispose() override;
  LogType _logtype() const { return _type; }

 protected:
  // The record's line, built with `line.json`.
  virtual std::string_view FormatEntry(LogLineScratch& line, std::string_view type, std::string_view id,
                                       const LogObject& obj) = 0;

 private:
  // Before the first record: a flush that a kill interrupted is put right.
  void RepairInterruptedFlush();
  // Under the lock: places every waiting line, a few batches at most so that the holder's own call
  // returns; a line that arrives later is placed by its own thread.
  void PlacePending();
  // Waits until `mine` is placed (false) or the lock is taken (true).
  bool AwaitPlacedOrLock(const LogPendingLine& mine);
  // Places `line` behind the buffer's content, emptying the buffer to the file first when it does not
  // fit; a buffer that cannot be emptied keeps what it holds and the line lives on the console only.
  void PlaceOrDrop(std::string_view line);
  void Place(std::string_view line);
  // The buffer's content to the dated file, then an empty buffer.
  void CopyToFile(bool durable);
  void WriteToFile(bool durable);
  // A record longer than the whole content space goes straight to the dated file, behind the buffer's content.
  void WriteOversized(std::string_view line);
  std::string CurrentFilePath(std::int64_t& stem) const;

  const LogType _type;
  std::shared_ptr<ILogFileFormatting> _formatter;
  std::unique_ptr<MMFile> _mmfile;
  std::string _logRoot;
  // Cleared by Dispose, read without the lock: a closed writer formats nothing. Every writer reads it
  // while the lock's holder writes the lock, so the two keep to cache lines of their own.
  alignas(64) std::atomic<bool> _open{false};
  alignas(64) std::mutex _syncRoot;  // guards `_mmfile`, the mapping and everything below
  LogPendingLines _pending;
  LogFlushJournal _journal;
  std::vector<std::uint8_t> _scratch;  // for a formatter that changes the content on its way to the file
  bool _emptyingFailed = false;        // the console heard of a failed emptying
};

// A writer of entries of one kind: the text of a code line or an event record.
template <class T>
class LogWriter : public LogWriterBase {
 public:
  using LogWriterBase::LogWriterBase;

 protected:
  // The record's JSON line, built with `line.json`; `obj` is null when the entry is not of this writer's kind.
  virtual std::string_view Formatting(LogLineScratch& line, std::string_view type, std::string_view id,
                                      const T* obj) = 0;

 private:
  std::string_view FormatEntry(LogLineScratch& line, std::string_view type, std::string_view id,
                               const LogObject& obj) final {
    if constexpr (std::is_same_v<T, LogEventData>) {
      const auto* data = std::get_if<const LogEventData*>(&obj);
      return Formatting(line, type, id, data ? *data : nullptr);
    } else {
      return Formatting(line, type, id, std::get_if<T>(&obj));
    }
  }
};

}  // namespace DarozEzud
