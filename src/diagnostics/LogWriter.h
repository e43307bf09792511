#pragma once
// The stream writers of the file sink. Each entry becomes one JSON line in the stream's mapped buffer;
// when the buffer is full, or on a flush, its content is appended to the stream's file named by the
// current Unix seconds and the buffer starts again. One lock per writer guards its buffer and mapping.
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
#include "diagnostics/LogTimeText.h"
#include "diagnostics/MMFile.h"

namespace DarozEzud {

class LogWriterBase : public ILogWritable, public ILogDisposable {
 public:
  // `logRoot` is the directory that holds the stream's buffer and its directory of flushed files.
  LogWriterBase(LogType logtype, std::shared_ptr<ILogFileFormatting> formatter, std::unique_ptr<MMFile> mmfile,
                std::string logRoot);

  // Writes one record (with its line end, in one piece). A writer whose buffer did not map, or that
  // was disposed, writes nothing: its stream then lives on the console only.
  void Write(std::string_view type, std::string_view id, const LogObject& obj) final;
  // Appends the buffer's content to the current dated file, on the storage device, and empties it.
  void Flush() override;
  // Unmaps the buffer without flushing: its content stays for the next run.
  void Dispose() override;
  LogType _logtype() const { return _type; }

  std::mutex& SyncRoot() { return _syncRoot; }

 protected:
  // Fills `jsondata` with the record's line.
  virtual std::string_view FormatEntry(std::string_view type, std::string_view id, const LogObject& obj) = 0;

  LogJsonWriter jsondata;  // the line being built, reused from record to record
  LogTimeText _clock;

 private:
  // Before the first record: a flush that a kill interrupted is put right.
  void RepairInterruptedFlush();
  void Write(const std::uint8_t* buffer, int offset, int length);
  // The buffer's content to the dated file, then an empty buffer.
  void CopyToFile(bool durable);
  void WriteToFile(bool durable);
  // A record longer than the whole content space goes straight to the dated file, behind the buffer's content.
  void WriteOversized(std::string_view line);
  std::string CurrentFilePath(std::int64_t& stem) const;

  const LogType _type;
  std::shared_ptr<ILogFileFormatting> _formatter;
  std::mutex _syncRoot;             // guards everything below and the members above
  std::unique_ptr<MMFile> _mmfile;  // null after Dispose
  std::string _logRoot;
  LogFlushJournal _journal;
  std::vector<std::uint8_t> _scratch;  // for a formatter that changes the content on its way to the file
};

// A writer of entries of one kind: the text of a code line or an event record.
template <class T>
class LogWriter : public LogWriterBase {
 public:
  using LogWriterBase::LogWriterBase;

 protected:
  // The record's JSON line into `jsondata`; `obj` is null when the entry is not of this writer's kind.
  virtual std::string_view Formatting(std::string_view type, std::string_view id, const T* obj) = 0;

 private:
  std::string_view FormatEntry(std::string_view type, std::string_view id, const LogObject& obj) final {
    if constexpr (std::is_same_v<T, LogEventData>) {
      const auto* data = std::get_if<const LogEventData*>(&obj);
      return Formatting(type, id, data ? *data : nullptr);
    } else {
      return Formatting(type, id, std::get_if<T>(&obj));
    }
  }
};

}  // namespace DarozEzud
