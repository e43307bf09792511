#include "diagnostics/MMFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>

#include "host/platform/Console.h"
#include "util/Exceptions.h"

namespace DarozEzud {

// The header is read and written in place, as the host's own byte order.
static_assert(std::endian::native == std::endian::little, "log buffer headers are little-endian");

namespace {

std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// Closes a descriptor on every path out of the constructor; the mapping outlives it.
struct FileDescriptor {
  int fd;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

std::uint8_t* FirstNonZero(std::uint8_t* at, const std::uint8_t* end) {
  for (; at + sizeof(std::uint64_t) <= end; at += sizeof(std::uint64_t)) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    if (word != 0) break;
  }
  for (; at < end; ++at) {
    if (*at != 0) return at;
  }
  return nullptr;
}

}  // namespace

MMFileHeader MMFileHeader::Decode(const unsigned char* bytes) {
  MMFileHeader header;
  std::memcpy(&header.position, bytes + PositionIndex, sizeof header.position);
  std::memcpy(&header.length, bytes + LengthIndex, sizeof header.length);
  return header;
}

// For a capacity of 4096 the fill level may be 0 to 4088. The file size counts too: a file cut to
// 100 bytes can back at most 92 content bytes. A length left by a run with another capacity is
// refused, so that content is not picked up.
bool MMFileHeader::IsSound(std::int64_t fileSize, std::int32_t capacity) const {
  if (length != capacity || fileSize < ContextIndex) return false;
  if (position < 0 || position > capacity - ContextIndex) return false;
  return ContextIndex + static_cast<std::int64_t>(position) <= fileSize;
}

MMFile::MMFile(const std::string& path, const std::string& /*mmfname*/, int capacity)
    : _path(path), _capacity(capacity) {
  try {
    if (capacity < MMFileHeader::ContextIndex) {
      throw ArgumentOutOfRangeException("capacity " + std::to_string(capacity) + " leaves no room for the header");
    }
    FileDescriptor file{::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)};
    if (file.fd < 0) throw IOException(SystemError("open"));
    struct stat status {};
    if (::fstat(file.fd, &status) != 0) throw IOException(SystemError("stat"));
    if (!S_ISREG(status.st_mode)) throw IOException("not a regular file");
    const std::int64_t oldSize = status.st_size;
    if (oldSize > capacity && ::ftruncate(file.fd, capacity) != 0) throw IOException(SystemError("resize"));
    // Growing the size alone reserves no blocks: on a full disk the first store into the map would then
    // raise SIGBUS. Reserving them here turns a full disk into an error the caller can survive.
    if (const int error = ::posix_fallocate(file.fd, 0, capacity); error != 0) {
      // Whatever part of the reservation was made goes again, so the disk gets its space back and the
      // next run finds the file as this one did.
      if (oldSize < capacity) (void)::ftruncate(file.fd, oldSize);
      errno = error;
      throw IOException(SystemError("reserve " + std::to_string(capacity) + " bytes"));
    }
    void* view = ::mmap(nullptr, static_cast<std::size_t>(capacity), PROT_READ | PROT_WRITE, MAP_SHARED, file.fd, 0);
    if (view == MAP_FAILED) throw IOException(SystemError("map"));
    _view = static_cast<std::uint8_t*>(view);

    const MMFileHeader previous = MMFileHeader::Decode(_view);
    std::int32_t position = 0;
    if (oldSize > 0) {
      if (previous.IsSound(oldSize, capacity)) {
        position = previous.position;
      } else {
        Host::Console::LogWarning("Log buffer " + path + " had a damaged header (position " +
                                  std::to_string(previous.position) + ", length " + std::to_string(previous.length) +
                                  ", file " + std::to_string(oldSize) + " bytes); it starts empty.");
      }
    }
    const std::int32_t length = capacity;
    std::memcpy(_view + MMFileHeader::LengthIndex, &length, sizeof length);
    StorePosition(position);
    // Past the fill level an earlier version left stale bytes, and a kill while emptying leaves them too.
    // Pages that are zero already stay clean.
    std::uint8_t* const content = _view + MMFileHeader::ContextIndex;
    const std::uint8_t* const end = _view + capacity;
    if (std::uint8_t* stale = FirstNonZero(content + position, end)) {
      std::memset(stale, 0, static_cast<std::size_t>(end - stale));
    }
  } catch (const std::exception& error) {
    Dispose();
    Host::Console::LogError("Log buffer " + path + " could not be mapped (" + error.what() +
                            "); its stream goes to the console only.");
  }
}

