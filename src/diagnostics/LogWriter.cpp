#include "diagnostics/LogWriter.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "diagnostics/LogBufferContent.h"
#include "diagnostics/LogFileManager.h"
#include "diagnostics/LogFileUtil.h"
#include "host/platform/Console.h"

namespace DarozEzud {

namespace {

// Each thread builds its lines in its own buffers, so no writer waits for another's formatting.
thread_local LogLineScratch t_line;

// The slots a thread holds in the writers it wrote to lately. A process has two writers; more (tests,
// tools) take the oldest entry's place, whose slab is then abandoned.
struct ThreadSlotList {
  struct Entry {
    std::uint64_t writer = 0;
    LogThreadSlots::Slot* slot = nullptr;
    std::shared_ptr<LogThreadSlots> slots;
  };
  std::array<Entry, 4> entries;
  std::size_t replace = 0;

  ~ThreadSlotList() {
    for (Entry& entry : entries) {
      if (entry.slots) entry.slots->Release(entry.slot);
    }
  }
};
thread_local ThreadSlotList t_slots;

std::atomic<std::uint64_t> g_writerIds{0};

// Places `line` at `at` in the content so that a kill at any moment leaves no whole-looking piece of it:
// every byte but the first of each slab's part goes first, then the first bytes of the later parts, and
// the line's own first byte last. Until that store the line starts with a zero, and so does a part in a
// later slab until every byte in front of it is there.
void PlaceLine(std::uint8_t* content, int at, std::string_view line) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(line.data());
  const int size = static_cast<int>(line.size());
  constexpr int kSlab = LogBufferContent::SlabSize;
  for (int part = at; part < at + size;) {
    const int partEnd = std::min((part / kSlab + 1) * kSlab, at + size);
    std::memcpy(content + part + 1, bytes + (part - at) + 1, static_cast<std::size_t>(partEnd - part - 1));
    part = partEnd;
  }
  for (int part = (at / kSlab + 1) * kSlab; part < at + size; part += kSlab) {
    std::atomic_ref<std::uint8_t>(content[part]).store(bytes[part - at], std::memory_order_release);
  }
  std::atomic_ref<std::uint8_t>(content[at]).store(bytes[0], std::memory_order_release);
}

// Gives -1 when the size cannot be read, as for a missing file; the append paths raise that to 0,
// while the repair passes it to Plan as it is.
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
      _id(++g_writerIds),
      _formatter(std::move(formatter)),
      _mmfile(std::move(mmfile)),
      _logRoot(std::move(logRoot)),
      _slots(std::make_shared<LogThreadSlots>()),
      _journal(LogFileUtil::GetFlushJournalPath(logtype, _logRoot)) {
  RepairInterruptedFlush();
  if (!_mmfile || !_mmfile->IsOpen()) return;
  constexpr int kSlab = LogBufferContent::SlabSize;
  _slabCount = (_mmfile->ContentCapacity() + kSlab - 1) / kSlab;
  // New slabs begin behind what the previous run left.
  _nextSlab.store((_mmfile->Position() + kSlab - 1) / kSlab);
  _epoch.store(0);
  _open.store(true);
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
  // Ended whether or not the file was cut, so that a note already dealt with is not applied again.
  _journal.End();
}

LogThreadSlots::Slot& LogWriterBase::ThreadSlot() {
  for (const auto& entry : t_slots.entries) {
    if (entry.writer == _id) return *entry.slot;
  }
  auto& entry = t_slots.entries[t_slots.replace++ % t_slots.entries.size()];
  if (entry.slots) entry.slots->Release(entry.slot);
  entry = {_id, _slots->Acquire(), _slots};
  return *entry.slot;
}

void LogWriterBase::Write(std::string_view type, std::string_view id, const LogObject& obj) {
  if (!_open.load(std::memory_order_relaxed)) return;
  const std::string_view line = FormatEntry(t_line, type, id, obj);
  if (line.empty()) return;
  LogThreadSlots::Slot& slot = ThreadSlot();
  if (TryPlace(slot, line)) return;
  std::lock_guard lock(_syncRoot);
  PlaceOrDrop(slot, line);
}

bool LogWriterBase::TryPlace(LogThreadSlots::Slot& slot, std::string_view line) {
  // The flag goes up before the epoch is read and the emptier closes the epoch before it reads the
  // flags (both in one total order): either this thread sees the epoch closed, or the emptier sees the
  // flag and waits for the line.
  slot.busy.store(true, std::memory_order_seq_cst);
  const std::uint32_t epoch = _epoch.load(std::memory_order_seq_cst);
  const int size = static_cast<int>(line.size());
  const bool placed = (epoch & 1) == 0 && ((slot.epoch == epoch && slot.end - slot.cursor >= size) ||
                                            TakeSlabs(slot, epoch, size));
  if (placed) {
    PlaceLine(_mmfile->ContentBytes(), slot.cursor, line);
    slot.cursor += size;
  }
  slot.busy.store(false, std::memory_order_release);
  return placed;
}

bool LogWriterBase::TakeSlabs(LogThreadSlots::Slot& slot, std::uint32_t epoch, int size) {
  constexpr int kSlab = LogBufferContent::SlabSize;
  const int count = (size + kSlab - 1) / kSlab;
  if (count > _slabCount) return false;
  // A full buffer that cannot be emptied (a full disk) sees every later record try again: looking first
  // keeps the counter from climbing past the end record after record until it wraps.
  if (_nextSlab.load(std::memory_order_relaxed) > _slabCount - count) return false;
  const int first = _nextSlab.fetch_add(count, std::memory_order_relaxed);
  if (first > _slabCount - count) return false;
  const int end = std::min((first + count) * kSlab, _mmfile->ContentCapacity());
  // The last slab is shorter than the others; a line it cannot hold waits for the next epoch.
  if (end - first * kSlab < size) return false;
  slot.epoch = epoch;
  slot.cursor = first * kSlab;
  slot.end = end;
  _mmfile->RaisePosition(end);
  return true;
}

void LogWriterBase::PlaceOrDrop(LogThreadSlots::Slot& slot, std::string_view line) {
  try {
    for (;;) {
      if (!_mmfile || !_mmfile->IsOpen()) return;
      // Another thread may have emptied the buffer while this one waited for the lock.
      if (TryPlace(slot, line)) return;
      Empty(false);
      if (static_cast<int>(line.size()) > _mmfile->ContentCapacity()) {
        WriteOversized(line);
        return;
      }
    }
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

void LogWriterBase::Flush() {
  std::lock_guard lock(_syncRoot);
  if (!_mmfile || !_mmfile->IsOpen()) return;
  Empty(true);
}

void LogWriterBase::Dispose() {
  std::lock_guard lock(_syncRoot);
  _open.store(false);
  if (!_mmfile) return;
  // Under the lock the epoch of an open buffer is open; closed, it stays closed for good.
  if (_mmfile->IsOpen()) {
    _epoch.fetch_add(1, std::memory_order_seq_cst);
    _slots->AwaitIdle();
  }
  _mmfile.reset();
}

void LogWriterBase::Empty(bool durable) {
  const std::uint32_t closed = _epoch.fetch_add(1, std::memory_order_seq_cst) + 1;
  _slots->AwaitIdle();
  try {
    CopyToFile(durable);
  } catch (...) {
    _epoch.store(closed + 1, std::memory_order_release);
    throw;
  }
  _emptyingFailed = false;
  _epoch.store(closed + 1, std::memory_order_release);
}

void LogWriterBase::CopyToFile(bool durable) {
  WriteToFile(durable);
  _mmfile->Reset();
  _nextSlab.store(0, std::memory_order_relaxed);
  if (durable) _mmfile->Sync();
  _journal.End();
}

std::string LogWriterBase::CurrentFilePath(std::int64_t& stem) const {
  using namespace std::chrono;
  stem = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
  return LogFileUtil::GetCopyFilePath(_type, std::to_string(stem), _logRoot);
}

void LogWriterBase::WriteToFile(bool durable) {
  const std::int32_t position = _mmfile->Position();
  if (position <= 0) return;
  const std::span<const std::uint8_t> content = _mmfile->Content();
  _compacted.resize(content.size());
  const std::size_t kept = LogBufferContent::Compact(content, _compacted.data());
  if (kept == 0) return;
  const std::span<const std::uint8_t> bytes = _formatter->Formatting({_compacted.data(), kept}, _scratch);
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
