#pragma once
// A log buffer file mapped into memory and shared with the file, so that what is written survives a crash
// or a kill of the process: a fill-level header, then the content. Bytes past the fill level are zero:
// they are cleared on opening and whenever the buffer is emptied, so that whoever places a line there
// next leaves zeros, never stale bytes, wherever its copy is cut short.
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/platform/Exception.h"

namespace DarozEzud {

// The buffer file's header: both fields are little-endian 32-bit integers at the start of the file.
struct MMFileHeader {
  std::int32_t position = 0;  // content bytes written so far
  std::int32_t length = 0;    // size of the whole file, header included

  static constexpr int PositionIndex = 0;
  static constexpr int LengthIndex = 4;
  static constexpr int FileIndex = 8;
  static constexpr int ContextIndex = 8;  // where the content starts

  static MMFileHeader Decode(const unsigned char* bytes);
  // True when the header describes a buffer of `capacity` bytes whose content lies inside the first
  // `fileSize` bytes of the file. Anything else is a damaged buffer.
  bool IsSound(std::int64_t fileSize, std::int32_t capacity) const;
};

// A write that would pass the end of the buffer; nothing of it was written.
class MMFileOverflowException : public Host::Exception {
 public:
  explicit MMFileOverflowException(int length) : Host::Exception("写入溢出！"), Length(length) {}

  int Length;  // bytes by which the write would pass the end
};

class MMFile {
 public:
  // Opens or creates the buffer file at `capacity` bytes and maps it. The previous run's fill level is
  // kept; a damaged header is reported and the buffer taken as empty. The file's blocks are reserved
  // before it is mapped, so a full disk is a failure to open, never a fault on a later store. When
  // opening fails the failure goes to the console and the object stays closed (IsOpen false). The map
  // name is not used: the mapping is the file's own.
  MMFile(const std::string& path, const std::string& mmfname, int capacity);
  ~MMFile();
  MMFile(const MMFile&) = delete;
  MMFile& operator=(const MMFile&) = delete;

  bool IsOpen() const { return _view != nullptr; }
  const std::string& Path() const { return _path; }
  int Capacity() const { return _capacity; }
  // Content bytes that still fit.
  int Remaining() const { return ContentCapacity() - Position(); }
  int ContentCapacity() const { return _capacity - MMFileHeader::ContextIndex; }
  // The fill level, as the header holds it.
  std::int32_t Position() const;

  MMFileHeader ReadHeader() const;
  // Takes a new fill level; one that does not fit the buffer is refused with ArgumentOutOfRangeException.
  void WriteHeader(MMFileHeader header);
  // A copy of the valid content.
  std::vector<std::uint8_t> ReadAll() const;
  // The valid content in place; it changes with the next write or reset.
  std::span<const std::uint8_t> Content() const;
  // Appends bytes behind the content and then moves the fill level over them, so that a kill at any
  // moment leaves either the old or the new fill level, never a partly covered record. For one writer
  // at a time; writers sharing the buffer place their bytes through ContentBytes and RaisePosition.
  void Write(const std::uint8_t* souces, int offset, int length);
  // The content space, for writers that place bytes past the fill level themselves.
  std::uint8_t* ContentBytes() const;
  // Moves the fill level up to `position` unless it is there already; never down. Safe from any thread.
  void RaisePosition(std::int32_t position);
  // Empties the buffer: the fill level goes to zero first, then the bytes it covered are cleared. A kill
  // in between leaves stale bytes past a zero fill level, which the next opening clears.
  void Reset();
  // Pushes the mapped pages to the storage device.
  void Sync();
  // Unmaps the file; later accesses fail as on a file that never mapped.
  void Dispose();

 private:
  void StorePosition(std::int32_t position);
  std::atomic_ref<std::int32_t> PositionField() const;

  std::string _path;
  int _capacity;
  std::uint8_t* _view = nullptr;
};

}  // namespace DarozEzud