MMFile::~MMFile() { Dispose(); }

std::atomic_ref<std::int32_t> MMFile::PositionField() const {
  return std::atomic_ref<std::int32_t>(*reinterpret_cast<std::int32_t*>(_view + MMFileHeader::PositionIndex));
}

void MMFile::StorePosition(std::int32_t position) {
  // Release order: the content bytes copied before this store are in the shared pages before the fill
  // level that covers them.
  PositionField().store(position, std::memory_order_release);
}

std::int32_t MMFile::Position() const { return _view ? PositionField().load(std::memory_order_acquire) : 0; }

std::uint8_t* MMFile::ContentBytes() const {
  if (!_view) throw InvalidOperationException("存取器尚未初始化！！！");
  return _view + MMFileHeader::ContextIndex;
}

void MMFile::RaisePosition(std::int32_t position) {
  if (!_view) throw InvalidOperationException("存取器尚未初始化！！！");
  std::atomic_ref<std::int32_t> field = PositionField();
  std::int32_t current = field.load(std::memory_order_relaxed);
  while (current < position && !field.compare_exchange_weak(current, position, std::memory_order_release,
                                                            std::memory_order_relaxed)) {
  }
}

MMFileHeader MMFile::ReadHeader() const {
  if (!_view) throw InvalidOperationException("存取器尚未初始化！！！");
  return MMFileHeader::Decode(_view);
}

void MMFile::WriteHeader(MMFileHeader header) {
  if (!_view) throw InvalidOperationException("存取器尚未初始化！！！");
  if (header.position < 0 || header.position > _capacity - MMFileHeader::ContextIndex) {
    throw ArgumentOutOfRangeException("position " + std::to_string(header.position) + " is outside the buffer");
  }
  std::memcpy(_view + MMFileHeader::LengthIndex, &header.length, sizeof header.length);
  StorePosition(header.position);
}

std::vector<std::uint8_t> MMFile::ReadAll() const {
  if (!_view) throw InvalidOperationException("存取器尚未初始化！！！");
  const std::uint8_t* content = _view + MMFileHeader::ContextIndex;
  return std::vector<std::uint8_t>(content, content + Position());
}

std::span<const std::uint8_t> MMFile::Content() const {
  if (!_view) throw InvalidOperationException("存取器尚未初始化！！！");
  return {_view + MMFileHeader::ContextIndex, static_cast<std::size_t>(Position())};
}

void MMFile::Write(const std::uint8_t* souces, int offset, int length) {
  if (!_view) throw InvalidOperationException("存取器尚未初始化");
  if (offset < 0 || length < 0) throw ArgumentOutOfRangeException("negative offset or length");
  const std::int32_t position = Position();
  const std::int64_t at = MMFileHeader::ContextIndex + static_cast<std::int64_t>(position);
  if (at + length > _capacity) throw MMFileOverflowException(static_cast<int>(at + length - _capacity));
  std::memcpy(_view + at, souces + offset, static_cast<std::size_t>(length));
  StorePosition(position + length);
}

void MMFile::Reset() {
  if (!_view) throw InvalidOperationException("存取器尚未初始化！！！");
  const std::int32_t covered = Position();
  StorePosition(0);
  std::memset(_view + MMFileHeader::ContextIndex, 0, static_cast<std::size_t>(covered));
}

void MMFile::Sync() {
  // MS_SYNC waits until the pages, header included, have been written back.
  if (_view) ::msync(_view, static_cast<std::size_t>(_capacity), MS_SYNC);
}

void MMFile::Dispose() {
  if (_view) ::munmap(_view, static_cast<std::size_t>(_capacity));
  _view = nullptr;
}

}  // namespace DarozEzud
