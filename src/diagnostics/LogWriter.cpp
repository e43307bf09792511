#include "diagnostics/LogWriter.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "diagnostics/LogFileManager.h"
#include "diagnostics/LogFileUtil.h"
#include "host/platform/Console.h"

namespace DarozEzud {

namespace {

// Each thread builds its lines in its own buffers, so no writer waits for another's formatting.
thread_local LogLineScratch t_line;
thread_local LogPendingLine t_pending;

// How long a thread watches for the lock's holder to place its line, and how long it then yields between
// looks before it sleeps on the lock; how many batches a holder places before it leaves the rest to their
// own threads.
constexpr int kPlacedSpins = 32;
constexpr auto kYieldingWait = std::chrono::microseconds(200);
constexpr int kBatchesPerHolder = 4;

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

std::int64_t FileSize(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? -1 : static_cast<std::int64_t>(size);
}

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Best effort: the append already failed, and its failure is what the caller hears about.
void CutBack(const std::string& path, std::int64_t size) {
  std::error_code ignored;
  std::filesystem::resize_file(path, static_cast<std::uintmax_t>(size), ignored);
}

}  // namespace

LogWriterBase::LogWriterBase(LogType logtype, std::shared_ptr<ILogFileFormatting> formatter,
                             std::unique_ptr<MMFile> mmfile, std::string logRoot)
    : _type(logtype),
      _formatter(std::move(formatter)),
      _mmfile(std::move(mmfile)),
      _logRoot(std::move(logRoot)),
      _journal(LogFileUtil::GetFlushJournalPath(logtype, _logRoot)) {
  RepairInterruptedFlush();
  _open.store(_mmfile && _mmfile->IsOpen());
}

void LogWriterBase::RepairInterruptedFlush() {
  // Without the buffer there is no telling what the note refers to; it waits for a run that maps it.
  if (!_mmfile || !_mmfile->IsOpen()) return;
  if (const auto entry = LogFlushJournal::Read(_journal.Path())) {
    const std::string path = LogFileUtil::GetCopyFilePath(_type, std::to_string(entry->stem), _logRoot);
    if (const auto keep = LogFlushJournal::Plan(*entry, FileSize(path), _mmfile->ReadHeader().position)) {
      CutBack(path, *keep);
    }
  }
  _journal.End();
}

void LogWriterBase::Write(std::string_view type, std::string_view id, const LogObject& obj) {
  if (!_open.load(std::memory_order_relaxed)) return;
  const std::string_view line = FormatEntry(t_line, type, id, obj);
  if (_syncRoot.try_lock()) {
    PlaceOrDrop(line);
  } else {
    LogPendingLine& mine = t_pending;
    mine.line = line;
    _pending.Push(mine);
    if (!AwaitPlacedOrLock(mine)) return;
  }
  PlacePending();
  _syncRoot.unlock();
}

bool LogWriterBase::AwaitPlacedOrLock(const LogPendingLine& mine) {
  // The holder is about to place this line with its own, which takes well under a microsecond: a short
  // watch usually sees it done. Then the processor is offered to whoever may need it (a holder that lost
  // its own, with more writers than processors) between looks. Sleeping on the lock is left to a long
  // wait (the holder emptying the buffer to its file): waking a sleeper costs far more than a record.
  for (int spin = 0; spin < kPlacedSpins; ++spin) {
    if (mine.placed.load(std::memory_order_acquire)) return false;
    CpuRelax();
  }
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (mine.placed.load(std::memory_order_acquire)) return false;
    if (_syncRoot.try_lock()) return true;
    if (std::chrono::steady_clock::now() - start > kYieldingWait) break;
    std::this_thread::yield();
  }
  _syncRoot.lock();
  return true;
}

