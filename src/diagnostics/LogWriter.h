#pragma once
// The stream writers of the file sink. Each entry becomes one JSON line in the stream's mapped buffer;
// when the buffer is full, or on a flush, its content is appended to the stream's file named by the
// current Unix seconds and the buffer starts again.
//
// A record's line is built on the caller's thread, outside any lock, in buffers each thread keeps. Each
// thread then places its lines in a slab of the buffer that it reserved for itself with one atomic
// addition (LogBufferContent describes the layout), so that writers on different cores never write the
// same cache line for a record: a lock, a queue or a fill level moved per record would pass its line
// from core to core on every call. The header's fill level is raised once per slab to cover every
// reserved slab, so that it always covers every line whose call returned; the zeros of unused slab
// tails and of a line cut short by a kill are dropped whenever the content is read back.
//
// A thread that finds no free slab empties the buffer, under the writer's lock: it closes the buffer's
// epoch, waits until no thread is in the middle of a line (each raises a flag of its own around its
// line and checks the epoch behind it), copies the content to the file, clears the buffer and opens the
// next epoch, in which every thread reserves a new slab. A flush and the disposal close the epoch the
// same way. Each thread's records keep their order; records of different threads are ordered by slab.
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
#include "diagnostics/LogThreadSlots.h"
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
  // The calling thread's slot among this writer's.
  LogThreadSlots::Slot& ThreadSlot();
  // Places `line` in the thread's slab, reserving a new one when it does not fit; false when the epoch
  // is closed or no slab is free.
  bool TryPlace(LogThreadSlots::Slot& slot, std::string_view line);
  bool TakeSlabs(LogThreadSlots::Slot& slot, std::uint32_t epoch, int size);
  // Under the lock: empties the full buffer until the line fits. A buffer that cannot be emptied keeps
  // what it holds and the line lives on the console only.
  void PlaceOrDrop(LogThreadSlots::Slot& slot, std::string_view line);
  // Under the lock: closes the epoch, waits for lines in progress, copies the content to the file and
  // opens the next epoch with an empty buffer (with the content kept when the copy failed).
  void Empty(bool durable);
  // The buffer's content to the dated file, then an empty buffer.
  void CopyToFile(bool durable);
  void WriteToFile(bool durable);
  // A record longer than the whole content space goes straight to the dated file, behind the buffer's content.
  void WriteOversized(std::string_view line);
  std::string CurrentFilePath(std::int64_t& stem) const;

  const LogType _type;
  const std::uint64_t _id;  // tells this writer's slot from others' in a thread's list
  std::shared_ptr<ILogFileFormatting> _formatter;
  std::unique_ptr<MMFile> _mmfile;
  std::string _logRoot;
  int _slabCount = 0;
  // Kept alive by every thread that holds a slot in it, so that a thread that outlives the writer can
  // still give its slot back.
  std::shared_ptr<LogThreadSlots> _slots;
  // Read by every record and written only when the buffer is emptied, so they keep to a cache line
  // away from the slab counter, which every new slab writes. `_epoch` is odd while the buffer is being
  // emptied, and for good once it is disposed.
  alignas(64) std::atomic<bool> _open{false};
  std::atomic<std::uint32_t> _epoch{1};
  alignas(64) std::atomic<int> _nextSlab{0};
  alignas(64) std::mutex _syncRoot;  // guards emptying, flushing, disposal and everything below
  LogFlushJournal _journal;
  std::vector<std::uint8_t> _compacted;  // the whole lines of the content, on their way to the file
  std::vector<std::uint8_t> _scratch;    // for a formatter that changes the content on its way to the file
  bool _emptyingFailed = false;          // the console heard of a failed emptying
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