void LogWriterBase::PlacePending() {
  for (int batch = 0; batch < kBatchesPerHolder; ++batch) {
    LogPendingLine* pending = _pending.TakeAll();
    if (!pending) return;
    while (pending) {
      // Read before the flag goes up: the waiting thread may reuse its line at once.
      LogPendingLine* next = pending->next;
      PlaceOrDrop(pending->line);
      pending->placed.store(true, std::memory_order_release);
      pending = next;
    }
  }
}

void LogWriterBase::PlaceOrDrop(std::string_view line) {
  if (!_mmfile || !_mmfile->IsOpen()) return;
  try {
    Place(line);
    _emptyingFailed = false;
  } catch (const std::exception& error) {
    // The buffer keeps what it holds for a later emptying; this record lives on the console only.
    if (!_emptyingFailed) {
      _emptyingFailed = true;
      Host::Console::LogError("The full " + LogFileUtil::GetMMFileMapName(_type) +
                              " log buffer could not be emptied to its file (" + error.what() +
                              "); records go to the console only until it can.");
    }
  }
}

void LogWriterBase::Place(std::string_view line) {
  const auto size = static_cast<int>(line.size());
  if (size <= _mmfile->Remaining()) {
    _mmfile->Write(reinterpret_cast<const std::uint8_t*>(line.data()), 0, size);
    return;
  }
  CopyToFile(false);
  if (size > _mmfile->Remaining()) {
    WriteOversized(line);
    return;
  }
  _mmfile->Write(reinterpret_cast<const std::uint8_t*>(line.data()), 0, size);
}

void LogWriterBase::Flush() {
  std::lock_guard lock(_syncRoot);
  if (!_mmfile || !_mmfile->IsOpen()) return;
  CopyToFile(true);
}

void LogWriterBase::Dispose() {
  std::lock_guard lock(_syncRoot);
  _open.store(false);
  _mmfile.reset();
}

void LogWriterBase::CopyToFile(bool durable) {
  WriteToFile(durable);
  _mmfile->Reset();
  if (durable) _mmfile->Sync();
  _journal.End();
}

std::string LogWriterBase::CurrentFilePath(std::int64_t& stem) const {
  using namespace std::chrono;
  stem = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
  return LogFileUtil::GetCopyFilePath(_type, std::to_string(stem), _logRoot);
}

void LogWriterBase::WriteToFile(bool durable) {
  const std::int32_t position = _mmfile->ReadHeader().position;
  if (position <= 0) return;
  const std::span<const std::uint8_t> bytes = _formatter->Formatting(_mmfile->Content(), _scratch);
  LogFileManager::ExistOrCreate(LogFileUtil::GetFileDirector(_type, _logRoot));
  LogFlushJournal::Entry entry{LogFlushJournal::Kind::Chunk, 0, 0, static_cast<std::int64_t>(bytes.size()), position};
  const std::string path = CurrentFilePath(entry.stem);
  entry.sizeBefore = std::max<std::int64_t>(FileSize(path), 0);
  _journal.Begin(entry);
  try {
    LogFileManager::Append(path, bytes, 0, static_cast<int>(bytes.size()), durable);
  } catch (...) {
    // A part-written chunk is cut off again: the buffer still holds all of it for the next attempt.
    CutBack(path, entry.sizeBefore);
    _journal.End();
    throw;
  }
}

void LogWriterBase::WriteOversized(std::string_view line) {
  LogFileManager::ExistOrCreate(LogFileUtil::GetFileDirector(_type, _logRoot));
  LogFlushJournal::Entry entry{LogFlushJournal::Kind::Record, 0, 0, static_cast<std::int64_t>(line.size()), 0};
  const std::string path = CurrentFilePath(entry.stem);
  entry.sizeBefore = std::max<std::int64_t>(FileSize(path), 0);
  _journal.Begin(entry);
  try {
    LogFileManager::Append(path, Bytes(line), 0, static_cast<int>(line.size()));
  } catch (...) {
    CutBack(path, entry.sizeBefore);
    _journal.End();
    throw;
  }
  _journal.End();
}

}  // namespace DarozEzud
